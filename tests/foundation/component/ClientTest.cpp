/*
 * Looks up service factories through clients that share one entry per server, and checks which
 * steps each lookup causes. The fixture is itself the factory of the clients, and every client
 * reports its steps back to it, so one journal shows creation, login, logout, disconnection and
 * destruction in order. A test names a step to be refused and then looks something up; reading the
 * journal also empties it. The client list and the factory registrations outlive a single test, so
 * each test has to let go of its clients and factories.
 */
#include "../PrintCapture.h"
#include "foundation/component/ClientInstanceList.h"
#include "qxsdk/component/Component.h"
#include "qxsdk/infra/Error.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Korva;
using namespace Korva::Component;
using Detail::CComponentHelper;

namespace {

/// Makes clients whose user id is the length of their URI, and keeps a journal of what is done to them.
class Clients : public testing::Test, public IClient::IFactory {
protected:
    struct Client : IClient {
        Client(Clients& owner, int id) : test(owner), user(id) {}

        // The step is noted before the delete, as the reference to the fixture goes with the
        // object.
        void destroy() override
        {
            test.note("destroy");
            delete this;
        }

        Infra::CVersion getVersion() override { return {"Client", 1, 0, 0, "", ""}; }
        bool logout() override { return test.note("logout"); }
        bool login() override { return test.note("login"); }
        bool disconnect() override { return test.note("disconnect"); }
        // Assigns and returns the ID in one go, so an ID of 0 would also report failure. The URI
        // "one" gives user 3.
        bool getUserID(int& userId) override { return (userId = user); }

        Clients& test;
        int user;
    };

    // The part before the dot is the class of the client that the service is reached through, here
    // "Remote".
    struct ServiceFactory : IFactoryUnknown {
        const char* getClassID() override { return "Remote.Service"; }
    };

    Clients()
    {
        registerFactory(iid());
        service.registerFactory("Service");
    }

    ~Clients() override
    {
        unregisterFactory(iid());
        service.unregisterFactory("Service");
    }

    const char* getClassID() override { return "Remote"; }

    // A refused creation gives null, and no client enters the list.
    IClient* create(const Infra::CString& uri) override
    {
        return note("create") ? new Client(*this, static_cast<int>(uri.size())) : nullptr;
    }

    /// False for the step that is to be refused.
    bool note(const std::string& step)
    {
        // The journal is shared by the threads of the last test, which create and release clients
        // at the same time.
        const std::lock_guard lock(mutex);
        journal += step + " ";
        return step != refused;
    }

    std::string steps() { return std::exchange(journal, {}); }

    // A string looks up by URI and a number by user ID. The returned pointer keeps the client
    // alive, so a caller that drops it lets the client go at the end of that statement.
    TComPtr<IClient> lookUp(auto uriOrUser, const char* classId = "Remote.Service")
    {
        IClient* client = nullptr;
        IFactoryUnknown* factory = CComponentHelper::getComponentFactory("Service", classId, uriOrUser, client);
        // Factory and client come together or not at all.
        EXPECT_EQ(factory, client ? &service : nullptr);
        return TComPtr<IClient>(client);
    }

    // Runs the idle check as if that much time had passed, so no test has to wait.
    static void checkIdleAfter(uint64_t milliseconds)
    {
        CClientInstanceList::instance().removeIdle(Infra::CTime::getCurrentMilliSecond() + milliseconds);
    }

    ServiceFactory service;
    std::mutex mutex;
    std::string journal;
    std::string refused;
    PrintCapture log{Infra::logLevelDebug};
};

} // namespace

TEST_F(Clients, LookupsShareOneClientPerServerUntilTheLastHandleGoes)
{
    TComPtr<IClient> first = lookUp("one");
    EXPECT_EQ(steps(), "create login ");
    EXPECT_EQ(IClient::getCurrentUserID(), 3);
    EXPECT_EQ(lookUp("one"), first);
    EXPECT_EQ(steps(), "logout login ");
    // A client that refuses to log out is still handed out, and is not logged in again.
    refused = "logout";
    EXPECT_EQ(lookUp("one"), first);
    EXPECT_EQ(steps(), "logout ");

    // The only handle to this second client is the temporary one, so it is disconnected and
    // destroyed at once. User 5, the length of "other", is therefore unknown below.
    EXPECT_NE(lookUp("other"), first);
    EXPECT_EQ(steps(), "create login disconnect destroy ");
    EXPECT_EQ(lookUp(5), nullptr);
    EXPECT_EQ(instance(3), first.get());
    EXPECT_EQ(getComponentInstance<IClient>("one", "Remote", ""), first);

    first.reset();
    EXPECT_EQ(steps(), "disconnect destroy ");
    EXPECT_EQ(instance(3), nullptr);
}

