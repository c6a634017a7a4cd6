#include "qxsdk/net/NetThread.h"

#include "foundation/utils/NeverDestroyed.h"
#include "net/Reactor.h"
#include "qxsdk/net/GetHostByName.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <system_error>

namespace BQX {

namespace {

constexpr uint32_t mostThreads = 256;

/// The thread objects outlive their pool, and the next one starts them again. So the id of an object that was left over
/// cannot come to name a new one, and a look-up needs no lock.
struct Pool {
    std::mutex changing;
    std::array<std::unique_ptr<CNetThread>, mostThreads> threads;
    std::atomic<uint32_t> size = 0;

    std::mutex choosing;
    uint32_t lastChosen = 0;
};

Pool& pool()
{
    static Korva::NeverDestroyed<Pool> instance;
    return *instance;
}

std::atomic<int64_t> environmentUsers = 0;

} // namespace

CNetThread::CNetThread(uint32_t index) : CThread(""), m_reactor(std::make_unique<Reactor>(index))
{
    char name[24];
    std::snprintf(name, sizeof name, "CNetThread-%03u", index);
    setThreadName(name);
}

CNetThread::~CNetThread()
{
    m_reactor->requestStop();
    stopAndJoin();
}

int CNetThread::CreateThreadPool(uint32_t count, bool /*flag*/)
{
    Pool& all = pool();
    const std::lock_guard lock(all.changing);
    if (all.size != 0)
        return -1;

    uint32_t started = 0;
    try {
        for (; started < std::clamp(count, 1u, mostThreads); ++started) {
            auto& thread = all.threads[started];
            if (!thread)
                thread.reset(new CNetThread(started));
            thread->m_reactor->open();
            if (!thread->createThread())
                break;
        }
    } catch (const std::system_error&) {
        // Out of descriptors. As when out of threads, those that did start are the pool.
    }
    all.size = started;
    return started != 0 ? 0 : -1;
}

int CNetThread::DestroyThreadPool()
{
    Pool& all = pool();
    const std::lock_guard lock(all.changing);
    // The size goes last: until a thread has ended, an object that is being destroyed must find it, to wait for it.
    for (uint32_t i = 0; i < all.size; ++i) {
        CNetThread& thread = *all.threads[i];
        thread.m_reactor->requestStop();
        thread.stopAndJoin();
        thread.m_reactor->close();
    }
    all.size = 0;
    return 0;
}

int CNetThread::InitEnvironment()
{
    ++environmentUsers;
    return 0;
}

int CNetThread::UnInitEnvironment()
{
    if (--environmentUsers <= 0)
        CGetHostByName::Destroy();
    return 0;
}

int CNetThread::create_new_oid(CNetHandler* handler)
{
    Pool& all = pool();
    const std::lock_guard lock(all.choosing);
    const uint32_t size = all.size;
    if (size == 0)
        return 0;
    all.lastChosen = all.lastChosen + 1 < size ? all.lastChosen + 1 : 0;
    return all.threads[all.lastChosen]->m_reactor->addObject(handler);
}

CNetThread* CNetThread::get_by_oid(int id)
{
    const uint32_t index = Reactor::threadIndexOf(id);
    return index < pool().size ? pool().threads[index].get() : nullptr;
}

int CNetThread::close_oid(int id)
{
    return m_reactor->closeObject(id) ? 0 : -1;
}

int CNetThread::shutdown_oid(int id)
{
    return m_reactor->removeObject(id) ? 0 : -1;
}

int CNetThread::reg_sock_oid(int id, int handle, uint32_t mask, int timeout)
{
    return m_reactor->watch(id, handle, mask, std::chrono::milliseconds(timeout)) ? 0 : -1;
}

int CNetThread::unreg_sock_oid(int id, int handle, uint32_t mask)
{
    return m_reactor->unwatch(id, handle, mask) ? 0 : -1;
}

int CNetThread::set_timer_oid(int id, int period)
{
    return period >= 0 ? m_reactor->addTimer(id, std::chrono::milliseconds(period)).value_or(-1) : -1;
}

int CNetThread::destroy_timer_oid(int id, int timerId)
{
    return m_reactor->removeTimer(id, timerId) ? 0 : -1;
}

int CNetThread::notify_oid(int sourceId, int destinationId, uint32_t code, void* data)
{
    return m_reactor->post({sourceId, destinationId, code, data}) ? 0 : -1;
}

void CNetThread::threadProc()
{
    m_reactor->run();
}

} // namespace BQX
