#include "api/jni/JavaThread.h"

namespace Korva::GenICam::Jni {
namespace {

/// Calls that may wait: enough for a burst of events, and more than the buffers of a stream.
constexpr size_t maxWaiting = 256;

} // namespace

CJavaThread::CJavaThread(JavaVM* vm, const char* name) : m_vm(vm), m_name(name) {}

CJavaThread::~CJavaThread()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->jobs.clear();
    }
    m_state->wake.notify_all();
    if (!m_thread.joinable())
        return;
    if (isCurrent())
        m_thread.detach(); // it holds its own share of the state
    else
        m_thread.join();
}

bool CJavaThread::post(Job job)
{
    std::call_once(m_started, [this] { m_thread = std::thread(run, m_vm, m_name, m_state); });
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->stopping || m_state->jobs.size() >= maxWaiting)
            return false;
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_one();
    return true;
}

bool CJavaThread::isCurrent() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

void CJavaThread::run(JavaVM* vm, const char* name, const std::shared_ptr<State>& state)
{
    JNIEnv* env = nullptr;
    // A daemon, so that the VM does not wait for it when the program's last thread ends.
    JavaVMAttachArgs arguments{version, const_cast<char*>(name), nullptr};
    const bool attached = vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &arguments) == JNI_OK;
    if (!attached)
        QX_LOG_ERROR("[JNI] Attach current thread failed.");

    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
        if (state->stopping)
            break;
        Job job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        if (attached) {
            containExceptions(name, [&] {
                // Each call's local references go with it; the thread lives on.
                if (env->PushLocalFrame(64) == JNI_OK) {
                    job(env);
                    env->PopLocalFrame(nullptr);
                } else {
                    env->ExceptionClear();
                }
            });
        }
        job = nullptr; // what the job holds goes before the next wait
        lock.lock();
    }
    lock.unlock();
    if (attached)
        vm->DetachCurrentThread();
}

} // namespace Korva::GenICam::Jni
