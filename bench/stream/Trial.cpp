/*
 * Runs StreamReceiver as a child process against simulated cameras and takes its figures. Single
 * bytes over a socket pair carry the orders and answers, while settings and frame counts pass
 * through a shared memory mapping. The constructor returns once the receiver has opened its
 * cameras; grab() comes next, then send() and settle() as often as needed, and finish() last.
 * Processor time, wake-ups and memory are read from the living process, so they must be taken
 * before finish() clears its process ID.
 */
#include "bench/stream/Trial.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// The library's three requests after a silence are 50 ms apart.
constexpr auto longestRepair = 250ms;

bool isFloor(Path path)
{
    return path == Path::floor || path == Path::floorUnmerged;
}

std::shared_ptr<Report> mapReport(const Sim::Descriptor& file)
{
    // A new memfd is empty, and touching a mapping past the end of its file raises SIGBUS, so the
    // size is set first.
    Sim::checked(ftruncate(file.get(), sizeof(Report)), "ftruncate");
    void* memory = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    Sim::checked(memory == MAP_FAILED ? -1 : 0, "mmap");
    // The Report is built in place in the mapping. The deleter therefore unmaps the memory instead
    // of freeing it.
    return {new (memory) Report, [](Report* report) { munmap(report, sizeof *report); }};
}

uint64_t statusField(const fs::path& task, const std::string& name)
{
    std::ifstream status(task / "status");
    std::string word;
    // The name must include its colon, as words are split at white space: "VmRSS: 2048 kB" yields
    // 2048. If the name or the file is missing, the stream has failed and the value stays 0.
    while (status >> word && word != name) {
    }
    uint64_t value = 0;
    status >> value;
    return value;
}

fs::path folderOf(pid_t process)
{
    return "/proc/" + std::to_string(process);
}

} // namespace

unsigned Setup::framesIn(double seconds) const
{
    // Rounded up to whole frames: 1 Gbit/s for 1 s is 125,000,000 bytes, or 24.9 frames of 2448 x
    // 2048 bytes, which gives 25. With gigabits at 0 the result is 0.
    return static_cast<unsigned>(std::ceil(seconds * gigabits * 1e9 / 8 / frameSize()));
}

Setup Setup::floor() const
{
    Setup setup = *this;
    setup.path = gro ? Path::floor : Path::floorUnmerged;
    return setup;
}

Trial::Trial(const Setup& setup)
    : m_setup(setup), m_reportFile(Sim::checked(memfd_create("report", MFD_CLOEXEC), "memfd_create")),
      m_report(mapReport(m_reportFile))
{
    // The receiver reads these fields as soon as it starts, so they and the host addresses from
    // addCamera() are written before it is spawned.
    m_report->path = setup.path;
    m_report->frameSize = setup.frameSize();
    m_report->cameraCount = setup.cameras;
    m_report->byCallback = setup.byCallback;
    for (uint32_t index = 0; index < setup.cameras; ++index)
        addCamera(index);
    startReceiver();
    awaitAnswer();
}

Trial::~Trial()
{
    // After finish() the ID is 0, and kill() with 0 would signal this process's own group. The
    // waitpid() keeps a killed receiver from staying behind as a zombie.
    if (m_receiver != 0) {
        kill(m_receiver, SIGKILL);
        waitpid(m_receiver, nullptr, 0);
    }
}

void Trial::addCamera(uint32_t index)
{
    // Counts on across trials, so each camera added in this process gets a loss seed of its own,
    // starting at 1.
    static uint32_t lossSeed = 0;
    Sim::Link& link = m_rig.addLink({.gro = m_setup.gro});
    Sim::Camera& camera = m_rig.addCamera(link, {.width = m_setup.width,
                                                 .height = m_setup.height,
                                                 .patternSeed = index,
                                                 .frameRate = 0,
                                                 .bitsPerSecond = static_cast<uint64_t>(m_setup.gigabits * 1e9),
                                                 .triggered = !m_setup.runsFree});
    camera.setPacketLoss(m_setup.loss, ++lossSeed);
    m_report->hostAddresses.at(index) = Sim::ipv4(link.hostAddress());
    // On the floor paths this process sets up the stream itself: packet size, destination address
    // and port. grab() later starts the acquisition.
    if (isFloor(m_setup.path)) {
        camera.write(Sim::Reg::StreamPacketSize, packetSize);
        camera.write(Sim::Reg::StreamAddress, m_report->hostAddresses[index]);
        camera.write(Sim::Reg::StreamPort, floorPort);
        // The address is resolved now, as it is for a camera that the library has opened.
        camera.sendOnStreamChannel({});
    }
}

