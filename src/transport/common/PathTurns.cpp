/*
 * Keeps one mutex for each path string, made at the first request, and returns it locked.
 */
#include "transport/common/PathTurns.h"

#include "foundation/utils/NeverDestroyed.h"

#include <map>
#include <memory>

namespace Korva::KRGenTL {
namespace {

struct Turns {
    std::mutex mutex; ///< a leaf; guards the map, not the turns
    std::map<std::string, std::unique_ptr<std::mutex>> byPath;
};

} // namespace

std::unique_lock<std::mutex> takeTurnAt(const std::string& path)
{
    static NeverDestroyed<Turns> turns;
    std::unique_lock lock(turns->mutex);
    std::unique_ptr<std::mutex>& turn = turns->byPath[path];
    if (!turn)
        turn = std::make_unique<std::mutex>();
    std::mutex& mine = *turn;
    // Let go before the wait below, so that a long turn at one path does not hold up the others.
    lock.unlock();
    return std::unique_lock(mine);
}

} // namespace Korva::KRGenTL
