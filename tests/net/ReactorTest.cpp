#include "qxsdk/net/NetHandler.h"
#include "qxsdk/net/NetThread.h"
#include "qxsdk/net/SockDgram.h"
#include "support/Environment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>

using namespace BQX;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t loopback = 0x7F000001;

class Handler : public CNetHandler {
public:
    using CNetHandler::Close, CNetHandler::DestroyTimer, CNetHandler::Notify, CNetHandler::RegisterSock,
        CNetHandler::RemoveSock, CNetHandler::SetDefaultRecver, CNetHandler::SetTimer, CNetHandler::UnregisterSock;

    ~Handler() override { Shutdown(); }

    int handle_input(int handle) override
    {
        char byte = 0;
        EXPECT_EQ(::read(handle, &byte, 1), 1);
        return run(onInput, inputs);
    }
    int handle_output(int) override { return run(onOutput, outputs); }
    int handle_input_timeout(int) override { return run(onInputTimeout, inputTimeouts); }
    int handle_timeout(int timerId) override
    {
        lastTimer = timerId;
        return run(onTimer, ticks);
    }
    int handle_message(int source, uint32_t, void* data) override
    {
        lastSource = source;
        const std::function<void()> action = *static_cast<std::function<void()>*>(data);
        action();
        return 0;
    }
    int handle_close() override { return run({}, closes); }

    /// Gives the object its id.
    int enrol()
    {
        Notify(0, 0, nullptr);
        return GetOID();
    }

    std::function<int()> onInput, onOutput, onInputTimeout, onTimer;
    std::atomic<int> inputs = 0, outputs = 0, inputTimeouts = 0, ticks = 0, closes = 0, lastTimer = 0, lastSource = 0;

private:
    static int run(const std::function<int()>& action, std::atomic<int>& count)
    {
        ++count;
        return action ? action() : 0;
    }
};

struct Port : CSockDgram {
    Port()
    {
        EXPECT_EQ(Open(&address), 0);
        GetLocalAddr(&address);
    }
    void ring() { EXPECT_EQ(Send("x", 1, &address), 1); }

    CSockAddrIPv4 address{loopback, 0};
};

class ReactorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(0), 0); }
    void TearDown() override { CNetThread::DestroyThreadPool(); }

    /// Returns when the pool's one thread has served all that is due within the next 30 ms.
    static void settle()
    {
        Handler clock;
        clock.SetTimer(10);
        ASSERT_TRUE(eventually([&] { return clock.ticks > 3; }));
    }

    Port port;
    Handler handler;
};

TEST_F(ReactorTest, ThePoolTakesObjectsInTurnAndCarriesMessagesBetweenItsThreads)
{
    EXPECT_EQ(CNetThread::CreateThreadPool(4), -1);
    const int leftOver = handler.enrol();
    CNetThread::DestroyThreadPool();

    Handler objects[4];
    EXPECT_EQ(objects[0].SetTimer(1), 0);
    EXPECT_EQ(objects[0].RegisterSock(port, Handler::READ_MASK), 0);
    EXPECT_EQ(objects[0].GetOID(), 0);

    ASSERT_EQ(CNetThread::CreateThreadPool(4), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(objects[i].enrol() & 0xFF, (i + 1) % 4);
        EXPECT_NE(objects[i].GetOID(), leftOver);
    }
    EXPECT_EQ(handler.SetTimer(1), -1);

    std::promise<std::string> name;
    std::function<void()> tellName = [&] { name.set_value(readFile("/proc/thread-self/comm")); };
    objects[0].SetDefaultRecver(objects[2].GetOID());
    ASSERT_EQ(objects[0].Notify(7, &tellName), 0);
    EXPECT_EQ(name.get_future().get(), "CNetThread-003\n");
    EXPECT_EQ(objects[2].lastSource, objects[0].GetOID());
    CNetThread::DestroyThreadPool();
}

