#pragma once

#include "qxsdk/component/ComPtr.h"
#include "qxsdk/component/Unknown.h"
#include "qxsdk/infra/String.h"
#include "transport/contract/DiscoveryMode.h"
#include "transport/contract/ReservedSlots.h"
#include "transport/contract/TLInfo.h"

namespace Korva::KRGenTL {

/// One network adapter, board or port.
class ITLInterface : public TReservedSlots<26> {
public:
    static const char* iid() { return "KRGenTL::Interface"; }
    static constexpr bool sharesInstances = true;

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// Equal records yield the same object.
        virtual ITLInterface* create(const CTLInfo& info) = 0;
    };

    /// Finds the devices behind this interface now, and keeps the list for getDeviceList().
    virtual bool discoveryDeviceList() = 0;
    virtual void getInformation(CTLInfo& info) = 0;
    virtual void getDeviceList(std::vector<CTLInfo>& devices) = 0;
    virtual std::string getName() = 0;
    virtual bool setInformation(const CTLInfo& info) = 0;

    // Network adapters only. Other interfaces do nothing, and leave the last error alone.
    /// Chooses how the following discoveries search, and which list getDeviceList() gives.
    virtual void setDiscoveryMode(uint32_t /*mode*/, const SDiscoveryModeInfo& /*modeInfo*/) {}
    /// Counted start and stop of the adapter's PTP master clock.
    virtual bool enablePTP(bool /*on*/) { return false; }
    /// Whether the packet-filter driver serves this adapter.
    virtual bool isGigEDriverInstalled() { return false; }
};

using TLInterfacePtr = Component::TComPtr<ITLInterface>;

/// Reads one value of an interface's record; a missing name gives the empty text and false.
/// Without an interface `value` is left alone.
bool getTLInterfaceInfoValue(const TLInterfacePtr& interface, const std::string& name, Infra::CString& value);

/// Replaces one value of an interface's record. False only without an interface.
bool setTLInterfaceInfoValue(const TLInterfacePtr& interface, const std::string& name, const Infra::CString& value);

} // namespace Korva::KRGenTL
