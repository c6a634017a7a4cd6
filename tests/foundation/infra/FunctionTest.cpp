/*
 * Checks a callable wrapper over plain functions, member functions and lambdas: what it calls,
 * when two wrappers are equal, and how long it keeps a shared object. Members can be bound to a
 * raw or a shared pointer, and only the shared one keeps its object alive.
 */
#include "qxsdk/infra/Function.h"

#include <gtest/gtest.h>

using namespace Korva;
using Function = Infra::TFunction1<int, int>;

namespace {

int twice(int value)
{
    return 2 * value;
}

struct Padding {
    virtual ~Padding() = default;
    int padding = 0;
};

struct Adder {
    virtual ~Adder() = default;
    virtual int add(int value) { return value + base; }
    int subtract(int value) const noexcept { return value - base; }
    int base = 10;
};

// Padding comes first, so the Adder part lies at an offset and the pointer must be adjusted on
// binding. The virtual call then reaches the override: 1 + 10 + 100 = 111.
struct SecondBase : Padding, Adder {
    int add(int value) override { return value + base + 100; }
};

} // namespace

TEST(Function, CallsEveryKindAndEqualsOnlyItsLike)
{
    SecondBase object;
    Adder another;
    const auto shared = Memory::makeShared<Adder>();
    const std::pair<Function, int> cases[] = {
        {twice, 2},
        {{&Adder::add, &object}, 111},
        {{&Adder::subtract, &object}, -9},
        {{&Adder::add, &another}, 11},
        {{&Adder::add, shared}, 11},
        {{&Adder::add, shared.get()}, 11},
        {[&](int value) { return value + object.base; }, 11},
        {[](int value) { return -value; }, -1},
    };
    for (const auto& [function, result] : cases) {
        EXPECT_EQ(function(1), result);
        // A copy equals its own entry and no other, even where a shared and a raw pointer lead to
        // the same object.
        for (const auto& other : cases)
            EXPECT_EQ(Function(function) == other.first, &function == &other.first);
    }
    EXPECT_TRUE(cases[1].first == Function(&Adder::add, static_cast<Adder*>(&object)));
    EXPECT_TRUE(cases[4].first == Function(&Adder::add, shared));
}

TEST(Function, AnUnboundOneEqualsNothingAndThrows)
{
    const Function unbound[] = {
        {}, nullptr, {&Adder::add, static_cast<Adder*>(nullptr)}, {&Adder::add, Memory::TSharedPtr<Adder>()}};
    for (const Function& function : unbound) {
        EXPECT_FALSE(function);
        EXPECT_FALSE(function == Function(function));
        // A call without a target throws an int.
        EXPECT_THROW(function(1), int);
    }
}

TEST(Function, KeepsASharedObjectUntilItsLastCopyGoes)
{
    auto shared = Memory::makeShared<Adder>();
    const Memory::TWeakPtr<Adder> watch = shared;
    Function function(&Adder::add, shared);
    Function copy = function;

    shared.reset();
    // The remaining copy is now the sole owner.
    function = twice;
    EXPECT_EQ(copy(1), 11);
    copy = {};
    EXPECT_TRUE(watch.expired());
}
