#include "foundation/component/ClientFactoryWrap.h"
#include "foundation/component/ClientInstanceList.h"
#include "foundation/component/ClientLogin.h"
#include "foundation/component/ClientRecord.h"
#include "foundation/component/CountBlock.h"
#include "foundation/component/FactoryRegistry.h"
#include "foundation/utils/Text.h"
#include "qxsdk/component/ComPtr.h"
#include "qxsdk/infra/Error.h"

namespace Korva::Component {

namespace {

constexpr int noUser = -1;

thread_local int currentUser = 0;

/// Client factories are themselves always local.
bool isClientFactoryRequest(const char* interfaceId)
{
    return textOf(interfaceId) == IClient::iid();
}

/// The part of a lookup that follows the choice of the client, which is null for a local component.
IFactoryUnknown* findFactory(const char* interfaceId, const ClassID& classId, const TComPtr<IClient>& chosen,
                             IClient*& client)
{
    const auto factory = Detail::FactoryRegistry::instance().find(textOf(interfaceId), textOf(classId.name));
    if (!factory)
        return nullptr;
    if (isClientFactoryRequest(interfaceId))
        return IClientFactoryWrap::of(*factory);

    if (chosen) {
        client = chosen.get();
        Detail::CComponentHelper::setAsCurrentUser(client);
        // The first user takes over the reference that has kept the client waiting for one.
        if (!Detail::ClientRecord::of(*client).hasExtraReference.exchange(false))
            client->addRef();
    }
    return *factory;
}

} // namespace

int IClient::getCurrentUserID()
{
    return currentUser;
}

namespace Detail {

int CComponentHelper::addRef(IUnknown* object)
{
    return object ? object->addRef() : 0;
}

int CComponentHelper::release(IUnknown* object)
{
    if (!object)
        return 0;
    // Every frame releases a few references, so the kind is read from the count block rather than cast for.
    if (IClient* client = CountBlock::of(*object).client)
        return CClientInstanceList::instance().release(*client);
    return object->release();
}

IUnknown* CComponentHelper::makeComponentObject(IUnknown* object)
{
    if (object)
        CountBlock::of(*object).made = true;
    else
        Infra::setLastError(errorCreateObjectFailed);
    return object;
}

IUnknown* CComponentHelper::makeComponentInstance(IUnknown* object)
{
    if (object)
        CountBlock::of(*object).handOut();
    else
        Infra::setLastError(errorGetInstanceFailed);
    return object;
}

IFactoryUnknown* CComponentHelper::getComponentFactory(const char* interfaceId, const ClassID& classId,
                                                       const Infra::CString& serverUri, IClient*& client)
{
    client = nullptr;
    if (serverUri.empty() || isClientFactoryRequest(interfaceId))
        return findFactory(interfaceId, classId, nullptr, client);
    const TComPtr<IClient> chosen = logInClient(interfaceId, textOf(classId.name), serverUri);
    return chosen ? findFactory(interfaceId, classId, chosen, client) : nullptr;
}

IFactoryUnknown* CComponentHelper::getComponentFactory(const char* interfaceId, const ClassID& classId, int userId,
                                                       IClient*& client)
{
    client = nullptr;
    if (userId == noUser || isClientFactoryRequest(interfaceId))
        return findFactory(interfaceId, classId, nullptr, client);
    const TComPtr<IClient> chosen(CClientInstanceList::instance().acquireByUser(textOf(classId.name), userId));
    return chosen ? findFactory(interfaceId, classId, chosen, client) : nullptr;
}

bool CComponentHelper::setAsCurrentUser(IClient* client)
{
    if (!client)
        return false;
    int userId = noUser;
    client->getUserID(userId);
    currentUser = userId;
    return true;
}

} // namespace Detail

} // namespace Korva::Component
