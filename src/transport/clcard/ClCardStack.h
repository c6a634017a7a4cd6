#pragma once

#include "transport/common/InterfaceBase.h"

#include <map>
#include <mutex>

namespace Korva::KRGenTL {

/// The ports of CameraLink capture cards that devices hold, so that discovery leaves a board in use alone. Any thread
/// may call it.
class CLCaptureCardTools {
public:
    static CLCaptureCardTools& getInstance();

    /// `key` is the board's device path followed by the port number. An existing key keeps its entry.
    void insertConnectedDevInfo(const std::string& key, const CTLInfo& info);
    void eraseConnectedDevInfo(const std::string& key);
    /// Whether any of the board's four ports is held.
    bool isBoardConnected(const std::string& devicePath) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, CTLInfo> m_connected;
};

/// One CameraLink capture card, whose ports its discovery lists.
class CLCaptureCardInterface final : public CInterfaceBase {
public:
    explicit CLCaptureCardInterface(const CTLInfo& info)
        : CInterfaceBase("CLCaptureCardVisionInterface", info, "Device ID")
    {}

    bool discoveryDeviceList() override;
};

/// Registers the stack's factories under "CLCaptureCardVision"; a second call registers nothing.
void registerCLCaptureCardFactories();

/// The device paths of the CameraLink capture cards that the driver lists.
std::vector<std::string> listCLCardPaths();

} // namespace Korva::KRGenTL
