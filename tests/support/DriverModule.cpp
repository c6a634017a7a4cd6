/*
 * Points the library at the simulated drivers' module through a settings file, and loads the same
 * module here to control its devices. The constructor writes the settings, opens the module and
 * looks up each control function, and throws if the module or a function is missing. The
 * destructor lets held closes go before it resets the module.
 */
#include "support/DriverModule.h"

#include "support/Environment.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

template <class Function>
Function symbol(void* library, const char* name)
{
    void* found = ::dlsym(library, name);
    if (found == nullptr)
        throw std::runtime_error(std::string("the driver module lacks ") + name);
    return reinterpret_cast<Function>(found);
}

} // namespace

std::string SimDriverModule::path()
{
    return buildPath("sim/libQxSimDrivers.so");
}

void SimDriverModule::name(const std::vector<std::string>& families, const std::string& modulePath,
                           const std::string& more)
{
    std::string settings = "[Drivers]\n";
    for (const std::string& family : families)
        settings += family + " = " + modulePath + "\n";
    // Absolute, so that the path in the environment still holds after a change of working
    // directory.
    const std::string file = std::filesystem::absolute("settings.conf");
    writeFile(file, settings + more);
    ::setenv("QXSDK_SETTINGS", file.c_str(), 1);
}

SimDriverModule::SimDriverModule(const std::vector<std::string>& families, const std::string& modulePath)
{
    name(families, modulePath);
    // The same file as the library's, so the same devices.
    void* library = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(std::string("cannot load the driver module: ") + ::dlerror());
    // Owned from here on, so a symbol lookup that throws still closes the library; otherwise it
    // closes after the destructor's body, once m_reset has returned.
    m_library.reset(library, ::dlclose);
    m_plug = symbol<QXSIM_Plug>(library, QXSIM_PLUG);
    m_unplug = symbol<QXSIM_Unplug>(library, QXSIM_UNPLUG);
    m_setLink = symbol<QXSIM_SetLink>(library, QXSIM_SET_LINK);
    m_postEvent = symbol<QXSIM_PostEvent>(library, QXSIM_POST_EVENT);
    m_openDevices = symbol<QXSIM_OpenDevices>(library, QXSIM_OPEN_DEVICES);
    m_holdCloses = symbol<QXSIM_HoldCloses>(library, QXSIM_HOLD_CLOSES);
    m_heldCloses = symbol<QXSIM_HeldCloses>(library, QXSIM_HELD_CLOSES);
    m_reset = symbol<QXSIM_Reset>(library, QXSIM_RESET);
}

SimDriverModule::~SimDriverModule()
{
    // A test that failed halfway may leave closes held.
    for (const std::string& family : allFamilies)
        m_holdCloses(family.c_str(), 0);
    m_reset();
}
