/*
 * Records the callbacks that run as letters in a string, so that an emit shows who was called and
 * in which order. Callbacks sit in numbered slots, and an emit goes through them from first to
 * last. Further tests change the slots while calls are running, from inside a callback and from
 * other threads, and check which calls a waiting detach waits for.
 */
#include "foundation/utils/Signal.h"

#include "qxsdk/infra/Semaphore.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Korva::Infra;

namespace {

struct Signal : testing::Test {
    using Proc = TSignal<const std::string&>::Proc;

    Proc noting(char letter)
    {
        return [this, letter](const std::string& suffix) { calls += letter + suffix; };
    }

    std::string emit(const std::string& suffix = "")
    {
        calls.clear();
        signal.emit(suffix);
        return calls;
    }

    std::string calls;
    const Proc a = noting('A'), b = noting('B'), c = noting('C'), d = noting('D'), e = noting('E');
    TSignal<const std::string&> signal{4};
};

} // namespace

TEST_F(Signal, FillsFreeSlotsAndSaysWhyItRefuses)
{
    int count = 0;
    for (const Proc& proc : {a, b, c, d})
        EXPECT_EQ(signal.attach(proc), ++count);
    EXPECT_EQ(signal.attach(a), -2);
    EXPECT_EQ(signal.attach(e), -3);
    EXPECT_EQ(signal.attach({}), -4);
    EXPECT_EQ(signal.detach(e), -1);
    EXPECT_EQ(signal.detach({}), -4);

    EXPECT_EQ(signal.detach(b), 3);
    // Slot 3 is taken by d, although slot 1 is free.
    EXPECT_EQ(signal.attach(e, 3), -3);
    signal.attach(e);
    EXPECT_EQ(emit("1"), "A1E1C1D1");

    signal.detach(e);
    // The free slot is in the middle, so c and d move forward to make room at the end.
    signal.attach(b, signalBack);
    EXPECT_EQ(emit(), "ACDB");
    signal.detach(d);
    signal.attach(e, signalFront);
    EXPECT_EQ(emit(), "EACB");

    signal.detachAll();
    EXPECT_EQ(emit(), "");
    EXPECT_EQ(signal.attach(a), 1);
}

TEST_F(Signal, ACallbackMayDetachItselfAndOthersAndEmit)
{
    Proc meddler;
    meddler = [&](const std::string&) {
        signal.detach(std::exchange(meddler, {}), true);
        signal.detach(a, true);
        signal.emit("inner ");
    };
    for (const Proc& proc : {meddler, a, b})
        signal.attach(proc);
    // The first callback removes itself and a, then its own emit reaches b; the outer emit skips a
    // and goes on to b.
    EXPECT_EQ(emit("outer "), "Binner Bouter ");
}

TEST_F(Signal, AWaitingDetachFreesTheSlotFirstAndWaitsOnlyForItsOwnCallback)
{
    struct Gate {
        void pass(const std::string&)
        {
            entered.post();
            opened.pend();
            left = true;
        }
        CSemaphore entered, opened;
        std::atomic<bool> left = false;
    } first, second;
    const Proc old(&Gate::pass, &first);

    signal.attach(old);
    const std::jthread firstEmit([&] { signal.emit(""); });
    first.entered.pend();
    std::jthread detacher([&] {
        EXPECT_EQ(signal.detach(old, true), 0);
        EXPECT_TRUE(first.left);
    });

    // Were the slot still taken, emits on other threads could keep it busy for ever.
    EXPECT_TRUE(eventually([&] { return !signal.isAttached(old); }));
    signal.attach({&Gate::pass, &second});
    const std::jthread secondEmit([&] { signal.emit(""); });
    second.entered.pend();

    first.opened.post();
    // The second gate is still shut, so this join returns only if the detach waits for its own
    // callback alone.
    detacher.join();
    // Opens the gate once the count is 0, so detachAll has to empty the slots before it waits.
    const std::jthread opener([&] { eventually([&] { return signal.count() == 0; }), second.opened.post(); });
    signal.detachAll(true);
    EXPECT_TRUE(second.left);
}

TEST_F(Signal, AThrowingCallbackLeavesNoCallBehind)
{
    const Proc throwing = [](const std::string&) { throw std::runtime_error("failed"); };
    signal.attach(throwing);
    EXPECT_THROW(emit(), std::runtime_error);
    // Runs on another thread, because a detach does not wait for calls on its own thread; a call
    // left counted would hang here.
    std::thread([&] { EXPECT_EQ(signal.detach(throwing, true), 0); }).join();
}
