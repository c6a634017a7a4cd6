#pragma once

#include "sim/Camera.h"
#include "sim/Link.h"

#include <memory>
#include <vector>

namespace Sim {

/// Links and the cameras on them. All of it disappears with the rig.
///
///     Sim::Rig rig;
///     Sim::Camera& camera = rig.addCamera();            // 192.168.10.2, behind "qx0" at 192.168.10.1/24
///
///     Sim::Link& jumbo = rig.addLink({.mtu = 9000});    // "qx1" at 192.168.11.1/24
///     rig.addCamera(jumbo, {.extendedIds = true});      // 192.168.11.2
///     rig.addCamera(jumbo, {.address = "10.9.8.7"});    // on a foreign subnet
///
///     camera.plugInto(rig.addLink({.hostAddress = "192.168.10.200"}));   // one camera seen on two adapters
///
/// Set-up failures throw std::runtime_error, and so does a process that is not in a private user and network
/// namespace. Nothing here needs CAP_NET_RAW. The host gets no default route.
class Rig {
public:
    /// The n-th link (from 0) is by default the adapter "qx<n>" at 192.168.<10 + n>.1/24.
    Link& addLink(LinkConfig config = {});

    /// The n-th camera (from 1) has by default the serial number "SIM000<n>", the MAC address 02:51:58:00:00:<n>, and
    /// the next free address after its link's host address. It answers as soon as the call returns.
    Camera& addCamera(Link& link, CameraConfig config = {});

    /// Adds the camera to the first link, which is made if there is none.
    Camera& addCamera(CameraConfig config = {});

    /// Switches the camera off for good and destroys it.
    void removeCamera(Camera& camera);

    Link& link(size_t index = 0) { return *m_links.at(index); }
    Camera& camera(size_t index = 0) { return *m_cameras.at(index); }

private:
    std::string freeAddressAfter(std::string address) const;

    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<std::unique_ptr<Camera>> m_cameras;
    unsigned m_camerasMade = 0;
};

} // namespace Sim
