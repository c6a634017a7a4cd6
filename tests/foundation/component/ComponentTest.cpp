#include "qxsdk/component/Component.h"

#include "qxsdk/component/ObjectTable.h"
#include "qxsdk/infra/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Korva;
using namespace Korva::Component;
using Detail::CComponentHelper;
using Detail::CObjectTable;

namespace {

// Counts both instantiations of Thing, and is atomic because the last test creates and destroys
// objects on four threads. Tests expect it to return to 0, so an object leaked by one would upset
// later ones in the same process.
std::atomic<int> liveObjects;

template <bool Shared>
class Thing : public IUnknown {
public:
    static const char* iid() { return Shared ? "SharedThing" : "Thing"; }
    static constexpr bool sharesInstances = Shared;

    class IFactory : public IFactoryUnknown {
    public:
        virtual Thing* create(int key) = 0;
    };

    explicit Thing(int key) : m_key(key) { ++liveObjects; }
    ~Thing() override { --liveObjects; }
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return {"Thing", 1, 0, 0, "", ""}; }
    int key() const { return m_key; }

private:
    int m_key;
};

using NewThing = Thing<false>;
using SharedThing = Thing<true>;

/// Refuses a negative key.
template <class T>
struct Factory : T::IFactory {
    // The pointer is kept without a copy, so the id must outlive the factory; the tests pass
    // literals.
    explicit Factory(const char* id) : classId(id) { this->registerFactory(T::iid()); }
    ~Factory() override { this->unregisterFactory(T::iid()); }
    const char* getClassID() override { return classId; }

    T* create(int key) override
    {
        if (key < 0)
            return nullptr;
        // The negative key is refused before this point, so neither the table nor the heap sees
        // it.
        return T::sharesInstances ? table.template findOrCreate<T>(key) : new T(key);
    }

    const char* classId;
    CObjectTable table;
};

struct Client : IClient {
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"Client", 1, 0, 0, "", ""}; }
    bool logout() override { return true; }
    bool login() override { return true; }
    bool disconnect() override { return true; }
    // The assigned 42 also converts to true, so the call reports success.
    bool getUserID(int& userId) override { return (userId = 42); }
};

// Release returns what remains after undoing the addRef, which is the count before the call. The
// caller must hold a reference, or the release would bring the count to zero.
int countOf(IUnknown* object)
{
    object->addRef();
    return object->release();
}

} // namespace

TEST(Component, ANewObjectLivesAsLongAsItsHandles)
{
    const Factory<NewThing> factory("A");
    auto thing = getComponentInstance<NewThing>(5, ClassID("A"), "");
    ASSERT_TRUE(thing);
    EXPECT_EQ(thing->key(), 5);
    EXPECT_EQ(countOf(thing.get()), 1);

    TComPtr<IUnknown> base = thing;
    // Object 5 survives the reassignment because base still refers to it, so two objects live
    // until base moves to object 6 as well.
    thing = getComponentInstance<NewThing>(6, ClassID("A"), "");
    EXPECT_EQ(liveObjects, 2);
    base = thing;
    EXPECT_EQ(liveObjects, 1);
    thing.reset();
    base = nullptr;
    EXPECT_EQ(liveObjects, 0);
}

TEST(Component, AFailedLookupSaysWhy)
{
    const Factory<NewThing> factory("A");
    const Factory<SharedThing> sharedFactory("A");
    // The temporary registers and unregisters within this statement. Its class id stays known but
    // has no factory, so the lookup below gives null with error 0, unlike "Z", which was not
    // registered and gives 0x10030001.
    Factory<NewThing>("Gone");
    // A result that is not null yields -1, which matches no expected code. The reset to 0 keeps
    // one lookup's error from passing for that of the next.
    const auto errorOf = [](const auto& result) {
        const int error = result ? -1 : Infra::getLastError();
        Infra::setLastError(0);
        return error;
    };
    IClient* client = nullptr;

    EXPECT_EQ(errorOf(CComponentHelper::getComponentFactory("Other", "A", "", client)), 0x10030000);
    EXPECT_EQ(errorOf(getComponentInstance<NewThing>(1, ClassID("Z"), "")), 0x10030001);
    EXPECT_EQ(errorOf(getComponentInstance<NewThing>(1, ClassID("A"), "server")), 0x10030002);
    // Both factories return null for key -1; the code differs with sharesInstances, 0x1003000D for
    // a new object and 0x1003000E for a shared one.
    EXPECT_EQ(errorOf(getComponentInstance<NewThing>(-1, ClassID("A"), "")), 0x1003000D);
    EXPECT_EQ(errorOf(getComponentInstance<SharedThing>(-1, ClassID("A"), "")), 0x1003000E);
    EXPECT_EQ(errorOf(getComponentInstance<NewThing>(1, ClassID("Gone"), "")), 0);
    EXPECT_EQ(errorOf(CComponentHelper::getComponentFactory("Thing", "A", 7, client)), 0);
    EXPECT_STREQ(Infra::getErrMsg(0x1003000F), "Component error: login challenge!");
}