TEST_F(ReactorTest, ACallbacksResultSteersTheTimeOutButNotTheEvent)
{
    EXPECT_EQ(handler.RegisterSock(port, 0), -1);
    EXPECT_EQ(handler.RegisterSock(CSockDgram(), Handler::READ_MASK), -1);

    handler.onInput = [] { return 2; };
    handler.onInputTimeout = [&] { return handler.inputTimeouts % 3 == 0 ? -1 : 0; };
    ASSERT_EQ(handler.RegisterSock(port, Handler::READ_MASK, 600'000), 0);
    for (int round = 1; round <= 2; ++round) {
        port.ring();
        ASSERT_TRUE(eventually([&] { return handler.inputTimeouts >= 3 * round; }));
        settle();
        EXPECT_EQ(handler.inputs, round);
        EXPECT_EQ(handler.inputTimeouts, 3 * round);
    }
}

TEST_F(ReactorTest, EventsAreUnregisteredOneByOne)
{
    handler.onOutput = [&] { return handler.UnregisterSock(port, Handler::WRITE_MASK); };
    ASSERT_EQ(handler.RegisterSock(port, Handler::ALL_MASK), 0);
    port.ring();
    settle();
    EXPECT_EQ(handler.outputs, 1);
    EXPECT_EQ(handler.inputs, 1);

    EXPECT_EQ(handler.RemoveSock(port), 0);
    EXPECT_EQ(handler.RemoveSock(port), -1);
    port.ring();
    settle();
    EXPECT_EQ(handler.inputs, 1);
}

TEST_F(ReactorTest, ARemovedSocketsPortIsFreeAtOnce)
{
    for (int round = 1; round <= 50; ++round) {
        ASSERT_EQ(handler.RegisterSock(port, Handler::READ_MASK), 0);
        port.ring();
        ASSERT_TRUE(eventually([&] { return handler.inputs == round; }));
        handler.RemoveSock(port);
        ASSERT_EQ(port.Open(&port.address), 0);
    }
}

TEST_F(ReactorTest, ServesHighDescriptorsBesideOneThatWasClosedUnannounced)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    CSock high;
    ASSERT_EQ(high.Attach(fcntl(port.GetHandle(), F_DUPFD_CLOEXEC, 2000)), 0);
    ASSERT_GE(high.GetHandle(), 2000);

    ASSERT_EQ(handler.RegisterSock(Port(), Handler::READ_MASK), 0);
    ASSERT_EQ(handler.RegisterSock(high, Handler::READ_MASK), 0);
    port.ring();
    settle();
    EXPECT_EQ(handler.inputs, 1);
    handler.RemoveSock(high);
}

TEST_F(ReactorTest, ATimerEndsByItsResultOrByBeingDestroyed)
{
    const std::function<int()> endings[] = {
        [] { return -1; },
        [] { return 600'000; },
        [&] { return handler.DestroyTimer(handler.lastTimer) == 0 ? 0 : 1; },
        []() -> int { throw std::runtime_error("in a callback"); },
    };
    for (const auto& ending : endings) {
        handler.ticks = 0;
        handler.onTimer = [&] { return handler.ticks < 3 ? 0 : ending(); };
        const int timer = handler.SetTimer(1);
        ASSERT_TRUE(eventually([&] { return handler.ticks >= 3; }));
        settle();
        EXPECT_EQ(handler.ticks, 3);
        EXPECT_EQ(handler.lastTimer, timer);
        EXPECT_EQ(handler.DestroyTimer(timer), &ending == &endings[1] ? 0 : -1);
    }
    EXPECT_EQ(handler.SetTimer(-1), -1);
}

TEST_F(ReactorTest, CloseIsTheLastCallback)
{
    std::function<void()> never = [] { ADD_FAILURE() << "a message reached a closed object"; };
    handler.onInput = [&] {
        handler.SetTimer(0);
        handler.Notify(handler.GetOID(), 0, &never);
        return handler.Close();
    };
    port.ring();
    port.ring();
    handler.RegisterSock(port, Handler::READ_MASK);
    settle();

    EXPECT_EQ(handler.closes, 1);
    EXPECT_EQ(handler.inputs, 1);
    EXPECT_EQ(handler.ticks, 0);
    EXPECT_EQ(handler.Close(), -1);
    EXPECT_EQ(handler.Notify(handler.GetOID(), 0, &never), -1);
}

TEST_F(ReactorTest, DestructionWaitsForARunningCallbackUnlessThatIsTheCaller)
{
    auto object = std::make_unique<Handler>();
    std::promise<void> entered, release;
    std::function<void()> block = [&] {
        entered.set_value();
        release.get_future().wait();
    };
    handler.Notify(object->enrol(), 0, &block);
    entered.get_future().wait();
    auto destruction = std::async(std::launch::async, [&] { object.reset(); });
    EXPECT_EQ(destruction.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    destruction.get();

    object = std::make_unique<Handler>();
    std::function<void()> destroy = [&] { object.reset(); };
    handler.Notify(object->enrol(), 0, &destroy);
    settle();
    EXPECT_EQ(object, nullptr);
}

TEST_F(ReactorTest, AReusedSlotDoesNotAnswerToItsOldId)
{
    const int old = Handler().enrol();
    for (int i = 0; i < 0xFFFF; ++i)
        Handler().enrol();
    EXPECT_EQ(handler.enrol(), old + (1 << 24));
    EXPECT_EQ(handler.Notify(old, 0, nullptr), -1);
}

} // namespace