TEST_F(Clients, ALookupByUserNeedsTheExactClassAndLogsNobodyIn)
{
    struct : IFactoryUnknown {
        const char* getClassID() override { return "Remote"; }
    } plain;
    plain.registerFactory("Service");
    const TComPtr<IClient> held = lookUp("one");
    // User 3 is there, but by user the client's class must be "Remote.Service" itself. By URI, the
    // leading "Remote" was enough.
    EXPECT_EQ(lookUp(3), nullptr);

    IClient* client = nullptr;
    EXPECT_EQ(CComponentHelper::getComponentFactory("Service", "Remote", 3, client), &plain);
    EXPECT_EQ(TComPtr<IClient>(client), held);
    EXPECT_EQ(steps(), "create login ");
    // The factory is a local object, so its registration must end before it does.
    plain.unregisterFactory("Service");
}

TEST_F(Clients, AFailedLookupSaysWhy)
{
    // The four failures in turn: no factory for the client's class, a client but no such service,
    // a client that cannot be created, and one that cannot log in again.
    EXPECT_FALSE(lookUp("one", "Elsewhere.Service"));
    EXPECT_EQ(Infra::getLastError(), errorClientNotFound);
    const TComPtr<IClient> held = lookUp("held");
    EXPECT_FALSE(lookUp("held", "Remote.Unknown"));
    EXPECT_EQ(Infra::getLastError(), errorClassNotFound);
    refused = "create";
    EXPECT_FALSE(lookUp("one"));
    EXPECT_EQ(Infra::getLastError(), errorClientNotExist);
    refused = "login";
    EXPECT_FALSE(lookUp("held"));
    EXPECT_NE(log.take().find("iid=Service could not been got because re-login failed."), std::string::npos);
}

TEST_F(Clients, OneThatNeverLoggedInIsKeptForFiveMinutes)
{
    refused = "login";
    const TComPtr<IClient> created = getComponentInstance<IClient>("created", "Remote", "");
    // The second "a" finds the client of the first and only tries the login again, hence three
    // logins but two creations.
    for (const char* uri : {"a", "bb", "a"})
        EXPECT_FALSE(lookUp(uri));
    checkIdleAfter(200000);
    EXPECT_EQ(steps(), "create create login create login login ");
    // One millisecond past 300,000, which is five minutes. The clients of "a" and "bb" go;
    // "created" never logged in either, but a handle still holds it.
    checkIdleAfter(300001);
    EXPECT_EQ(steps(), "disconnect destroy disconnect destroy ");
    EXPECT_EQ(instance(7), created.get());
}

TEST_F(Clients, AbortTellsTheStatusProceduresBeforeItDisconnects)
{
    const TComPtr<IClient> client = lookUp("one");
    const auto newProcedure = [&] {
        return IClient::StatusProc([&](void* data, ClassID id, TComPtr<IClient> who, IClient::Status status, int why) {
            EXPECT_TRUE(data == this && who == client);
            // Gives "Remote29": the class name, status 2 and the reason 9 that was passed to
            // abort().
            note(id.name + std::to_string(status) + std::to_string(why));
        });
    };
    const IClient::StatusProc procedure = newProcedure();
    client->setCustomData(this);
    EXPECT_TRUE(client->attachStatusProc(procedure));
    EXPECT_FALSE(client->attachStatusProc(procedure));
    refused = "disconnect";
    EXPECT_FALSE(client->abort(9));
    EXPECT_EQ(steps(), "create login Remote29 disconnect ");

    // One procedure is attached already, so i counts the total: the eighth is accepted and the
    // ninth refused.
    for (int i = 2; i <= 9; ++i)
        EXPECT_EQ(client->attachStatusProc(newProcedure()), i <= 8);
    EXPECT_TRUE(client->detachStatusProc(procedure));
    EXPECT_FALSE(client->detachStatusProc(procedure));
}

TEST_F(Clients, ALookupNeverGetsAClientThatIsBeingReleased)
{
    // Each lookup drops its client at once, so the last handle keeps going away just as another
    // thread asks for the same URI.
    const auto churn = [&] {
        for (int i = 0; i < 500; ++i)
            EXPECT_TRUE(lookUp("one"));
    };
    {
        // The threads are joined at the end of this block, so the check below sees the list after
        // all 1500 lookups.
        const std::jthread threads[] = {std::jthread(churn), std::jthread(churn), std::jthread(churn)};
    }
    EXPECT_EQ(instance(3), nullptr);
}
