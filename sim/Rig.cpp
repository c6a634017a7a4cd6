/*
 * Fills in whatever name, address, mask, MAC or serial number a configuration leaves empty, then
 * builds the link or camera on the heap, so that the reference handed out stays valid while the
 * vectors grow.
 */
#include "sim/Rig.h"

#include <algorithm>
#include <cstdio>

namespace Sim {

Link& Rig::addLink(LinkConfig config)
{
    if (config.name.empty())
        config.name = "qx" + std::to_string(m_links.size());
    if (config.hostAddress.empty())
        config.hostAddress = "192.168." + std::to_string(10 + m_links.size()) + ".1";
    return *m_links.emplace_back(std::make_unique<Link>(std::move(config)));
}

Camera& Rig::addCamera(Link& link, CameraConfig config)
{
    // Counts the cameras made, not those present, so that a number isn't given out again after
    // removeCamera().
    const unsigned number = ++m_camerasMade;
    if (config.address.empty())
        config.address = freeAddressAfter(link.hostAddress());
    if (config.mask.empty())
        config.mask = link.mask();
    if (config.mac == 0)
        config.mac = 0x025158000000 + number;
    if (config.serialNumber.empty()) {
        char serialNumber[16];
        std::snprintf(serialNumber, sizeof serialNumber, "SIM%04u", number);
        config.serialNumber = serialNumber;
    }
    return *m_cameras.emplace_back(std::make_unique<Camera>(link, std::move(config)));
}

Camera& Rig::addCamera(CameraConfig config)
{
    return addCamera(m_links.empty() ? addLink() : link(), std::move(config));
}

void Rig::removeCamera(Camera& camera)
{
    std::erase_if(m_cameras, [&](const auto& candidate) { return candidate.get() == &camera; });
}

std::string Rig::freeAddressAfter(std::string address) const
{
    do
        address = dotted(ipv4(address) + 1);
    while (std::ranges::any_of(m_cameras, [&](const auto& camera) { return camera->address() == address; }));
    return address;
}

} // namespace Sim
