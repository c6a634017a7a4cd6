#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"
#include "transport/usb3/UsbTree.h"

#include <mutex>

namespace Korva::KRGenTL {

/// One USB host controller, and the USB3 Vision cameras below it.
class CU3VInterface final : public TComponent<ITLInterface> {
public:
    explicit CU3VInterface(const CTLInfo& info);

    /// Walks the controller's part of the USB tree.
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override { info = key(); }
    /// One record per camera of the last discovery that has a model name.
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override { return m_name; }
    bool setInformation(const CTLInfo& info) override;

    /// The records of the last discovery.
    std::vector<U3VDeviceInfo> getDeviceDetailList() const;

    CTLInfo key() const;

private:
    const std::string m_name;
    mutable std::mutex m_mutex; ///< guards the two below
    CTLInfo m_info;
    std::vector<U3VDeviceInfo> m_found;
    std::vector<U3VDeviceInfo> m_details;
};

/// The device information of a camera, as the registry and the device read it; `driverKey` is the interface's.
CTLInfo deviceInformationOf(const U3VDeviceInfo& device, const std::string& driverKey,
                            const std::string& interfaceName);

} // namespace Korva::KRGenTL
