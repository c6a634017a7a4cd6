#include "foundation/component/ClientFactoryWrap.h"

#include "foundation/component/ClientInstanceList.h"
#include "foundation/component/ClientRecord.h"
#include "foundation/infra/Print.h"
#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"

#include <map>

namespace Korva::Component {

namespace {

struct Wrappers {
    std::mutex cacheMutex;
    std::map<IClient::IFactory*, IClientFactoryWrap> byFactory;
    /// Held while a client is made, and taken before the lock of the list. A factory may ask for other clients.
    std::recursive_mutex creationMutex;
};

Wrappers& wrappers()
{
    static NeverDestroyed<Wrappers> instance;
    return *instance;
}

/// Local clients are never shared.
IClient* acquireShared(std::string_view classId, const Infra::CString& serverUri)
{
    if (classId == ClassID::local.name)
        return nullptr;
    return CClientInstanceList::instance().acquireByServer(classId, serverUri, CClientInstanceList::LoggedOut::Skip);
}

} // namespace

IClientFactoryWrap* IClientFactoryWrap::of(IFactoryUnknown* factory)
{
    auto* clientFactory = dynamic_cast<IClient::IFactory*>(factory);
    if (!clientFactory)
        return nullptr;
    const std::lock_guard lock(wrappers().cacheMutex);
    return &wrappers().byFactory.try_emplace(clientFactory, *clientFactory).first->second;
}

IClient* IClientFactoryWrap::obtain(const Infra::CString& serverUri, bool withExtraReference)
{
    const std::lock_guard lock(wrappers().creationMutex);
    const std::string_view classId = textOf(getClassID());
    if (IClient* shared = acquireShared(classId, serverUri))
        return shared;

    IClient* client = m_factory.create(serverUri);
    if (!client)
        return nullptr;
    Detail::ClientRecord& record = Detail::ClientRecord::of(*client);
    record.classId = classId;
    record.serverUri = serverUri;
    record.lastActionTime = Infra::CTime::getCurrentMilliSecond();
    record.hasExtraReference = withExtraReference;
    if (withExtraReference)
        client->addRef();

    if (const TComPtr<IClient> twin{acquireShared(classId, serverUri)})
        QX_PRINT(Error, "remote client %shas been in CClientInstanceList", withExtraReference ? "" : "instance ");
    CClientInstanceList::instance().append(*client);
    Detail::CComponentHelper::setAsCurrentUser(client);
    return client;
}

} // namespace Korva::Component
