#include "foundation/component/FactoryRegistry.h"

#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"
#include "qxsdk/component/Component.h"
#include "qxsdk/infra/Error.h"

namespace Korva::Component {

namespace {

void setErrorTexts()
{
    constexpr std::pair<ComponentError, const char*> texts[] = {
        {errorInterfaceNotFound, "Component error: interface not found!"},
        {errorClassNotFound, "Component error: class not found!"},
        {errorClientNotFound, "Component error: client not found!"},
        {errorClientNotExist, "Component error: client not exist!"},
        {errorNotLoginYet, "Component error: not login yet!"},
        {errorTryingLogin, "Component error: tring login!"},
        {errorUserNameNotValid, "Component error: user's name not valid!"},
        {errorPasswordNotValid, "Component error: password not valid!"},
        {errorPeerBlocked, "Component error: peer has been blocked!"},
        {errorPeerInBlacklist, "Component error: peer in blacklist!"},
        {errorUserNameUsed, "Component error: user's name has been used!"},
        {errorTooManyConnections, "Component error: too many connections!"},
        {errorNoAuthority, "Component error: no authority!"},
        {errorCreateObjectFailed, "Component error: creating object failed!"},
        {errorGetInstanceFailed, "Component error: getting instance failed!"},
        {errorLoginChallenge, "Component error: login challenge!"},
    };
    for (const auto& [code, text] : texts)
        Infra::setErrMsg(code, text);
}

} // namespace

namespace Detail {

FactoryRegistry& FactoryRegistry::instance()
{
    static NeverDestroyed<FactoryRegistry> registry;
    return *registry;
}

void FactoryRegistry::store(std::string_view interfaceId, std::string_view classId, IFactoryUnknown* factory)
{
    const std::lock_guard lock(m_mutex);
    m_factories[std::string(interfaceId)][std::string(classId)] = factory;
}

std::optional<IFactoryUnknown*> FactoryRegistry::find(std::string_view interfaceId, std::string_view classId)
{
    const std::lock_guard lock(m_mutex);
    const auto classes = m_factories.find(interfaceId);
    if (classes == m_factories.end()) {
        Infra::setLastError(errorInterfaceNotFound);
        return std::nullopt;
    }
    const auto entry = classes->second.find(classId);
    if (entry == classes->second.end()) {
        Infra::setLastError(errorClassNotFound);
        return std::nullopt;
    }
    return entry->second;
}

Infra::TVector<Infra::CString> FactoryRegistry::classIds(std::string_view interfaceId)
{
    Infra::TVector<Infra::CString> ids;
    const std::lock_guard lock(m_mutex);
    if (const auto classes = m_factories.find(interfaceId); classes != m_factories.end()) {
        for (const auto& entry : classes->second)
            ids.push_back(entry.first);
    }
    return ids;
}

} // namespace Detail

IFactoryUnknown::~IFactoryUnknown() = default;

bool IFactoryUnknown::registerFactory(const char* interfaceId)
{
    static std::once_flag textsAreSet;
    std::call_once(textsAreSet, setErrorTexts);
    Detail::FactoryRegistry::instance().store(textOf(interfaceId), textOf(getClassID()), this);
    return true;
}

bool IFactoryUnknown::unregisterFactory(const char* interfaceId)
{
    Detail::FactoryRegistry::instance().store(textOf(interfaceId), textOf(getClassID()), nullptr);
    return true;
}

ClassIDList::ClassIDList(const char* interfaceId)
    : m_classIds(std::make_unique<Infra::TVector<Infra::CString>>(
          Detail::FactoryRegistry::instance().classIds(textOf(interfaceId))))
{}

ClassIDList::~ClassIDList() = default;

uint64_t ClassIDList::count() const
{
    return m_classIds->size();
}

Infra::CString ClassIDList::operator[](int index) const
{
    return (*m_classIds)[static_cast<size_t>(index)];
}

} // namespace Korva::Component
