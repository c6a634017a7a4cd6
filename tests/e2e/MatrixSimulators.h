#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The controls of the simulated drivers' module and of the simulated libusb, in the process whose library they
/// serve. Their devices are that process's own: the test's, or the Java VM's, which works them on the test's behalf.
namespace Matrix {

class Simulators {
public:
    virtual ~Simulators() = default;

    /// As the functions of sim/module/SimDrivers.h.
    bool plug(const std::string& family, const std::string& path) { return control({"plug", family, path}); }
    bool plugLoose(const std::string& family, const std::string& path) { return control({"plugLoose", family, path}); }
    bool unplug(const std::string& family, const std::string& path) { return control({"unplug", family, path}); }
    bool setLink(const std::string& family, const std::string& path, bool up)
    {
        return control({"setLink", family, path, up ? "1" : "0"});
    }
    bool postEvent(const std::string& family, const std::string& path, unsigned port, uint16_t id)
    {
        return control({"postEvent", family, path, std::to_string(port), std::to_string(id)});
    }

    /// As the functions of sim/libusb/SimLibusb.h, for a camera of the defaults.
    bool plugUsb(const std::string& place) { return control({"plugUsb", place}); }
    /// A camera of the defaults, but loose.
    bool plugLooseUsb(const std::string& place) { return control({"plugLooseUsb", place}); }
    bool unplugUsb(const std::string& place) { return control({"unplugUsb", place}); }
    bool replugUsb(const std::string& place) { return control({"replugUsb", place}); }
    bool sendUsbEvent(const std::string& place, uint16_t id)
    {
        return control({"sendUsbEvent", place, std::to_string(id)});
    }

    /// A control by its name, followed by its arguments; whether it was done.
    virtual bool control(const std::vector<std::string>& words) = 0;
};

/// This process's, which unplug every device when they go.
class LocalSimulators : public Simulators {
public:
    LocalSimulators() = default;
    ~LocalSimulators() override;
    LocalSimulators(const LocalSimulators&) = delete;
    LocalSimulators& operator=(const LocalSimulators&) = delete;

    bool control(const std::vector<std::string>& words) override;
};

/// Does the control in this process; what the Java VM's natives call too.
bool controlHere(const std::vector<std::string>& words);

} // namespace Matrix
