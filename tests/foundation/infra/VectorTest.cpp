/*
 * Checks how TVector grows and how often it destroys its elements. Strings reveal a move that
 * merely copies bytes, and the use counts of shared pointers reveal an element that is destroyed
 * twice or not at all.
 */
#include "qxsdk/infra/Vector.h"

#include <gtest/gtest.h>

#include <string>

using Korva::Infra::TVector;

static_assert(sizeof(TVector<int>) == 3 * sizeof(void*));

TEST(Vector, DoublesAndMayAppendItsOwnElement)
{
    // A short std::string points into itself, so it shows a relocation by bytes.
    TVector<std::string> names;
    names.push_back("short");
    std::vector<size_t> capacities{names.capacity()};
    for (int count = 0; count < 4; ++count) {
        // The argument lies in the storage that growing replaces, so it must be copied before the
        // old storage is released.
        names.push_back(names[0]);
        capacities.push_back(names.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "short"), 5);
    // A copy takes over the capacity of 8, not just room for the five elements.
    EXPECT_EQ(TVector<std::string>(names).capacity(), 8U);
}

TEST(Vector, DestroysEachElementOnce)
{
    const auto first = std::make_shared<int>(1);
    const auto second = std::make_shared<int>(2);
    {
        TVector<std::shared_ptr<int>> list{first, second, second};
        TVector<std::shared_ptr<int>> copy{first};
        copy = list;

        EXPECT_EQ(*list.erase(list.begin()), second);
        EXPECT_EQ(list.size(), 2U);
        // Left are first itself and the element in copy. The assignment released the pointer copy
        // held before, and erase the one in list.
        EXPECT_EQ(first.use_count(), 2);

        copy.clear();
        EXPECT_EQ(copy.capacity(), 3U);
        // Clearing released two of five owners: second itself and the two in list remain, while
        // the storage for three stays.
        EXPECT_EQ(second.use_count(), 3);
    }
    // One owner each again; an element destroyed twice would lower the sum, one forgotten would
    // raise it.
    EXPECT_EQ(first.use_count() + second.use_count(), 2);
}
