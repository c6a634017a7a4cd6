#include "qxsdk/infra/Semaphore.h"

#include "foundation/utils/NeverDestroyed.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace Korva::Infra {

struct CSemaphore::Internal {
    /// The caller holds the mutex.
    int take()
    {
        if (count == 0)
            return -1;
        --count;
        return 0;
    }

    std::mutex mutex;
    /// It holds no resource, and in a forked child its destructor would wait for the parent's waiting threads.
    NeverDestroyed<std::condition_variable> posted;
    int count = 0;
};

CSemaphore::CSemaphore(int initialCount) : m_internal(std::make_unique<Internal>())
{
    m_internal->count = std::max(initialCount, 0);
}

CSemaphore::~CSemaphore() = default;

int CSemaphore::pend()
{
    std::unique_lock lock(m_internal->mutex);
    m_internal->posted->wait(lock, [this] { return m_internal->count > 0; });
    return m_internal->take();
}

int CSemaphore::pend(unsigned int milliseconds)
{
    std::unique_lock lock(m_internal->mutex);
    m_internal->posted->wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [this] { return m_internal->count > 0; });
    return m_internal->take();
}

int CSemaphore::tryPend()
{
    const std::lock_guard lock(m_internal->mutex);
    return m_internal->take();
}

int CSemaphore::post()
{
    // Notifies under the lock, because the thread that takes this count may destroy the semaphore at once.
    const std::lock_guard lock(m_internal->mutex);
    if (m_internal->count == std::numeric_limits<int>::max())
        return -1;
    ++m_internal->count;
    m_internal->posted->notify_one();
    return 0;
}

} // namespace Korva::Infra
