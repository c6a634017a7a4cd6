/*
 * Checks the order by level, the capacity, the ways a wait ends, and delivery between threads. A
 * pop takes the oldest element of the highest level that has one. A wait ends with an element, a
 * time limit or a stop, which lasts until waiting is resumed.
 */
#include "foundation/utils/MsgQue.h"

#include <gtest/gtest.h>

#include <thread>

using Korva::Utils::TMsgQue;
using namespace std::chrono_literals;

namespace {

std::string drain(TMsgQue<std::string>& queue)
{
    std::string all;
    for (std::string element; queue.pop(element, false);)
        all += element;
    return all;
}

} // namespace

TEST(MsgQue, HigherLevelsComeFirstAndEachKeepsItsOrder)
{
    TMsgQue<std::string> queue(8, 3);
    for (const auto& [text, level] : {std::pair{"e", 0}, {"a", 2}, {"c", 1}, {"f", 0}, {"b", 2}, {"d", 1}})
        EXPECT_TRUE(queue.push(text, level));
    EXPECT_FALSE(queue.push("x", -1) || queue.push("x", 3));

    std::string peeked;
    // The last argument leaves the element in the queue, so a appears twice in the result.
    EXPECT_TRUE(queue.pop(peeked, true, false));
    EXPECT_EQ(peeked + drain(queue), "aabcdef");
}

TEST(MsgQue, DropsWhatExceedsItsCapacity)
{
    TMsgQue<std::string> queue(2, 1);
    EXPECT_TRUE(queue.push("a") && queue.push("b"));
    EXPECT_FALSE(queue.push("x"));
    queue.setCapacity(1);
    // Lowering the capacity below the number queued keeps both elements.
    EXPECT_EQ(drain(queue), "ab");

    EXPECT_TRUE(queue.push("x"));
    queue.clear();
    EXPECT_TRUE(queue.push("c"));
    EXPECT_FALSE(queue.push("x"));
    EXPECT_EQ(drain(queue), "c");
}

TEST(MsgQue, WaitsEndByTimeOutOrOnRequest)
{
    TMsgQue<int> queue;
    int element = 0;
    std::jthread consumer([&] { EXPECT_FALSE(queue.pop(element, true)); });
    queue.stopWaiting();
    // The consumer must be done before waiting is resumed, or a pop that had not begun yet would
    // wait for ever.
    consumer.join();

    queue.resumeWaiting();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.popFor(element, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(MsgQue, LosesAndReordersNothingBetweenThreads)
{
    constexpr int producers = 3;
    constexpr int each = 3000;
    // There is room for all 9000 elements, because the producers do not look at whether a push was
    // refused.
    TMsgQue<std::pair<int, int>> queue(producers * each);
    std::vector<std::jthread> threads;
    for (int producer = 0; producer < producers; ++producer) {
        threads.emplace_back([&queue, producer] {
            for (int number = 0; number < each; ++number)
                queue.push({producer, number});
        });
    }

    int expected[producers] = {};
    for (int count = 0; count < producers * each; ++count) {
        std::pair<int, int> element;
        ASSERT_TRUE(queue.pop(element, true));
        ASSERT_EQ(element.second, expected[element.first]++);
    }
    EXPECT_EQ(queue.size(), 0U);
}
