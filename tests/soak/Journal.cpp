#include "soak/Journal.h"

#include "support/Environment.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace Soak {
namespace {

int openJournal()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::filesystem::path folder = state != nullptr ? state : ".";
    std::filesystem::create_directories(folder);
    return open((folder / "journal").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

} // namespace

// It takes no lock, which would order the threads and so hide their races from the thread sanitizer.
void note(const std::string& subject, const std::string& text)
{
    static const int journal = openJournal();
    timespec now;
    tm day;
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, &day);
    dprintf(journal, "%02d:%02d:%02d.%03ld %s: %s\n", day.tm_hour, day.tm_min, day.tm_sec, now.tv_nsec / 1'000'000,
            subject.c_str(), text.c_str());
}

void giveUp(const std::string& reason)
{
    static std::mutex firstFailure;
    const std::lock_guard lock(firstFailure);
    note("FAILED", reason);
    std::printf("FAILED: %s\n", reason.c_str());
    std::fflush(stdout);

    // The debugger writes to a file, since nobody could empty a pipe while it holds this process.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    const std::string evidence = "cd \"${XDG_STATE_HOME:-.}\"; tail -n 100 journal qxsdk/*; "
                                 "timeout 120 gdb -nx -batch -ex 'thread apply all backtrace' -p " +
                                 std::to_string(getpid()) + " >stacks 2>&1; cat stacks";
    std::printf("%s\nFAILED: %s\n", runCommand(evidence).output.c_str(), reason.c_str());
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

} // namespace Soak
