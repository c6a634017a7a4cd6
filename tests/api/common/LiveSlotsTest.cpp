/*
 * Checks a table that builds objects in slots and names each by a 64-bit token, which it must be
 * given back to read, share or end the object. The tests pass a counter into their objects, whose
 * destructor raises it, so that they see when an object really goes and not only what the calls
 * return. They go from one thread with stale and made-up tokens, over uses and owners that delay
 * the end, to threads racing for one object and processors with separate free slots. The last one
 * looks at the face that stays with a slot between its objects.
 */
#include "api/common/LiveSlots.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <barrier>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace Korva::GenICam;

/// Counts its own ends.
struct Counted {
    // The counter is held by reference. The tests declare it after the table, so it dies first;
    // that is why they retire all they add before they end.
    explicit Counted(std::atomic<int>& ends, int number = 0) noexcept : m_ends(ends), value(number) {}
    Counted(const Counted&) = delete;
    ~Counted() { ++m_ends; }

    std::atomic<int>& m_ends;
    int value;
};

using Slots = TLiveSlots<Counted>;

/// Keeps the calling thread on the processor that runs it, and so on one shard of free slots.
class OnOneProcessor {
public:
    OnOneProcessor()
    {
        sched_getaffinity(0, sizeof m_allowed, &m_allowed);
        cpu_set_t one;
        CPU_ZERO(&one);
        // If the thread moves between reading its processor and setting the mask, the mask moves
        // it back to the one that was read.
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneProcessor() { sched_setaffinity(0, sizeof m_allowed, &m_allowed); }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
    cpu_set_t m_allowed;
};

TEST(LiveSlots, ATokenNamesItsObjectOnceAndNoValueNamesAnother)
{
    // Without the pin, the second add could run on another processor, take from another shard and
    // miss the slot that was just freed.
    const OnOneProcessor pinned;
    Slots slots;
    std::atomic<int> ends = 0;
    const Slots::Token first = slots.add(ends, 7);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(slots.use(first));
    EXPECT_EQ(slots.use(first)->value, 7);

    EXPECT_TRUE(slots.retire(first));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(slots.retire(first));
    EXPECT_FALSE(slots.use(first));

    // The slot serves again under another name, which the old one does not reach.
    const Slots::Token second = slots.add(ends, 8);
    // The low 32 bits of a token name the slot and the high 32 its generation, so the two tokens
    // agree in the low half and differ as a whole.
    EXPECT_EQ(static_cast<uint32_t>(second), static_cast<uint32_t>(first)) << "the slot freed last goes first";
    EXPECT_NE(second, first);
    EXPECT_FALSE(slots.retire(first));
    EXPECT_EQ(slots.use(second)->value, 8);

    // Values that were never handed out: null, an even generation, a slot beyond the table, every bit set.
    const Slots::Token values[] = {0,
                                   second + (Slots::Token{1} << 32),
                                   second + 1,
                                   second + (1u << Slots::ChunkBits) * 3,
                                   second | 0xFFFF'FFFF,
                                   ~Slots::Token{0},
                                   0xA5A5'A5A5'A5A5'A5A5};
    for (const Slots::Token made : values) {
        EXPECT_FALSE(slots.use(made)) << std::hex << made;
        EXPECT_FALSE(slots.retire(made)) << std::hex << made;
        EXPECT_FALSE(slots.addOwner(made)) << std::hex << made;
    }
    // Still 1, from the first object: none of the made-up tokens, several of them one step from
    // the valid one, ended the second.
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(slots.retire(second));
    EXPECT_EQ(ends, 2);
}

TEST(LiveSlots, AnObjectInUseOutlivesItsLifeAndGoesWithItsLastUse)
{
    Slots slots;
    std::atomic<int> ends = 0;
    const Slots::Token token = slots.add(ends);
    {
        const Slots::Use use = slots.use(token);
        // Retiring succeeds at once and ends the name; the destructor waits for the use to leave
        // its scope.
        EXPECT_TRUE(slots.retire(token));
        EXPECT_FALSE(slots.use(token)) << "a retired object takes no new use";
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(use->value, 0);
    }
    EXPECT_EQ(ends, 1);
}

TEST(LiveSlots, CountedOwnersEndTheObjectWithTheLast)
{
    Slots slots;
    std::atomic<int> ends = 0;
    const Slots::Token token = slots.add(ends);
    // The add counts as the first owner, so this makes two: the first drop leaves one and the
    // second ends the object.
    EXPECT_TRUE(slots.addOwner(token));
    EXPECT_TRUE(slots.dropOwner(token));
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(slots.dropOwner(token));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(slots.dropOwner(token));
    EXPECT_FALSE(slots.addOwner(token));
    EXPECT_EQ(ends, 1);
}

TEST(LiveSlots, OfThreadsEndingOneLifeAtOnceExactlyOneDoes)
{
    constexpr int Threads = 4;
    constexpr int Rounds = 2000;
    Slots slots;
    std::atomic<int> ends = 0;
    std::atomic<Slots::Token> token = 0;
    std::atomic<int> retired = 0;
    std::atomic<int> used = 0;
    // The completion step runs once per round, before any thread is let go, so all four race for
    // the same new token.
    std::barrier round(Threads, [&]() noexcept { token = slots.add(ends); });
    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            round.arrive_and_wait();
            for (int i = 0; i < Rounds; ++i) {
                // Half of them read the object meanwhile, as a clone does.
                if (t % 2 == 0) {
                    // The use is empty if another thread has already retired the token; one that
                    // is held must still read a whole object.
                    if (const Slots::Use use = slots.use(token))
                        used += use->value == 0;
                }
                retired += slots.retire(token);
                round.arrive_and_wait();
            }
        });
    }
    threads.clear();
    EXPECT_EQ(retired, Rounds);
    EXPECT_EQ(ends, Rounds);
    // The barrier completes once before the loop and once per round, 2001 times for 2000 rounds,
    // so one object is left over.
    EXPECT_TRUE(slots.retire(token));
}

