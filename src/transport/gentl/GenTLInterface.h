#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"
#include "transport/gentl/GenTL.h"

#include <atomic>
#include <mutex>

namespace Korva::KRGenTL {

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

    /// Counts a device of this interface in as opening, and gives the handle that it opens on: the one held, or one
    /// opened now when none is. The handle then stays until releaseForDevice(). Null when the interface cannot open;
    /// the device is counted in all the same.
    GenTL::IF_HANDLE holdForDevice();
    /// Counts the device out once the producer has closed it, or after a failed open.
    static void releaseForDevice();
    /// Closes the handle held without asking; the caller holds the mutex of the open devices and has seen none open.
    void closeHandle();

private:
    /// Completes the record of a CameraLink or CoaXPress device from its own description. False drops it.
    bool describeFromCamera(CTLInfo& device, const std::string& producerPath);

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
    explicit DeviceHold(CGenTLInterface& interface) : m_handle(interface.holdForDevice()) {}
    ~DeviceHold() { CGenTLInterface::releaseForDevice(); }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    /// The interface's handle, which stays open while the hold lasts.
    GenTL::IF_HANDLE interfaceHandle() const { return m_handle; }

private:
    const GenTL::IF_HANDLE m_handle;
};

} // namespace Korva::KRGenTL
