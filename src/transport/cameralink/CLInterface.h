#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"

#include <mutex>

namespace Korva::KRGenTL {

/// One CameraLink serial port of the protocol layer, and the board type that the application chose for it. Its
/// discovery finds at most one camera, and does not probe a port whose camera is connected.
class CCLInterface final : public TComponent<ITLInterface> {
public:
    explicit CCLInterface(const CTLInfo& info);

    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override { info = key(); }
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    /// The current "board type" value; without one, "CameraLink " and the board type of the creation record.
    std::string getName() override;
    bool setInformation(const CTLInfo& info) override;

    /// The information record, which is also the object's identity.
    CTLInfo key() const;

private:
    const std::string m_name;
    mutable std::mutex m_mutex; ///< guards both below
    CTLInfo m_info;
    std::vector<CTLInfo> m_deviceList;
};

} // namespace Korva::KRGenTL
