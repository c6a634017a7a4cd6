#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"
#include "transport/gentl/GenTL.h"
#include "transport/gentl/GenTLLists.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// What a device of the producer is counted in for.
enum class HoldFor {
    opening,    ///< an open of the camera, until its close
    describing, ///< a discovery's open of a moment, to read the camera's description
};

/// One interface of the loaded producer: a port of a frame grabber, a network adapter, a USB host.
class CGenTLInterface final : public TComponent<ITLInterface> {
public:
    explicit CGenTLInterface(const CTLInfo& info);
    ~CGenTLInterface() override;

    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override;
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override { return m_name; }
    bool setInformation(const CTLInfo& info) override;

    /// The information record, which is also the object's identity.
    CTLInfo key() const;

    /// Null closes the handle held, unless a device of the producer is open or opening: a module that an open device
    /// stands on stays. Another value replaces it without closing it.
    void setIFHandle(GenTL::IF_HANDLE handle);
    GenTL::IF_HANDLE getIFHandle() const { return m_hIF; }

    /// Counts a device of this interface in, and gives the handle that it opens on: the one held, or one opened now
    /// when none is. The handle then stays until releaseForDevice(). Null when the interface cannot open; the device is
    /// counted in all the same. An open waits while a discovery describes the device. A description counts nothing in
    /// for a device that is open or opening in this process, and answers the record that it was opened from instead.
    GenTL::IF_HANDLE holdForDevice(const CTLInfo& device, HoldFor purpose, std::optional<CTLInfo>& openHere);
    /// Counts the device out once the producer has closed it, or after a failed open.
    static void releaseForDevice(const std::string& interfaceDeviceId, HoldFor purpose);
    /// Closes the handle held without asking; the caller holds the mutex of the open devices and has seen none open.
    void closeHandle();

private:
    enum class Description {
        made,
        failed,        ///< the device is dropped
        openHere,      ///< `device` is now the record that the device was opened from in this process
        openElsewhere, ///< the producer refused the open as in use
    };
    /// Completes the record of a CameraLink or CoaXPress device from its own description.
    Description describeFromCamera(CTLInfo& device, const std::string& producerPath);

    mutable std::mutex m_mutex; ///< guards m_info
    CTLInfo m_info;
    const std::string m_name;
    std::mutex m_devicesMutex;
    std::vector<CTLInfo> m_devices;
    std::atomic<GenTL::IF_HANDLE> m_hIF = nullptr;
};

/// A device counted in as open or opening, from before its open to after its close.
class DeviceHold {
public:
    DeviceHold(CGenTLInterface& interface, const CTLInfo& device, HoldFor purpose)
        : m_id(device.value(GenTLKey::InterfaceDeviceId)), m_purpose(purpose),
          m_handle(interface.holdForDevice(device, purpose, m_openHere))
    {}
    ~DeviceHold()
    {
        if (!m_openHere)
            CGenTLInterface::releaseForDevice(m_id, m_purpose);
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    /// The interface's handle, which stays open while the hold lasts.
    GenTL::IF_HANDLE interfaceHandle() const { return m_handle; }
    /// For a description of a device open or opening in this process: the record that it was opened from. Nothing is
    /// held then.
    const std::optional<CTLInfo>& openHere() const { return m_openHere; }

private:
    const std::string m_id;
    const HoldFor m_purpose;
    std::optional<CTLInfo> m_openHere;
    const GenTL::IF_HANDLE m_handle;
};

} // namespace Korva::KRGenTL
