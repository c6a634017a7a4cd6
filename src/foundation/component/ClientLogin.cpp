#include "foundation/component/ClientLogin.h"

#include "foundation/component/ClientFactoryWrap.h"
#include "foundation/component/ClientInstanceList.h"
#include "foundation/component/ClientRecord.h"
#include "foundation/component/FactoryRegistry.h"
#include "foundation/infra/Print.h"
#include "qxsdk/infra/Error.h"

namespace Korva::Component {

namespace {

using Detail::ClientRecord;
using State = ClientRecord::State;

bool logIn(IClient& client)
{
    ClientRecord& record = ClientRecord::of(client);
    record.lastActionTime = Infra::CTime::getCurrentMilliSecond();
    if (!client.login())
        return false;
    const std::lock_guard lock(record.loginTimeMutex);
    record.loginTime = Infra::CTime::getCurrentTime();
    record.state = State::LoggedIn;
    return true;
}

bool logOut(IClient& client)
{
    ClientRecord& record = ClientRecord::of(client);
    record.lastActionTime = Infra::CTime::getCurrentMilliSecond();
    if (!client.logout())
        return false;
    record.state = State::LoggedOut;
    return true;
}

IClient* createClient(std::string_view classId, const Infra::CString& serverUri)
{
    const auto factory = Detail::FactoryRegistry::instance().find(IClient::iid(), clientClassOf(classId));
    IClientFactoryWrap* wrapper = IClientFactoryWrap::of(factory.value_or(nullptr));
    IClient* client = wrapper ? wrapper->createAndMake(serverUri) : nullptr;
    if (!client)
        Infra::setLastError(wrapper ? errorClientNotExist : errorClientNotFound);
    return client;
}

} // namespace

TComPtr<IClient> logInClient(const char* interfaceId, std::string_view classId, const Infra::CString& serverUri)
{
    IClient* const found =
        CClientInstanceList::instance().acquireByServer(classId, serverUri, CClientInstanceList::LoggedOut::Include);
    IClient* const client = found ? found : createClient(classId, serverUri);
    if (!client) {
        QX_PRINT_STATIC(Error, "iid (%s) could not been got because clientInstance could not be created.\n",
                        interfaceId);
        return nullptr;
    }

    TComPtr<IClient> handle(client);
    const State state = ClientRecord::of(*client).state;
    // A client that refuses to log out is still logged in.
    if (found && state == State::LoggedIn && !logOut(*client))
        return handle;
    if (logIn(*client))
        return handle;

    handle.reset();
    if (found && state == State::New)
        QX_PRINT_STATIC(Debug, "iid=%s could not been got because login failed.\n", interfaceId);
    else if (found && state == State::LoggedIn)
        QX_PRINT_STATIC(Debug, "iid=%s could not been got because re-login failed.\n", interfaceId);
    else
        QX_PRINT_STATIC(Debug, "iid=%s could not been %s because log failed.\n", interfaceId,
                        found ? "got" : "generated");
    return nullptr;
}

} // namespace Korva::Component
