#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/infra/String.h"

#include <cstdint>
#include <memory>

namespace Korva::Infra {

struct ThreadRecord;
class ThreadManagerInternal;

/// A named thread whose body is threadProc. The body runs once, and by convention loops while looping() is true.
/// An exception that leaves the body is logged and ends the thread. A stopped thread may be started again.
///
/// A subclass stops the thread in its own destructor (stopAndJoin), while its members still exist.
/// In a forked child, stopping or destroying a thread that the parent started does nothing.
class QX_API CThread {
public:
    enum Priority { priorTop = 1, priorDefault = 64, priorBottom = 127 };
    enum Policy { policyNormal = 0, policyRealtime = 1 };

    /// Nothing runs until createThread. The name is cut to 31 characters, of which the kernel shows 15. Priority and
    /// policy only choose a nice value, where the process may: no thread is ever scheduled in real time. The stack
    /// is never smaller than the system's default.
    explicit CThread(const char* name, int priority = priorDefault, int policy = policyNormal, int stackSize = 0);
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    virtual ~CThread();

    virtual void threadProc() = 0;

    /// Starts the body, after waiting for a cancelled one to return. False if it is running or cannot be started.
    bool createThread();
    /// Makes looping() false without waiting. False, with a warning, if it was false already.
    bool cancelThread();
    /// Makes looping() false and waits for the body to return; called by the body itself it does not wait.
    /// False, with a warning, if the thread is over or was destroyed before.
    bool destroyThread();
    /// Stops the thread and waits for it; nothing is killed. False if it was never started.
    bool terminateThread();
    /// Like destroyThread, but silent and valid in every state: on return the body has ended, unless it is the caller.
    void stopAndJoin();

    bool looping() const;
    /// For the body: sleeps that long, or until the thread is asked to stop. Returns looping().
    bool sleepWhileLooping(unsigned int milliseconds);
    /// True if no body is running or about to.
    bool isThreadOver() const;
    /// The kernel's id of the thread; -1 until the body starts.
    int getThreadID() const;
    void setThreadName(const char* name);

    /// Sets the watchdog deadline that many milliseconds from now, or none for 0. A missed deadline is only reported.
    void setTimeout(int milliseconds);
    void setTimeout(int milliseconds, uint64_t now);
    bool isTimeout() const;
    /// Sets the deadline of the calling thread; false if it is not a CThread.
    static bool setCurrentTimeout(int milliseconds);

    static int getCurrentThreadID();
    static void sleep(int milliseconds);

    /// Returns its argument: all threads share their sockets.
    int shareSocket(int socket);
    /// Has no effect.
    static void load(int loads);

protected:
    /// stopAndJoin for a destructor, which says every 100 ms that it is still waiting.
    void stopAndJoinForDestruction();

private:
    const std::shared_ptr<ThreadRecord> m_record;
};

/// A thread whose body is a callable. The destructor stops and joins it. If the body itself destroys the object, the
/// thread is left to end on its own, and the body must not touch the object again.
class QX_API CThreadLite : public CThread {
public:
    using ThreadProc = TFunction1<void, CThreadLite&>;

    CThreadLite(ThreadProc body, const char* name, int priority = priorDefault, int policy = policyNormal,
                int stackSize = 0);
    ~CThreadLite() override;

    void threadProc() override;

private:
    const ThreadProc m_body;
};

/// Diagnostics on the threads whose body is running.
class QX_API CThreadManager {
public:
    static CThreadManager* instance();

    /// Makes the calling thread the "Main" line of dumpThreads.
    void registerMainThread();
    bool hasThread(int threadId);
    bool getThreadNameByID(int threadId, CString& name);
    /// Sets names to "name(id)" of every thread that has missed its deadline; false if there is none.
    bool getTimeOutThreads(CString& names);
    /// Writes the table of threads to the print log, at the information level.
    void dumpThreads();

private:
    CThreadManager();

    ThreadManagerInternal* const m_internal;
};

} // namespace Korva::Infra
