/*
 * Keeps a mutex-guarded map of held ports and marks those whose card a listing no longer shows. A
 * lister takes connections() first, then reads the driver, then passes that number to
 * noteListed(), so that a port inserted in between is not judged by a listing older than itself.
 */
#include "transport/common/ConnectedPorts.h"

#include "log/Log.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

/// Whether the key is a port of the card at `devicePath`: the path followed by the port's number, 0 to 3.
bool isPortOf(const std::string& key, const std::string& devicePath)
{
    // The length is tested first, so back() is not reached on an empty key.
    return key.size() == devicePath.size() + 1 && key.starts_with(devicePath) && key.back() >= '0' && key.back() <= '3';
}

} // namespace

void CConnectedPorts::insert(const std::string& key, const CTLInfo& info, LostMark lost)
{
    const std::lock_guard lock(m_mutex);
    Port& port = m_ports.try_emplace(key, Port{info, nullptr}).first->second;
    port.lost = std::move(lost);
    // A repeated insert takes a new number too, so a reconnected port counts as newer than a
    // listing under way.
    port.connection = ++m_connections;
}

uint64_t CConnectedPorts::connections() const
{
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

void CConnectedPorts::erase(const std::string& key)
{
    const std::lock_guard lock(m_mutex);
    m_ports.erase(key);
}

bool CConnectedPorts::holdsPortOf(const std::string& devicePath) const
{
    const std::lock_guard lock(m_mutex);
    return std::ranges::any_of(m_ports, [&](const auto& port) { return isPortOf(port.first, devicePath); });
}

void CConnectedPorts::noteListed(const std::vector<std::string>& devicePaths, uint64_t connectionsBefore)
{
    const std::lock_guard lock(m_mutex);
    for (const auto& [key, port] : m_ports) {
        // With connectionsBefore 5, the port of insert 6 is skipped and that of insert 5 is
        // judged.
        if (port.connection > connectionsBefore)
            continue;
        const std::string& portKey = key;
        if (std::ranges::any_of(devicePaths, [&](const std::string& path) { return isPortOf(portKey, path); }))
            continue;
        // exchange() gives the former value, so a mark that is already set is not logged again by
        // later listings.
        if (port.lost && !port.lost->exchange(true))
            QX_LOG_WARN(
                "the card of port [%s] is listed no more: it was pulled out, and the port's connection is lost.",
                key.c_str());
    }
}

} // namespace Korva::KRGenTL
