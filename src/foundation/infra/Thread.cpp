#include "qxsdk/infra/Thread.h"

#include "foundation/infra/Print.h"
#include "foundation/infra/ThreadRecord.h"
#include "foundation/utils/Contain.h"
#include "foundation/utils/Text.h"

#include <chrono>
#include <thread>

namespace Korva::Infra {

namespace {

using Lock = std::unique_lock<std::mutex>;

thread_local ThreadRecord* currentRecord = nullptr;

int nicenessOf(const ThreadRecord& record)
{
    struct Band {
        int lastPriority;
        int niceness;
    };
    constexpr Band bands[] = {{5, -10}, {59, -5}, {63, -2}, {68, 0}, {72, 2}, {126, 5}};
    constexpr int idle = 19;

    const int priority = record.policy == CThread::policyRealtime ? CThread::priorTop : record.priority;
    for (const Band& band : bands) {
        if (priority <= band.lastPriority)
            return band.niceness;
    }
    return idle;
}

uint64_t deadlineAfter(int milliseconds, uint64_t now)
{
    return milliseconds == 0 ? 0 : now + static_cast<uint64_t>(milliseconds);
}

/// Marks the calling thread as a record's running body for as long as it exists.
class RunningBody {
public:
    explicit RunningBody(ThreadRecord& record) : m_record(record)
    {
        currentRecord = &record;
        {
            const Lock lock(record.mutex);
            record.thread.setName(record.name);
            record.id = Platform::currentThreadId();
        }
        const Lock lock(m_manager.mutex);
        m_manager.threads.push_front(&record);
    }

    RunningBody(const RunningBody&) = delete;
    RunningBody& operator=(const RunningBody&) = delete;

    ~RunningBody()
    {
        currentRecord = nullptr;
        {
            const Lock lock(m_manager.mutex);
            m_manager.threads.remove(&m_record);
        }
        const Lock lock(m_record.mutex);
        m_record.loop = false;
        m_record.running = false;
        m_record.changed.notify_all();
    }

private:
    ThreadRecord& m_record;
    ThreadManagerInternal& m_manager = ThreadManagerInternal::instance();
};

void runBody(CThread& owner, ThreadRecord& record)
{
    const RunningBody running(record);
    Platform::setRelativeNiceness(nicenessOf(record));

    const std::string name = record.currentName();
    const int id = record.id;
    logDebug("ThreadBody Enter name = %s, id = %d, prior = %s%d, stack = %p \n", name.c_str(), id,
             record.policy == CThread::policyRealtime ? "R" : "N", record.priority, static_cast<const void*>(&id));
    containExceptions(name.c_str(), [&] { owner.threadProc(); });
    logDebug("ThreadBody leave name = %s, id = %d \n", record.currentName().c_str(), id);
}

/// Joins the thread of a body that has returned. Its thread-local destructors may still be running, and may call
/// anything, so this gives up the lock.
void reap(ThreadRecord& record, Lock& lock)
{
    Platform::Thread ended = std::move(record.thread);
    lock.unlock();
    ended.join();
}

/// Waits for the body to end. A destructor that waits says so every 100 ms, counting in milliseconds.
template <class Predicate>
void awaitEnd(ThreadRecord& record, Lock& lock, Predicate isOver, const CThread* destroying)
{
    if (!destroying) {
        record.changed.wait(lock, isOver);
        return;
    }
    for (unsigned long times = 100; !record.changed.wait_for(lock, std::chrono::milliseconds(100), isOver);
         times += 100)
        QX_PRINT_FOR(destroying, Debug, "CThread::~CThread %s wait for thread over, times : %lu\n", record.name, times);
}

/// Asks the body to stop, and waits for it unless it is the caller. Gives up the lock.
void stop(ThreadRecord& record, Lock& lock, const CThread* destroying = nullptr)
{
    record.loop = false;
    record.changed.notify_all();
    if (currentRecord != &record)
        awaitEnd(
            record, lock, [&record, run = record.starts] { return !record.running || record.starts != run; },
            destroying);
    if (record.running)
        lock.unlock();
    else
        reap(record, lock);
}

/// stop() for a thread's object; the body may destroy that object while this waits, so the record is held here.
void stopAndJoinRecord(std::shared_ptr<ThreadRecord> record, const CThread* destroying)
{
    if (record->process.isInherited())
        return;
    Lock lock(record->mutex);
    stop(*record, lock, destroying);
}

} // namespace

CThread::CThread(const char* name, int priority, int policy, int stackSize)
    : m_record(std::make_shared<ThreadRecord>(priority, policy, std::max(stackSize, 0)))
{
    setThreadName(name);
}

CThread::~CThread()
{
    stopAndJoinForDestruction();
}

bool CThread::createThread()
{
    ThreadRecord& record = *m_record;
    Lock lock(record.mutex);
    if (currentRecord != &record)
        record.changed.wait(lock, [&] { return !record.running || record.loop; });
    if (record.running) {
        lock.unlock();
        QX_PRINT(Warn, "CThread::CreateThread() thread '%s' is still running!\n", record.currentName().c_str());
        return false;
    }

    Platform::Thread previous = std::move(record.thread);
    const int error = record.thread.start([this, shared = m_record] { runBody(*this, *shared); },
                                          static_cast<size_t>(record.stackSize));
    if (error == 0) {
        record.process.set();
        record.loop = true;
        record.running = true;
        record.destroyed = false;
        record.id = -1;
        ++record.starts;
    }
    lock.unlock();

    previous.join();
    if (error != 0)
        QX_PRINT(Error, "create thread failed,errno=%d\n", error);
    return error == 0;
}

bool CThread::cancelThread()
{
    if (m_record->process.isInherited())
        return false;
    Lock lock(m_record->mutex);
    if (m_record->loop.exchange(false)) {
        m_record->changed.notify_all();
        return true;
    }
    lock.unlock();
    QX_PRINT(Warn, "CThread::cancelThread() thread '%s' not exist!\n", m_record->currentName().c_str());
    return false;
}

bool CThread::destroyThread()
{
    if (m_record->process.isInherited())
        return false;
    const std::shared_ptr<ThreadRecord> record = m_record;
    Lock lock(record->mutex);
    if (record->destroyed) {
        lock.unlock();
        QX_PRINT(Warn, "CThread::DestroyThread() thread '%s' has been destroyed!\n", record->currentName().c_str());
        return false;
    }
    if (!record->running) {
        reap(*record, lock);
        QX_PRINT(Warn, "CThread::DestroyThread() thread '%s' has exited!\n", record->currentName().c_str());
        return false;
    }
    record->destroyed = true;
    stop(*record, lock);
    return true;
}

bool CThread::terminateThread()
{
    if (m_record->process.isInherited())
        return false;
    Lock lock(m_record->mutex);
    const bool wasStarted = m_record->starts > 0;
    lock.unlock();

    destroyThread();
    stopAndJoin();
    if (!wasStarted)
        QX_PRINT(Error, "handle is null, can't be terminated\n");
    return wasStarted;
}

void CThread::stopAndJoin()
{
    stopAndJoinRecord(m_record, nullptr);
}

void CThread::stopAndJoinForDestruction()
{
    stopAndJoinRecord(m_record, this);
}

bool CThread::looping() const
{
    return m_record->loop;
}

bool CThread::sleepWhileLooping(unsigned int milliseconds)
{
    Lock lock(m_record->mutex);
    return !m_record->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !looping(); });
}

