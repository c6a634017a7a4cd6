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
    return textOf(interfaceId) == "Client";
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
    return object ? object->release() : 0;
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
    if (!serverUri.empty() && !isClientFactoryRequest(interfaceId)) {
        // The library makes no clients, so no server can be reached.
        Infra::setLastError(errorClientNotFound);
        return nullptr;
    }
    return FactoryRegistry::instance().find(textOf(interfaceId), textOf(classId.name));
}

IFactoryUnknown* CComponentHelper::getComponentFactory(const char* interfaceId, const ClassID& classId, int userId,
                                                       IClient*& client)
{
    client = nullptr;
    if (userId != noUser && !isClientFactoryRequest(interfaceId))
        return nullptr;
    return FactoryRegistry::instance().find(textOf(interfaceId), textOf(classId.name));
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
