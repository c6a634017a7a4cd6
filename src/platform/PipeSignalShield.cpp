#include "platform/PipeSignalShield.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>

namespace Korva::Platform {
namespace {

sigset_t pipeSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    return signals;
}

} // namespace

PipeSignalShield::PipeSignalShield()
{
    const sigset_t shielded = pipeSignal();
    sigset_t signals;
    pthread_sigmask(SIG_BLOCK, &shielded, &signals);
    m_wasBlocked = sigismember(&signals, SIGPIPE) == 1;
    m_wasPending = m_wasBlocked && sigpending(&signals) == 0 && sigismember(&signals, SIGPIPE) == 1;
}

PipeSignalShield::~PipeSignalShield()
{
    const int error = errno;
    const sigset_t shielded = pipeSignal();
    const timespec noWait{};
    if (!m_wasPending)
        sigtimedwait(&shielded, nullptr, &noWait);
    if (!m_wasBlocked)
        pthread_sigmask(SIG_UNBLOCK, &shielded, nullptr);
    errno = error;
}

} // namespace Korva::Platform
