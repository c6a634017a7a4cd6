// Exits with a sleeping thread, a ticking timer, a distant timer and a timer procedure that never returns, and uses
// the foundation from an exit-time destructor. With an argument, it is a timer procedure that calls exit.

#include <qxsdk/infra/Error.h>
#include <qxsdk/infra/PrintLog.h>
#include <qxsdk/infra/Semaphore.h>
#include <qxsdk/infra/Thread.h>
#include <qxsdk/infra/Timer.h>

#include <unistd.h>

#include <cstdlib>

using namespace Korva::Infra;

namespace {

constexpr unsigned anHour = 3600 * 1000;

void recordError(uint32_t)
{
    setErrMsg(1, "a text that is too long to be stored inline");
    getErrMsg(1);
}

void blockForGood()
{
    while (true)
        pause();
}

/// Made before anything of the library is first used, and so destroyed after it.
struct LastWords {
    ~LastWords()
    {
        CThreadLite thread([](CThreadLite&) { recordError(0); }, "late");
        thread.createThread();
        thread.stopAndJoin();
        logWarn("%s; late timer %d", getErrMsg(1), CTimer("late").start(recordError, 0, 0));
    }
} lastWords;

CSemaphore reached;
CThreadLite sleeper([](CThreadLite& self) { self.sleepWhileLooping(anHour); }, "sleeper");
CTimer ticking("ticking");
CTimer distant("distant");
CTimer stuck("stuck");
CTimer exiting("exiting");

} // namespace

int main(int argc, char**)
{
    recordError(0);
    sleeper.createThread();
    distant.start(recordError, anHour, 0);
    ticking.start(recordError, 0, 1);
    stuck.start([](uint32_t) { reached.post(), blockForGood(); }, 5, 0);
    reached.pend();

    if (argc > 1) {
        exiting.start([](uint32_t) { std::exit(0); }, 1, 0);
        blockForGood();
    }
}
