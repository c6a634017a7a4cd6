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

    /// What a discovery found. `read` says that it read every device: such a list is what a discovery gives later
    /// while the interface is in use, see listDevicesRead.
    void setDevices(std::vector<CTLInfo> devices, bool read = true);
    /// For a discovery that leaves the interface alone while a device behind it is in use: it lists what the last
    /// discovery that read the devices found, so that one which failed meanwhile hides none of them. Gives how many
    /// the interface now lists.
    size_t listDevicesRead();

private:
    const std::string m_name;
    const std::string m_identity; ///< the class and the name
    mutable std::mutex m_mutex;   ///< a leaf; guards the two below
    CTLInfo m_info;
    std::vector<CTLInfo> m_devices;
};

} // namespace Korva::KRGenTL
