// The process that StreamBench measures. See Report.h for what passes between the two.

#include "bench/stream/Source.h"
#include "sim/Socket.h"

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using namespace Bench;

// A raw capset call changes the calling thread alone. Threads started later inherit its sets, so
// this has to run before the sources are opened.
void keepOnlyTheCapabilitiesOf(Path path)
{
    const uint32_t kept = path == Path::driver ? CAP_TO_MASK(CAP_NET_RAW) : 0;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // CAP_NET_RAW is bit 13 of the first 32-bit set. The second set stays zero, which drops the
    // capabilities from 32 up on either path.
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {{.effective = kept, .permitted = kept}};
    Sim::checked(syscall(SYS_capset, &header, sets), "capset");
}

/// False when the order is to exit.
bool answerAndAwaitOrder()
{
    char byte = 0;
    // The byte's value means nothing. When Trial closes its end, read() returns 0, and that end of
    // file is the order to exit.
    return write(controlFd, &byte, 1) == 1 && read(controlFd, &byte, 1) == 1;
}

void receive(Report& report)
{
    keepOnlyTheCapabilitiesOf(report.path);
    const auto open = report.path == Path::socket || report.path == Path::driver ? openWithLibrary : openFloor;
    std::vector<std::unique_ptr<Source>> sources;
    for (uint32_t camera = 0; camera < report.cameraCount; ++camera)
        sources.push_back(open(report, camera));
    if (!answerAndAwaitOrder())
        return;

    for (const auto& source : sources)
        source->grab();
    // Both results lead to the return, so none is checked. The wait keeps the sources alive until
    // the order; the vector then destroys them before the process exits.
    answerAndAwaitOrder();
}

} // namespace

int main()
{
    try {
        void* report = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED, reportFd, 0);
        if (report == MAP_FAILED)
            throw std::runtime_error("only StreamBench starts this program");
        receive(*static_cast<Report*>(report));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StreamReceiver: %s\n", error.what());
        return 1;
    }
}
