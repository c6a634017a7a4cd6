#pragma once

#include "api/jni/JniSupport.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Korva::GenICam::Jni {

/// A thread, attached to the VM, that makes one kind of a handle's calls into Java, one at a time and in order.
///
/// The library's threads hand their calls over and return at once, so none of them ever waits inside the VM: once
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

    /// Starts the thread on the first call. False, with the job dropped, when too many calls wait.
    bool post(Job job);

    /// Whether the calling thread is this one.
    bool isCurrent() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool stopping = false;
    };

    static void run(JavaVM* vm, const char* name, const std::shared_ptr<State>& state);

    JavaVM* const m_vm;
    const char* const m_name;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    std::once_flag m_started;
    std::thread m_thread;
};

} // namespace Korva::GenICam::Jni
