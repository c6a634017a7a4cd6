#include "qxsdk/component/Client.h"

#include "foundation/component/ClientInstanceList.h"
#include "foundation/component/ClientRecord.h"
#include "foundation/component/CountBlock.h"
#include "foundation/utils/Text.h"
#include "qxsdk/infra/Error.h"

namespace Korva::Component {

namespace {

bool notSupported()
{
    Infra::setLastError(errorNotSupported);
    return false;
}

} // namespace

IClient* IClient::IFactory::instance(int userId)
{
    return CClientInstanceList::instance().findByUser(textOf(getClassID()), userId);
}

IClient::IClient() : m_record(std::make_unique<Detail::ClientRecord>())
{
    Detail::CountBlock::of(*this).client = this;
}

IClient::~IClient() = default;

int IClient::release()
{
    const int remaining = CClientInstanceList::instance().drop(*this);
    if (remaining == 0)
        destroy();
    return remaining;
}

bool IClient::getCurrentTime(Infra::CTime&)
{
    return notSupported();
}

bool IClient::setCurrentTime(const Infra::CTime&, int)
{
    return notSupported();
}

bool IClient::loginAgain(const Infra::CString&)
{
    return notSupported();
}

bool IClient::checkAuthorityString(const char*)
{
    return notSupported();
}

bool IClient::loginFirst()
{
    return notSupported();
}

bool IClient::getChallenge(ServerChallenge&)
{
    return notSupported();
}

bool IClient::attachStatusProc(StatusProc procedure)
{
    return m_record->statusProcs.attach(procedure) > 0;
}

bool IClient::detachStatusProc(StatusProc procedure)
{
    return m_record->statusProcs.detach(procedure) >= 0;
}

bool IClient::abort(int reason)
{
    // Held to the end, because a status procedure may drop the last handle but this one.
    addRef();
    const TComPtr<IClient> self(this);
    m_record->statusProcs.emit(getCustomData(), m_record->classId.c_str(), self, statusAborted, reason);
    return disconnect();
}

void* IClient::getCustomData()
{
    return m_record->customData;
}

void IClient::setCustomData(void* data)
{
    m_record->customData = data;
}

bool IClient::getLoginTime(Infra::CTime& time)
{
    const std::lock_guard lock(m_record->loginTimeMutex);
    time = m_record->loginTime;
    return true;
}

bool IClient::getServerURI(Infra::CString& serverUri)
{
    serverUri = m_record->serverUri;
    return true;
}

bool IClient::saveUserName(const char*)
{
    return false;
}

} // namespace Korva::Component
