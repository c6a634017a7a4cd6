#include "transport/gige/ReadingTurns.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <future>
#include <map>
#include <thread>

namespace {

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
using Platform::deadlineIn;
using Wait = ReadingTurns::Wait;

/// Packets are bytes in a pipe. It notes which thread read each, and makes each reader wait as it is told.
class PipeSource final : public ReadingTurns::Reader {
public:
    PipeSource()
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        m_out = Platform::UniqueFd(ends[0]);
        m_in = Platform::UniqueFd(ends[1]);
    }

    int fd() const { return m_out.get(); }
    void send(char packet) { EXPECT_EQ(::write(m_in.get(), &packet, 1), 1); }
    void waitAfterEachRound(const Wait& wait)
    {
        const std::lock_guard lock(m_mutex);
        m_wait = wait;
    }

    std::optional<std::thread::id> readerOf(char packet)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_readers.find(packet);
        return found != m_readers.end() ? std::optional(found->second) : std::nullopt;
    }

private:
    Wait read() override
    {
        char packets[64];
        const ssize_t count = ::read(m_out.get(), packets, sizeof packets);
        const std::lock_guard lock(m_mutex);
        for (ssize_t i = 0; i < count; ++i)
            m_readers[packets[i]] = std::this_thread::get_id();
        return m_wait;
    }

    Platform::WaitResult awaitPackets(Platform::Deadline deadline, const Platform::WakeEvent& wake) override
    {
        return Platform::waitReadable(m_out.get(), deadline, &wake);
    }

    Platform::UniqueFd m_out, m_in;
    std::mutex m_mutex; ///< guards the two below
    Wait m_wait;
    std::map<char, std::thread::id> m_readers;
};

struct ReadingTurnsTest : testing::Test {
    ReadingTurnsTest()
    {
        thread = std::jthread([this] { turns.serve([this] { return serving.load(); }); });
    }

    ~ReadingTurnsTest() override
    {
        serving = false;
        turns.wakeReadingThread();
    }

    double threadCpuMilliseconds()
    {
        clockid_t clock{};
        timespec time{};
        pthread_getcpuclockid(thread.native_handle(), &clock);
        clock_gettime(clock, &time);
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
    }

    PipeSource source;
    ReadingTurns turns{source, source.fd()};
    std::atomic<bool> serving = true;
    std::jthread thread;
};

TEST_F(ReadingTurnsTest, AWaitingFetchReadsForItselfAndTheThreadTakesOverWhenItLeaves)
{
    source.send('a');
    EXPECT_TRUE(eventually([&] { return source.readerOf('a') == thread.get_id(); }));

    std::promise<void> hasTurn;
    std::future<std::thread::id> visitor = std::async(std::launch::async, [&] {
        bool first = true;
        EXPECT_TRUE(turns.visit(deadlineIn(20s), [&] {
            if (std::exchange(first, false))
                hasTurn.set_value();
            return source.readerOf('b').has_value();
        }));
        return std::this_thread::get_id();
    });
    hasTurn.get_future().wait();
    EXPECT_FALSE(turns.visit(deadlineIn(20s), [] { return false; }));
    source.send('b');
    EXPECT_EQ(source.readerOf('b'), visitor.get());

    source.send('c');
    EXPECT_TRUE(eventually([&] { return source.readerOf('c') == thread.get_id(); }));
}

TEST_F(ReadingTurnsTest, AVisitEndsAtItsDeadlineOrWhenWokenAndTheThreadSleepsThroughIt)
{
    // The fetch pauses while a packet waits, which the thread must neither take nor keep looking at.
    source.waitAfterEachRound({.kind = Wait::Kind::pause, .pause = 1s});
    std::jthread sender([&] {
        std::this_thread::sleep_for(20ms);
        source.send('x');
    });
    const double cpuBefore = threadCpuMilliseconds();
    const Platform::Deadline deadline = deadlineIn(200ms);
    EXPECT_TRUE(turns.visit(deadline, [] { return false; }));
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ(source.readerOf('x'), std::this_thread::get_id());
    EXPECT_LT(threadCpuMilliseconds() - cpuBefore, 50);

    std::atomic<bool> done = false;
    std::jthread waker([&] {
        std::this_thread::sleep_for(20ms);
        done = true;
        turns.wakeVisitor();
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(turns.visit(deadlineIn(20s), [&] { return done.load(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

} // namespace
