/*
 * Carries out simulator controls that arrive as words: a name, then its arguments as text.
 * controlHere looks the name up in a table, whose rows either call a function found at run time in
 * the simulated drivers' module or call the simulated libusb directly, and turns the result into a
 * bool. LocalSimulators hands its controls on to it, and its destructor clears the devices of both
 * simulators in this process.
 */
#include "e2e/MatrixSimulators.h"

#include "sim/libusb/SimLibusb.h"
#include "sim/module/SimDrivers.h"

#include <dlfcn.h>

#include <cstdio>
#include <span>
#include <stdexcept>
#include <string_view>

namespace Matrix {

namespace {

/// A function of the module, from the same file as the library's, so for the same devices. The module stays loaded,
/// as the library keeps it.
template <class Function>
Function moduleFunction(const char* name)
{
    // One for each Function type, not for each name: plug and plugLoose share a handle. A failed
    // load stays null, so later calls of that type throw without trying again.
    static void* const library = ::dlopen(QX_SIM_DRIVERS, RTLD_NOW | RTLD_LOCAL);
    void* function = library == nullptr ? nullptr : ::dlsym(library, name);
    if (function == nullptr)
        throw std::runtime_error(std::string("no ") + name + " in the simulated drivers' module");
    return reinterpret_cast<Function>(function);
}

using Arguments = std::span<const std::string>;

struct Control {
    std::string_view name;
    // Leaves out the name: plug takes 2, though three words arrive.
    size_t arguments;
    int (*run)(Arguments);
};

constexpr Control Controls[] = {
    {"plug", 2, [](Arguments in) { return moduleFunction<QXSIM_Plug>(QXSIM_PLUG)(in[0].c_str(), in[1].c_str()); }},
    {"unplug", 2,
     [](Arguments in) { return moduleFunction<QXSIM_Unplug>(QXSIM_UNPLUG)(in[0].c_str(), in[1].c_str()); }},
    {"setLink", 3,
     [](Arguments in) {
         return moduleFunction<QXSIM_SetLink>(QXSIM_SET_LINK)(in[0].c_str(), in[1].c_str(), in[2] == "1" ? 1 : 0);
     }},
    {"postEvent", 4,
     [](Arguments in) {
         return moduleFunction<QXSIM_PostEvent>(QXSIM_POST_EVENT)(in[0].c_str(), in[1].c_str(),
                                                                  static_cast<unsigned>(std::stoul(in[2])),
                                                                  static_cast<unsigned short>(std::stoul(in[3])));
     }},
    {"plugLoose", 2,
     [](Arguments in) { return moduleFunction<QXSIM_Plug>(QXSIM_PLUG_LOOSE)(in[0].c_str(), in[1].c_str()); }},
    {"plugUsb", 1, [](Arguments in) { return qxsim_usb_plug(in[0].c_str(), nullptr); }},
    {"plugLooseUsb", 1,
     [](Arguments in) {
         const QxSimUsbCamera loose{.loose = 1};
         return qxsim_usb_plug(in[0].c_str(), &loose);
     }},
    {"unplugUsb", 1, [](Arguments in) { return qxsim_usb_unplug(in[0].c_str()); }},
    {"replugUsb", 1, [](Arguments in) { return qxsim_usb_replug(in[0].c_str()); }},
    {"sendUsbEvent", 2,
     [](Arguments in) {
         return qxsim_usb_send_event(in[0].c_str(), static_cast<uint16_t>(std::stoul(in[1])), nullptr, 0);
     }},
};

} // namespace

bool controlHere(const std::vector<std::string>& words)
{
    for (const Control& control : Controls) {
        // The count must match before run is called, since the rows index their arguments
        // unchecked. An unplugUsb without its place ends as false.
        if (words.empty() || words[0] != control.name || words.size() != control.arguments + 1)
            continue;
        // std::stoul throws on a word that is no number, and moduleFunction on a missing function;
        // either ends as false.
        try {
            return control.run(Arguments(words).subspan(1)) == 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return false;
        }
    }
    return false;
}

LocalSimulators::~LocalSimulators()
{
    qxsim_usb_unplug_all();
    // A module that this process never loaded has no device.
    if (void* library = ::dlopen(QX_SIM_DRIVERS, RTLD_NOW | RTLD_NOLOAD)) {
        // RTLD_NOLOAD added a reference to the loaded module. The dlclose below gives back that
        // one alone, so the handles that moduleFunction holds stay good.
        if (auto reset = reinterpret_cast<QXSIM_Reset>(::dlsym(library, QXSIM_RESET)))
            reset();
        ::dlclose(library);
    }
}

bool LocalSimulators::control(const std::vector<std::string>& words)
{
    return controlHere(words);
}

} // namespace Matrix
