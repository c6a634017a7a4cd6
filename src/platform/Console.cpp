#include "platform/Console.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace Korva::Platform {

namespace {

/// Discards the SIGPIPE that the calling thread raises while this object exists.
class PipeSignalShield {
public:
    PipeSignalShield()
    {
        sigemptyset(&m_pipeSignal);
        sigaddset(&m_pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipeSignal, &m_previousMask);
    }

    PipeSignalShield(const PipeSignalShield&) = delete;
    PipeSignalShield& operator=(const PipeSignalShield&) = delete;

    ~PipeSignalShield()
    {
        // If the application had blocked the signal itself, a pending one may be its own.
        if (sigismember(&m_previousMask, SIGPIPE))
            return;
        const timespec noWait{};
        sigtimedwait(&m_pipeSignal, nullptr, &noWait);
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }

private:
    sigset_t m_pipeSignal;
    sigset_t m_previousMask;
};

} // namespace

void writeToConsole(std::string_view text, Color color)
{
    const PipeSignalShield shield;
    if (color != Color::none && isatty(STDOUT_FILENO))
        std::printf("\033[%dm%.*s\033[0m", static_cast<int>(color), static_cast<int>(text.size()), text.data());
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace Korva::Platform