TEST(LiveSlots, ThreadsOnTwoProcessorsTakeFromTwoShards)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE && processors.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            processors.push_back(cpu);
    }
    if (processors.size() < 2)
        GTEST_SKIP() << "one processor";

    Slots slots;
    std::atomic<int> ends = 0;
    std::vector<Slots::Token> tokens;
    for (const int processor : processors) {
        // Joined at once, the threads run one after the other: the vector needs no lock, and the
        // test's own thread keeps its processors.
        std::jthread([&] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processor, &one);
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            tokens.push_back(slots.add(ends));
        }).join();
    }
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_NE(static_cast<uint32_t>(tokens[0]) >> Slots::ChunkBits,
              static_cast<uint32_t>(tokens[1]) >> Slots::ChunkBits)
        << "each shard's slots lie in chunks of its own";
    for (const Slots::Token token : tokens)
        EXPECT_TRUE(slots.retire(token));
    EXPECT_EQ(ends, 2);
}

/// Remembers what its slot holds.
struct Face {
    void begin(Counted& object) noexcept { held = &object; }
    void end() noexcept { held = nullptr; }
    Counted* held = nullptr;
};

TEST(LiveSlots, AFaceStaysAndNamesAnotherObjectOnlyAfterTheSpareOnesWereFreed)
{
    constexpr uint32_t Spare = 300;
    using Faced = TLiveSlots<Counted, Face, Spare>;
    Faced slots;
    std::atomic<int> ends = 0;
    const Faced::Token token = slots.add(ends, 1);
    // The temporary use ends with this statement, so it does not hold off the destruction at the
    // retire below.
    Counted* const object = slots.use(token).operator->();
    const Face* const face = &Faced::faceOf(*object);
    EXPECT_EQ(face->held, object);
    EXPECT_EQ(Faced::tokenOf(*object), token);
    ASSERT_TRUE(slots.retire(token));
    EXPECT_EQ(face->held, nullptr);
    EXPECT_EQ(Faced::tokenOf(*object), 0u);

    std::set<const Face*> others;
    // Each pass frees a slot. With 300 spare ones required, none of these 300 objects may get the
    // first face.
    for (uint32_t i = 0; i < Spare; ++i) {
        const Faced::Token other = slots.add(ends, 2);
        others.insert(&slots.faceOf(other));
        ASSERT_TRUE(slots.retire(other));
    }
    EXPECT_EQ(others.count(face), 0u);
    EXPECT_EQ(Faced::tokenOf(*object), 0u);
}

} // namespace
