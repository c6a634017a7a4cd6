#include "api/jni/JavaThread.h"

#include "foundation/utils/NeverDestroyed.h"

namespace Korva::GenICam::Jni {
namespace {

/// Calls that may wait: enough for a burst of events, and more than the buffers of a stream.
constexpr size_t maxWaiting = 256;

struct Handovers {
    std::mutex mutex;
    std::condition_variable finished;
    bool exiting = false;
};

Handovers& handovers()
{
    static NeverDestroyed<Handovers> instance;
    return *instance;
}

/// On a Java thread of ours: the handover of the call that it is making, and the thread's state.
thread_local std::shared_ptr<CHandover> running;
thread_local CJavaThread::State* runningOn = nullptr;

} // namespace

void CHandover::wait()
{
    Handovers& all = handovers();
    std::unique_lock lock(all.mutex);
    all.finished.wait(lock, [&] { return m_finished || all.exiting; });
}

void CHandover::finish()
{
    Handovers& all = handovers();
    {
        const std::lock_guard lock(all.mutex);
        m_finished = true;
    }
    all.finished.notify_all();
}

void CHandover::releaseCaller()
{
    if (!running)
        return;
    {
        const std::lock_guard lock(runningOn->mutex);
        runningOn->released = true;
    }
    std::exchange(running, nullptr)->finish();
}

void releaseWaitingLibraryThread()
{
    CHandover::releaseCaller();
}

void CHandover::releaseAllAtExit()
{
    Handovers& all = handovers();
    {
        const std::lock_guard lock(all.mutex);
        all.exiting = true;
    }
    all.finished.notify_all();
}

CJavaThread::CJavaThread(JavaVM* vm, const char* name) : m_vm(vm), m_name(name) {}

CJavaThread::~CJavaThread()
{
    std::deque<Entry> dropped;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        dropped.swap(m_state->jobs);
    }
    m_state->wake.notify_all();
    for (Entry& each : dropped)
        each.handover->finish();
    if (!m_thread.joinable())
        return;
    if (isCurrent())
        m_thread.detach(); // it holds its own share of the state
    else
        m_thread.join();
}

std::shared_ptr<CHandover> CJavaThread::post(Job job)
{
    std::call_once(m_started, [this] { m_thread = std::thread(run, m_vm, m_name, m_state); });
    auto handover = std::make_shared<CHandover>();
    bool released = false;
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->stopping || m_state->jobs.size() >= maxWaiting)
            return nullptr;
        m_state->jobs.push_back({std::move(job), handover});
        released = m_state->released;
    }
    m_state->wake.notify_one();
    if (released)
        handover->finish();
    return handover;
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
        Entry entry = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        Job& job = entry.job;
        running = entry.handover;
        runningOn = state.get();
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
        running = nullptr;
        // First, as what the job holds may be the handle's last share, whose end waits for the library's threads.
        entry.handover->finish();
        job = nullptr; // what the job holds goes before the next wait
        lock.lock();
        state->released = false;
    }
    lock.unlock();
    if (attached)
        vm->DetachCurrentThread();
}

} // namespace Korva::GenICam::Jni
