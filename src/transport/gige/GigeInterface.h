#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"
#include "transport/gige/UdpLink.h"
#include "transport/gige/ptp/PTPv2Protocol.h"

#include <set>

namespace Korva::KRGenTL {

/// One address of a network adapter, and the GigE Vision devices that answer on it.
class CGigeInterface final : public TComponent<ITLInterface> {
public:
    explicit CGigeInterface(const CTLInfo& info);

    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override { info = key(); }
    /// The list of the current discovery mode; each mode keeps its own, and the two extended ones share theirs.
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override { return m_name; }
    bool setInformation(const CTLInfo& info) override;
    void setDiscoveryMode(uint32_t mode, const SDiscoveryModeInfo& modeInfo) override;
    bool enablePTP(bool on) override;
    bool isGigEDriverInstalled() override;

    /// The information record, which is also the object's identity.
    CTLInfo key() const;

    /// Whether the device and this adapter each lie in the other's subnet.
    bool checkDeviceIPAddr(const CTLInfo& device) const;

    /// Whether a listed device has exactly these settings.
    bool isDeviceIpInUse(const Gvcp::IpSettings& settings) const;

    /// Copies the device's address, mask, gateway and "IP Configuration" to its entries in the lists.
    /// False for a device that this interface does not know.
    bool updateDeviceAddress(const CTLInfo& device);

    std::optional<uint32_t> getMTU() const;

private:
    enum List { broadcastList, unicastList, extendedList, listCount };

    struct Mode {
        uint32_t number = discoveryBroadcast;
        SDiscoveryModeInfo info;

        bool isUnicast() const { return number == discoveryUnicast || number == discoveryExtendedUnicast; }
        bool isExtended() const { return number == discoveryExtendedBroadcast || number == discoveryExtendedUnicast; }
        std::optional<List> list() const;
        std::string target() const;
        std::vector<Gvcp::DiscoveryRequest> requests() const;
    };

    Mode currentMode() const;
    bool openLink(const Mode& mode);
    std::vector<CTLInfo> collectDevices(const Mode& mode);
    void completeRecord(CTLInfo& device, const Mode& mode) const;
    void publish(std::vector<CTLInfo> devices, const Mode& mode);

    const std::string m_name;
    CPTPv2Protocol m_ptp;

    std::mutex m_discoveryMutex; ///< before m_mutex; guards the link
    CUdpLink m_link;
    CGigEProtocol m_protocol{m_link};

    mutable std::mutex m_mutex; ///< guards all below; never held across a wait
    CTLInfo m_info;
    Mode m_mode;
    std::array<std::vector<CTLInfo>, listCount> m_lists;
    /// A unicast discovery replaces the list of the one before it, whose device is still in use.
    std::set<std::string> m_macsFoundByUnicast;
};

/// The address, mask and gateway of a device's record.
Gvcp::IpSettings ipSettingsOf(const CTLInfo& device);

} // namespace Korva::KRGenTL
