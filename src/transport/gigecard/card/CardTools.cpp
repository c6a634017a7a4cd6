#include "transport/gigecard/card/CardTools.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "transport/gev/IpText.h"

#include <chrono>
#include <random>
#include <set>

namespace Korva::KRGenTL {

GigECaptureCardTools& GigECaptureCardTools::getInstance()
{
    static NeverDestroyed<GigECaptureCardTools> tools;
    return *tools;
}

std::optional<uint32_t> GigECaptureCardTools::generateIp(const std::string& camera)
{
    const std::optional<uint32_t> parsed = parseIp(camera);
    if (!parsed)
        return std::nullopt;
    const uint32_t cameraAddress = *parsed;

    const std::lock_guard lock(m_addressMutex);
    if (const auto found = m_allocated.find(camera); found != m_allocated.end()) {
        QX_LOG_INFO("srcIp:%s is exited.", camera.c_str());
        return found->second;
    }
    std::set<uint32_t> taken{cameraAddress};
    for (const auto& [other, address] : m_allocated)
        taken.insert(address);
    std::vector<uint32_t> free;
    for (uint32_t host = 1; host <= 253; ++host) {
        const uint32_t candidate = (cameraAddress & 0xFFFFFF00) | host;
        if (!taken.contains(candidate))
            free.push_back(candidate);
    }
    if (free.empty())
        return std::nullopt;

    // Random, so that cards in different processes are unlikely to pick the same address for one network.
    std::minstd_rand draw(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()) +
                          m_draws++);
    const uint32_t chosen = free[draw() % free.size()];
    m_allocated.emplace(camera, chosen);
    return chosen;
}

void GigECaptureCardTools::releaseIp(const std::string& camera)
{
    const std::lock_guard lock(m_addressMutex);
    m_allocated.erase(camera);
}

} // namespace Korva::KRGenTL
