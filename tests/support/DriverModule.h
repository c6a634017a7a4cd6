#pragma once

#include "sim/module/SimDrivers.h"

#include <memory>
#include <string>
#include <vector>

/// The simulated drivers' module, named in a settings file of the working directory for the families given, so that
/// the library loads it as it would an installed driver; and the control of its devices. Set it up before the library
/// first asks for one of the families' drivers.
class SimDriverModule {
public:
    /// The module's file in the build.
    static std::string path();

    /// Every family that the module drives. The library loads a family's module once in a process, when it first asks
    /// for its driver, so a program of many tests names the module for every family in each.
    static inline const std::vector<std::string> allFamilies = {"GigECard", "PCIe", "CLCard"};

    /// Writes "settings.conf" with a "[Drivers]" line per family and `more`, and points QXSDK_SETTINGS at it.
    static void name(const std::vector<std::string>& families, const std::string& modulePath = path(),
                     const std::string& more = "");

    /// The module at `modulePath`, named for the families.
    explicit SimDriverModule(const std::vector<std::string>& families, const std::string& modulePath = path());
    ~SimDriverModule();

    int plug(const char* family, const char* devicePath) const { return m_plug(family, devicePath); }
    int unplug(const char* family, const char* devicePath) const { return m_unplug(family, devicePath); }
    int setLink(const char* family, const char* devicePath, bool up) const
    {
        return m_setLink(family, devicePath, up ? 1 : 0);
    }
    /// Has the camera on a port of a CameraLink card send an event.
    int postEvent(const char* family, const char* devicePath, unsigned port, unsigned short eventId) const
    {
        return m_postEvent(family, devicePath, port, eventId);
    }
    /// How many devices of the family the library holds open through the module.
    int openDevices(const char* family) const { return m_openDevices(family); }
    /// While held, each close of a device of the family waits, before it closes the device, until it is let go.
    int holdCloses(const char* family, bool hold) const { return m_holdCloses(family, hold ? 1 : 0); }
    /// How many closes of the family wait at this moment.
    int heldCloses(const char* family) const { return m_heldCloses(family); }

private:
    std::shared_ptr<void> m_library;
    QXSIM_Plug m_plug;
    QXSIM_Unplug m_unplug;
    QXSIM_SetLink m_setLink;
    QXSIM_PostEvent m_postEvent;
    QXSIM_OpenDevices m_openDevices;
    QXSIM_HoldCloses m_holdCloses;
    QXSIM_HeldCloses m_heldCloses;
    QXSIM_Reset m_reset;
};
