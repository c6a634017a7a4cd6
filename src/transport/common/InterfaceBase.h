#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"

#include <mutex>

namespace Korva::KRGenTL {

/// An interface that its information record identifies, and that keeps the devices of its last discovery.
class CInterfaceBase : public TComponent<ITLInterface> {
public:
    /// The information record, which is also the object's identity.
    CTLInfo key() const;
    std::string getName() override { return m_name; }
    void getInformation(CTLInfo& info) override { info = key(); }
    bool setInformation(const CTLInfo& info) override;
    void getDeviceList(std::vector<CTLInfo>& devices) override;

protected:
    /// The name is the value of `nameKey`. `versionName` is a literal.
    CInterfaceBase(const char* versionName, const CTLInfo& info, const char* nameKey);

    void setDevices(std::vector<CTLInfo> devices);

private:
    const std::string m_name;
    mutable std::mutex m_mutex; ///< a leaf; guards the two below
    CTLInfo m_info;
    std::vector<CTLInfo> m_devices;
};

} // namespace Korva::KRGenTL
