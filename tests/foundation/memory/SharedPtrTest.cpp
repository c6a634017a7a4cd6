/*
 * Checks ownership by counting: the deleters add one to the int they are handed, so a release can
 * be read from the object afterwards. Such ints outlive their pointers, because nothing frees
 * them. The last test lets two threads lock weak pointers while a third drops the owners.
 */
#include "qxsdk/memory/SharedPtr.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace Korva::Memory;

static_assert(sizeof(TSharedPtr<int>) == 2 * sizeof(void*) && sizeof(TWeakPtr<int>) == 2 * sizeof(void*));

namespace {

struct Node : TEnableSharedFromThis<Node> {
    virtual ~Node() = default;
    TSharedPtr<Node> next;
    int value = 0;
};

struct Tag {
    virtual ~Tag() = default;
};

// Tag comes first, so the Node part lies at another address than the Tag part and casts have to
// move the pointer.
struct TaggedNode : Tag, Node {};

} // namespace

TEST(SharedPtr, TheLastUseCallsTheDeleterAndWeakReferencesSeeIt)
{
    int object = 0;
    TSharedPtr<int> first(&object, [](int* released) { ++*released; });
    const TWeakPtr<int> weak = first;
    // The deleter still needs an int* when this untyped pointer turns out to be the last owner.
    TSharedPtr<const void> second = weak.lock();
    TSharedPtr<int> third = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(third.use_count(), 2);

    third = nullptr;
    EXPECT_EQ(object, 0);
    second.reset();
    EXPECT_EQ(object, 1);
    EXPECT_FALSE(weak.lock());
    EXPECT_EQ(TSharedPtr<int>(static_cast<int*>(nullptr)).use_count(), 1);
}

TEST(SharedPtr, MayBeAssignedFromWhatItOwns)
{
    auto head = makeShared<Node>();
    head->next.reset(new Node);
    head->next->value = 2;
    const TSharedPtr<Node>& self = head;
    head = self;
    // The source lives inside the node that this assignment releases, so the new reference must be
    // taken before the old one goes.
    head = head->next;
    EXPECT_EQ(head->value, 2);
    EXPECT_EQ(head.use_count(), 1);
}

TEST(SharedPtr, CastsAndSelfReferencesShareTheFirstOwner)
{
    const TSharedPtr<Tag> tag(new TaggedNode);
    const auto node = dynamicPointerCast<Node>(tag);
    ASSERT_TRUE(node);
    EXPECT_TRUE(staticPointerCast<TaggedNode>(node) == tag);
    EXPECT_FALSE(dynamicPointerCast<Tag>(makeShared<Node>()));

    const TSharedPtr<Node> secondOwner(node.get(), [](Node*) {});
    // The three are tag, node and the temporary; had secondOwner taken over the node's
    // self-reference, the count would be 2.
    EXPECT_EQ(node->shared_from_this().use_count(), 3);
    EXPECT_FALSE(Node(*node).shared_from_this());
}

TEST(SharedPtr, LockingWhileTheLastUseGoesNeverRevivesTheObject)
{
    constexpr int rounds = 2000;
    std::vector<int> releases(rounds);
    std::vector<TSharedPtr<int>> owners;
    for (int& count : releases)
        owners.emplace_back(&count, [](int* released) { ++*released; });
    const std::vector<TWeakPtr<int>> watchers(owners.begin(), owners.end());

    std::barrier start(3);
    const auto watch = [&] {
        start.arrive_and_wait();
        for (const TWeakPtr<int>& watcher : watchers) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                const auto object = watcher.lock();
                if (!object)
                    break;
                // A live object still holds 0; a 1 would mean that a lock succeeded after the
                // release.
                ASSERT_EQ(*object, 0);
            }
        }
    };
    {
        const std::jthread first(watch);
        const std::jthread second(watch);
        start.arrive_and_wait();
        for (TSharedPtr<int>& owner : owners) {
            // Give the watchers a moment to get here, so that the release meets their locks.
            for (int look = 0; look < 1000 && owner.use_count() == 1; ++look) {
            }
            owner.reset();
        }
    }
    EXPECT_EQ(releases, std::vector<int>(rounds, 1));
}