bool CThread::isThreadOver() const
{
    const Lock lock(m_record->mutex);
    return !m_record->running;
}

int CThread::getThreadID() const
{
    return m_record->id;
}

void CThread::setThreadName(const char* name)
{
    const Lock lock(m_record->mutex);
    copyText(m_record->name, name ? name : "Nonamed");
    if (m_record->running)
        m_record->thread.setName(m_record->name);
}

void CThread::setTimeout(int milliseconds)
{
    setTimeout(milliseconds, CTime::getCurrentMilliSecond());
}

void CThread::setTimeout(int milliseconds, uint64_t now)
{
    m_record->deadline = deadlineAfter(milliseconds, now);
}

bool CThread::isTimeout() const
{
    return m_record->missedDeadline();
}

bool CThread::setCurrentTimeout(int milliseconds)
{
    if (currentRecord)
        currentRecord->deadline = deadlineAfter(milliseconds, CTime::getCurrentMilliSecond());
    return currentRecord != nullptr;
}

int CThread::getCurrentThreadID()
{
    return Platform::currentThreadId();
}

void CThread::sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    else
        std::this_thread::yield();
}

int CThread::shareSocket(int socket)
{
    return socket;
}

void CThread::load(int /*loads*/) {}

CThreadLite::CThreadLite(ThreadProc body, const char* name, int priority, int policy, int stackSize)
    : CThread(name, priority, policy, stackSize), m_body(body)
{}

CThreadLite::~CThreadLite()
{
    stopAndJoinForDestruction();
}

void CThreadLite::threadProc()
{
    // A copy, which lasts even if the body destroys this object.
    const ThreadProc body = m_body;
    if (body)
        body(*this);
}

} // namespace Korva::Infra
