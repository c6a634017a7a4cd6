/*
 * Starts, names and joins a pthread, and adjusts the scheduling of the calling thread. The handle
 * is stored together with the id of the process that created it, and exists compares that id with
 * the current one, since a forked child has only the thread that called fork; there, joining,
 * naming and detaching leave the old handle alone.
 */
#include "platform/Thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace Korva::Platform {

namespace {

using Body = std::function<void()>;

void* runBody(void* argument)
{
    const std::unique_ptr<Body> body(static_cast<Body*>(argument));
    (*body)();
    return nullptr;
}

} // namespace

Thread::~Thread()
{
    if (exists())
        pthread_detach(*m_handle);
}

int Thread::start(Body body, size_t stackSize)
{
    if (exists())
        return EBUSY;
    auto argument = std::make_unique<Body>(std::move(body));

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t defaultSize = 0;
    pthread_attr_getstacksize(&attributes, &defaultSize);
    if (stackSize > defaultSize)
        pthread_attr_setstacksize(&attributes, stackSize);

    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, runBody, argument.get());
    pthread_attr_destroy(&attributes);
    if (error == 0) {
        // From here runBody owns the body and may have deleted it by now; release merely gives up
        // the pointer. After a failed create, argument still owns the body and frees it.
        static_cast<void>(argument.release());
        m_handle = handle;
        m_process = getpid();
    }
    return error;
}

void Thread::join()
{
    if (exists())
        pthread_join(*m_handle, nullptr);
    m_handle.reset();
}

void Thread::setName(const char* name)
{
    char shortName[16] = {};
    // Copies at most 15 characters, so the zero byte stays: pthread_setname_np refuses a longer
    // name with ERANGE.
    std::memcpy(shortName, name, strnlen(name, sizeof shortName - 1));
    if (exists())
        pthread_setname_np(*m_handle, shortName);
}

bool Thread::exists() const
{
    return m_handle && m_process == getpid();
}

int currentProcessor()
{
    return sched_getcpu();
}

int currentThreadId()
{
    return gettid();
}

void setRelativeNiceness(int difference)
{
    // A thread inherits the policy of its creator, and ours must not compete with an application's real-time work.
    if (const int policy = sched_getscheduler(0); policy == SCHED_FIFO || policy == SCHED_RR) {
        const sched_param none{};
        sched_setscheduler(0, SCHED_OTHER, &none);
    }

    // On Linux the nice value belongs to a thread, and the process id names the main one.
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    // With the main thread at 5, a difference of 10 gives 15; the kernel cuts values beyond 19 to
    // 19.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), base + difference);
}

} // namespace Korva::Platform
