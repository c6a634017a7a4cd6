#pragma once

#include "api/jni/JniSupport.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Korva::GenICam::Jni {

/// A call that a library thread has handed to a Java thread, and waits for.
///
/// The library thread waits outside the VM, so that the process's exit can let it go even when the VM has stopped the
/// Java thread for good. It is also let go when the call enters a native, which may wait for that library thread; from
/// then until the call returns, no call handed to the same Java thread is waited for.
class CHandover {
public:
    /// Until the call is done or dropped, or one of the above.
    void wait();
    /// Lets the waiting thread go on; the call itself may still run.
    void finish();

    /// Called by every native: a call from Java on a thread of ours lets its library thread go.
    static void releaseCaller();
    /// From the exit handler: no thread waits for Java any more.
    static void releaseAllAtExit();

private:
    bool m_finished = false; ///< under the mutex of all handovers
};

/// A thread, attached to the VM, that makes one kind of a handle's calls into Java, one at a time and in order.
///
/// A library thread hands a call over and waits for it, as if it made it itself, but it never enters the VM: once
/// System.exit has stopped the VM, the library's exit can still stop its threads. This thread is then left where it
/// stands.
class CJavaThread {
public:
    using Job = std::function<void(JNIEnv*)>;

    /// `name`, a literal, is the thread's name in Java.
    CJavaThread(JavaVM* vm, const char* name);
    /// Lets the thread finish the call that it is making, drops the others, and waits for it, unless it is this one.
    ~CJavaThread();
    CJavaThread(const CJavaThread&) = delete;
    CJavaThread& operator=(const CJavaThread&) = delete;

    /// Starts the thread on the first call. What to wait for; null, with the job dropped, when too many calls wait.
    std::shared_ptr<CHandover> post(Job job);

    /// Whether the calling thread is this one.
    bool isCurrent() const;

    struct Entry {
        Job job;
        std::shared_ptr<CHandover> handover;
    };
    /// What the thread shares with its owner.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Entry> jobs;
        bool stopping = false;
        bool released = false; ///< the running call has entered a native
    };

private:
    static void run(JavaVM* vm, const char* name, const std::shared_ptr<State>& state);

    JavaVM* const m_vm;
    const char* const m_name;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    std::once_flag m_started;
    std::thread m_thread;
};

} // namespace Korva::GenICam::Jni
