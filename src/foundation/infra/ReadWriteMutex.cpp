#include "qxsdk/infra/ReadWriteMutex.h"

#include "foundation/infra/Print.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Korva::Infra {

struct CReadWriteMutex::RWMutexInternal {
    using Lock = std::unique_lock<std::mutex>;

    /// Waits until the caller may enter. In order of arrival, that is also not before all who came earlier.
    void await(Lock& lock, auto mayEnter)
    {
        if (writersFirst) {
            changed.wait(lock, mayEnter);
        } else if (writeHolds == 0 || writer != std::this_thread::get_id()) {
            changed.wait(lock, [&, ticket = nextTicket++] { return ticket == nextServed && mayEnter(); });
            ++nextServed;
            changed.notify_all();
        }
    }

    bool writersFirst = false;
    std::mutex mutex;
    std::condition_variable changed;
    int readHolds = 0;
    int writeHolds = 0;
    int waitingWriters = 0;
    std::thread::id writer;
    uint64_t nextTicket = 0;
    uint64_t nextServed = 0;
};

CReadWriteMutex::CReadWriteMutex() : CReadWriteMutex(priorityDefault) {}

CReadWriteMutex::CReadWriteMutex(RWPriority priority) : m_internal(std::make_unique<RWMutexInternal>())
{
    m_internal->writersFirst = priority == priorityWriter;
    if (priority > priorityWriter)
        QX_PRINT(Warn, "Input rwpriority level error, priorityDefault used!\n");
}

CReadWriteMutex::~CReadWriteMutex()
{
    if (m_internal->writersFirst)
        return;
    if (m_internal->readHolds > 0)
        logError("has lock Read count(%d), maybe err\n", m_internal->readHolds);
    if (m_internal->writeHolds > 0)
        logError("has lock write, maybe err\n");
}

bool CReadWriteMutex::enterReading()
{
    RWMutexInternal& state = *m_internal;
    std::unique_lock lock(state.mutex);
    state.await(lock, [&] { return state.writeHolds == 0 && !(state.writersFirst && state.waitingWriters > 0); });
    ++state.readHolds;
    return true;
}

bool CReadWriteMutex::enterWriting()
{
    RWMutexInternal& state = *m_internal;
    std::unique_lock lock(state.mutex);
    ++state.waitingWriters;
    state.await(lock, [&] { return state.writeHolds == 0 && state.readHolds == 0; });
    --state.waitingWriters;
    ++state.writeHolds;
    state.writer = std::this_thread::get_id();
    return true;
}

bool CReadWriteMutex::leave()
{
    RWMutexInternal& state = *m_internal;
    std::unique_lock lock(state.mutex);
    int& holds = state.readHolds > 0 ? state.readHolds : state.writeHolds;
    if (holds == 0) {
        lock.unlock();
        if (!state.writersFirst)
            logError("No lock, maybe err\n");
        return false;
    }
    if (--holds == 0)
        state.changed.notify_all();
    return true;
}

} // namespace Korva::Infra
