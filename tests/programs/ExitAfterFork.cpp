// Forks while a thread, a timer procedure and a pipe's server are waiting. The child calls exit, and so destroys
// them all; the parent then shows that its own still work.

#include <qxsdk/infra/Semaphore.h>
#include <qxsdk/infra/Thread.h>
#include <qxsdk/infra/Timer.h>
#include <qxsdk/utils/NamePipe.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Korva::Infra;

/// The child cannot see the stacks of its parent's threads, so what they own looks leaked.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

CSemaphore reached;
CSemaphore resume;
std::string message;

void waitToResume()
{
    reached.post();
    resume.pend();
}

CThreadLite thread([](CThreadLite&) { waitToResume(); }, "waiting");
CTimer ticking("ticking");
CTimer waiting("waiting");
Tool::CNamePipe server("forked");

bool startAnotherTimer()
{
    CTimer timer("another");
    return timer.start([](uint32_t) { reached.post(); }, 1, 0) && reached.pend() == 0;
}

} // namespace

int main()
{
    server.attach([](const char* text, uint32_t, const char**, uint32_t*) { message = text, reached.post(); });
    server.startServer();
    thread.createThread();
    ticking.start([](uint32_t) {}, 0, 1);
    waiting.start([](uint32_t) { waitToResume(); }, 1, 0);
    reached.pend();
    reached.pend();
    ticking.stopAndWait();

    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        std::printf("child: timer %d\n", startAnotherTimer());
        std::exit(7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    resume.post();
    resume.post();

    Tool::CNamePipe client("forked");
    if (client.connectServer() && client.write("hello", 5))
        reached.pend();
    std::printf("parent: child %d, timer %d, pipe %s\n", WEXITSTATUS(status), startAnotherTimer(), message.c_str());
}
