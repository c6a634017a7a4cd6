/*
 * Keeps weak references to callbacks and runs them on the connection event thread after a close.
 * The caller of watch() owns the callback, and dropping it ends the watch.
 */
#include "core/camera/ClosingWatchers.h"

#include "core/camera/TLDeviceWrap.h"
#include "core/events/EventFactory.h"
#include "log/Log.h"

namespace Korva::GenICam {

std::shared_ptr<void> CClosingWatchers::watch(Watcher watcher)
{
    auto watching = std::make_shared<Watcher>(std::move(watcher));
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_watchers, [](const auto& each) { return each.expired(); });
    m_watchers.push_back(watching);
    return watching;
}

void CClosingWatchers::tell(const Memory::TWeakPtr<CTLDeviceWrap>& device)
{
    std::vector<std::weak_ptr<const Watcher>> watchers;
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_watchers, [](const auto& each) { return each.expired(); });
        // Copied so that the lock is free before anything is queued.
        watchers = m_watchers;
    }
    if (watchers.empty())
        return;
    // A watcher that is dropped before its turn is not told.
    const bool queued = CEventFactory::getInstance()->runOnConnectionThread(device, [watchers = std::move(watchers)] {
        for (const auto& each : watchers) {
            // The locked pointer keeps the callback alive while it runs, even if its owner drops
            // it meanwhile.
            if (const auto watcher = each.lock())
                (*watcher)();
        }
    });
    // The device is locked only to name it in the warning.
    if (const auto wrapper = device.lock(); !queued && wrapper)
        QX_LOG_WARN("camera(%s) has no connection events. nobody that waits for it is told of its close.",
                    wrapper->getKey().c_str());
}

} // namespace Korva::GenICam
