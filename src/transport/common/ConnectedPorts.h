#pragma once

#include "transport/contract/TLInfo.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// Set once what a device holds of its card is lost, as every handle of a card is when the card is pulled out. The
/// device keeps it, and lends it to whatever notices the loss.
using LostMark = std::shared_ptr<std::atomic<bool>>;

inline LostMark makeLostMark()
{
    return std::make_shared<std::atomic<bool>>(false);
}

/// The ports of a stack's capture cards that its devices hold, each under its card's device path followed by the port
/// number, with the record that it was connected with. A card that a whole listing of the driver lacks was pulled out:
/// the driver's handles of it fail from then on, even once it is back, so the ports held on it are marked lost. Any
/// thread may call it.
class CConnectedPorts {
public:
    /// A key already present keeps its first record, and takes `lost` in place of the mark that it had.
    void insert(const std::string& key, const CTLInfo& info, LostMark lost = nullptr);
    void erase(const std::string& key);
    /// Whether any of the card's ports 0 to 3 is held.
    bool holdsPortOf(const std::string& devicePath) const;
    /// What noteListed() is told of when a listing began, taken before it reads the driver.
    uint64_t connections() const;
    /// After a listing that read every card of the driver: marks the ports held on any other card lost, but for those
    /// connected since the listing began (`connectionsBefore`), which may be on a card plugged in meanwhile.
    void noteListed(const std::vector<std::string>& devicePaths, uint64_t connectionsBefore);

private:
    struct Port {
        CTLInfo info;
        LostMark lost;
        uint64_t connection = 0; ///< the number of the insert that connected it
    };

    mutable std::mutex m_mutex; ///< a leaf
    std::map<std::string, Port> m_ports;
    uint64_t m_connections = 0;
};

} // namespace Korva::KRGenTL