void Trial::startReceiver()
{
    int ends[2];
    // Close-on-exec leaves the child with just the copies that dup2 makes. If it also held this
    // side's end, closing m_control would not give it an end of file.
    Sim::checked(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), "socketpair");
    m_control = Sim::Descriptor(ends[0]);
    const Sim::Descriptor farEnd(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, farEnd.get(), controlFd);
    posix_spawn_file_actions_adddup2(&actions, m_reportFile.get(), reportFd);
    std::string program = fs::read_symlink("/proc/self/exe").replace_filename("StreamReceiver");
    char* arguments[] = {program.data(), nullptr};
    // posix_spawn returns its error number rather than setting errno. Stored and negated, it
    // becomes 0 for success or a negative value for failure, as checked() is given elsewhere.
    errno = posix_spawn(&m_receiver, program.c_str(), &actions, nullptr, arguments, environ);
    Sim::checked(-errno, "posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
}

void Trial::awaitAnswer() const
{
    char byte = 0;
    // A receiver that exits closes its end, so read() returns 0 here instead of blocking. That
    // needs farEnd to be closed in this process, which happens when startReceiver() returns.
    if (read(m_control.get(), &byte, 1) != 1)
        throw std::runtime_error("the receiver has failed");
}

void Trial::grab()
{
    // MSG_NOSIGNAL turns a vanished receiver into an error from send(), where SIGPIPE would end
    // the benchmark.
    Sim::checked(::send(m_control.get(), "", 1, MSG_NOSIGNAL), "send");
    awaitAnswer();
    if (m_report->usesDriver != (m_setup.path == Path::driver))
        throw std::runtime_error("the library has taken the other path");
    // Started after the receiver has answered that it is grabbing, so that the first packets find
    // it ready.
    for (uint32_t index = 0; index < m_setup.cameras && isFloor(m_setup.path); ++index)
        m_rig.camera(index).write(Sim::Reg::AcquisitionStart, 1);
}

/// Sleeps, because waiting in the simulator would be woken with every burst of packets.
void Trial::send(unsigned frames)
{
    // The total runs over all calls, like framesSent: after send(1) and send(10), each camera is
    // waited for until it has sent 11.
    m_triggers += frames;
    for (unsigned frame = 0; frame < frames; ++frame) {
        for (uint32_t index = 0; index < m_setup.cameras; ++index)
            m_rig.camera(index).write(Sim::Reg::TriggerSoftware, 1);
    }
    for (uint32_t index = 0; index < m_setup.cameras; ++index) {
        const Sim::Camera& sender = m_rig.camera(index);
        do {
            std::this_thread::sleep_for(frames == 1 ? 1ms : 20ms);
            // A camera that no longer acquires would not reach the total, and this loop would not
            // end.
            if (!sender.isAcquiring())
                throw std::runtime_error("a camera has stopped");
        } while (sender.counters().framesSent < m_triggers);
    }
}

bool Trial::settle() const
{
    const Clock::time_point deadline = Clock::now() + longestRepair;
    // Whole and wrong frames both count as arrived, summed over the cameras: 10 triggers on 2
    // cameras make 20. The deadline is fixed at entry and does not move when frames come in.
    while (m_report->wholeFrames + m_report->wrongFrames < m_triggers * m_setup.cameras) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void Trial::finish()
{
    // Closing the socket is the order to exit.
    m_control = {};
    int status = 0;
    // The ID is cleared before the wait, so the destructor cannot signal a process that has
    // already been reaped. The status is the raw wait status: exit code 1 shows as 256.
    Sim::checked(waitpid(std::exchange(m_receiver, 0), &status, 0), "waitpid");
    if (status != 0)
        throw std::runtime_error("the receiver has ended with status " + std::to_string(status));
}

double Trial::cpuSeconds() const
{
    return cpuSecondsOf(m_receiver) - static_cast<double>(m_report->checkingNanoseconds) / 1e9;
}

uint64_t Trial::wakeUps() const
{
    uint64_t count = 0;
    // The status file of a process counts the switches of its main thread alone, so the threads
    // are added up one by one. A thread that has ended no longer contributes.
    for (const fs::directory_entry& task : fs::directory_iterator(folderOf(m_receiver) / "task"))
        count += statusField(task, "voluntary_ctxt_switches:");
    return count;
}

double Trial::residentMegabytes() const
{
    // The kernel's kB here are 1024 bytes, and the result is in units of 1,000,000: 100,000 kB
    // give 102.4.
    return static_cast<double>(statusField(folderOf(m_receiver), "VmRSS:")) * 1024 / 1e6;
}

double cpuSecondsOf(pid_t process)
{
    clockid_t clock{};
    timespec time{};
    errno = clock_getcpuclockid(process, &clock);
    Sim::checked(errno != 0 ? -1 : clock_gettime(clock, &time), "CPU clock");
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

} // namespace Bench
