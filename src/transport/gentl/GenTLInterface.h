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

    /// Null closes the handle held. Another value replaces it without closing it.
    void setIFHandle(GenTL::IF_HANDLE handle);
    GenTL::IF_HANDLE getIFHandle() const { return m_hIF; }

private:
    void closeHandle();
    /// Completes the record of a CameraLink or CoaXPress device from its own description. False drops it.
    bool describeFromCamera(CTLInfo& device, const std::string& producerPath);

    mutable std::mutex m_mutex; ///< guards m_info
    CTLInfo m_info;
    const std::string m_name;
    std::mutex m_devicesMutex;
    std::vector<CTLInfo> m_devices;
    std::atomic<GenTL::IF_HANDLE> m_hIF = nullptr;
};

} // namespace Korva::KRGenTL
