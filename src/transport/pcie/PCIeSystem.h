#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"
#include "transport/contract/TLSystem.h"

#include <mutex>

namespace Korva::KRGenTL {

class CPCIeSystem final : public TComponent<ITLSystem> {
public:
    CPCIeSystem() : TComponent("PCIeVisionSystem") {}

    /// The one object outlives its users.
    void destroy() override {}

    bool initSystem() override { return true; }
    bool unInitSystem() override { return true; }
};

/// The one "PCIe Interface": its discovery lists the cameras that the driver has, without opening a connected one.
class CPCIeInterface final : public TComponent<ITLInterface> {
public:
    explicit CPCIeInterface(const CTLInfo& info) : TComponent("PCIeVisionInterface"), m_info(info) {}

    /// Always true: a failed discovery leaves the list empty.
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override { info = key(); }
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override { return "PCIe Interface"; }
    bool setInformation(const CTLInfo& info) override;

    /// The information record, which is also the object's identity.
    CTLInfo key() const;

private:
    mutable std::mutex m_mutex; ///< guards both below
    CTLInfo m_info;
    std::vector<CTLInfo> m_deviceList;
};

/// Registers the stack's five factories under the class id "PCIeVision". A second call changes nothing.
void registerPCIeFactories();

} // namespace Korva::KRGenTL
