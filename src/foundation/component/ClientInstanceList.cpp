#include "foundation/component/ClientInstanceList.h"

#include "foundation/component/ClientRecord.h"
#include "foundation/component/CountBlock.h"
#include "foundation/utils/NeverDestroyed.h"

namespace Korva::Component {

namespace {

using Detail::ClientRecord;
using Detail::CountBlock;

constexpr unsigned int idleCheckPeriodMs = 60;
constexpr uint64_t idleLimitMs = 300000;

} // namespace

CClientInstanceList& CClientInstanceList::instance()
{
    static NeverDestroyed<CClientInstanceList> list;
    return *list;
}

void CClientInstanceList::append(IClient& client)
{
    const std::lock_guard lock(m_mutex);
    m_clients.push_back(&client);
    if (!m_idleCheck.isStarted())
        m_idleCheck.start([this](uint32_t) { removeIdle(Infra::CTime::getCurrentMilliSecond()); }, 0,
                          idleCheckPeriodMs);
}

IClient* CClientInstanceList::acquireByServer(std::string_view classId, const Infra::CString& serverUri,
                                              LoggedOut loggedOut)
{
    const std::lock_guard lock(m_mutex);
    for (IClient* client : m_clients) {
        const ClientRecord& record = ClientRecord::of(*client);
        if (loggedOut == LoggedOut::Skip && record.state == ClientRecord::State::LoggedOut)
            continue;
        if (record.classId.starts_with(clientClassOf(classId)) && record.serverUri == serverUri) {
            client->addRef();
            return client;
        }
    }
    return nullptr;
}

IClient* CClientInstanceList::acquireByUser(std::string_view classId, int userId)
{
    const std::lock_guard lock(m_mutex);
    IClient* client = findByUser(classId, userId);
    Detail::CComponentHelper::addRef(client);
    return client;
}

IClient* CClientInstanceList::findByUser(std::string_view classId, int userId)
{
    const std::lock_guard lock(m_mutex);
    for (IClient* client : m_clients) {
        if (ClientRecord::of(*client).classId != classId)
            continue;
        int clientsUser = -1;
        client->getUserID(clientsUser);
        if (clientsUser == userId)
            return client;
    }
    return nullptr;
}

int CClientInstanceList::drop(IClient& client)
{
    // One lock over both steps, so that a search never finds a client whose count has reached 0.
    const std::lock_guard lock(m_mutex);
    const int remaining = CountBlock::drop(client);
    if (remaining == 0)
        std::erase(m_clients, &client);
    return remaining;
}

int CClientInstanceList::release(IClient& client)
{
    const int remaining = drop(client);
    if (remaining == 0) {
        client.disconnect();
        client.destroy();
    }
    return remaining;
}

void CClientInstanceList::removeIdle(uint64_t now)
{
    // Declared before the lock, so that the references go after it.
    std::vector<TComPtr<IClient>> idle;
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_clients, [&](IClient* client) {
        ClientRecord& record = ClientRecord::of(*client);
        const bool isIdle = record.state == ClientRecord::State::New && record.lastActionTime + idleLimitMs < now &&
                            CountBlock::of(*client).references < 2 && record.hasExtraReference.exchange(false);
        if (isIdle)
            idle.emplace_back(client);
        return isIdle;
    });
}

} // namespace Korva::Component