TEST(Component, TheLastRegistrationWinsAndClassIdsAreListedForGood)
{
    Factory<NewThing> first("b");
    Factory<NewThing> second("b");
    Factory<NewThing> other("ab");
    IClient* client = nullptr;
    EXPECT_EQ(CComponentHelper::getComponentFactory("Thing", "b", -1, client), &second);

    first.registerFactory("Listed");
    other.registerFactory("Listed");
    // Unregistering leaves the class ids listed, and the list is sorted: "ab" comes before "b"
    // although "b" was registered first.
    first.unregisterFactory("Listed");
    other.unregisterFactory("Listed");
    const ClassIDList list("Listed");
    ASSERT_EQ(list.count(), 2U);
    EXPECT_EQ(list[0].str() + " " + list[1].str(), "ab b");
    EXPECT_EQ(ClassIDList("Other").count(), 0U);
}

TEST(Component, AHandleCarriesItsClient)
{
    Client client;
    // This reference keeps the count above zero when the handles go; with it and the two handles
    // the count is 3.
    client.addRef();
    {
        const TComPtr<NewThing> thing(new NewThing(1), &client);
        const TComPtr<NewThing> copy = thing;
        EXPECT_EQ(countOf(&client), 3);
        // A new thread starts with user 0. Reaching the object through the handle's arrow makes
        // the client's user 42 current on that thread.
        std::thread([&] {
            EXPECT_EQ(IClient::getCurrentUserID(), 0);
            copy->key();
            EXPECT_EQ(IClient::getCurrentUserID(), 42);
        }).join();
    }
    EXPECT_EQ(countOf(&client), 1);
}

TEST(ObjectTable, GivesOneObjectPerKeyWhichOutlivesItsHandlesAndTheTable)
{
    SharedThing* one = nullptr;
    SharedThing* two = nullptr;
    {
        Factory<SharedThing> factory("A");
        // The handle is a temporary, gone when the lambda returns, yet the raw pointer stays
        // valid: each call leaves one reference behind, so object 1 has one and object 2, obtained
        // twice, has two.
        const auto obtain = [](int key) { return getComponentInstance<SharedThing>(key, ClassID("A"), "").get(); };
        one = obtain(1);
        two = obtain(2);
        EXPECT_EQ(obtain(2), two);
        ASSERT_EQ(factory.table.count(), 2U);
        EXPECT_EQ(factory.table.get(0), one);

        // The last release also takes the object out of the table, and object 2 moves up to index
        // 0.
        EXPECT_EQ(one->release(), 0);
        ASSERT_EQ(factory.table.count(), 1U);
        EXPECT_EQ(factory.table.get(0), two);
    }
    // The factory and its table are gone here, so these releases must work without them.
    EXPECT_EQ(two->release(), 1);
    EXPECT_EQ(two->release(), 0);
    EXPECT_EQ(liveObjects, 0);
}

TEST(ObjectTable, NeverFindsAnObjectThatIsBeingDestroyed)
{
    CObjectTable table;
    {
        // The inner block joins the threads before the counts are read, while the table still
        // exists. All use key 1 and drop their handle each round, so a lookup can coincide with
        // the destruction of the same object.
        std::vector<std::jthread> threads;
        for (int count = 0; count < 4; ++count) {
            threads.emplace_back([&] {
                for (int round = 0; round < 5000; ++round)
                    ASSERT_EQ(TComPtr<SharedThing>(table.findOrCreate<SharedThing>(1))->key(), 1);
            });
        }
    }
    EXPECT_EQ(table.count(), 0U);
    EXPECT_EQ(liveObjects, 0);
}
