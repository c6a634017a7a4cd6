#pragma once

#include "qxsdk/component/Client.h"
#include "qxsdk/infra/Timer.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace Korva::Component {

/// The live clients. It holds no references: a client leaves it in its last release. Clients are disconnected and
/// destroyed without its lock.
class CClientInstanceList {
public:
    static CClientInstanceList& instance();

    /// The first one starts the idle check.
    void append(IClient& client);

    enum class LoggedOut { Include, Skip };

    /// Adds a reference to the first client of that server whose class id begins with clientClassOf(classId).
    IClient* acquireByServer(std::string_view classId, const Infra::CString& serverUri, LoggedOut loggedOut);
    IClient* acquireByUser(std::string_view classId, int userId);
    /// Adds no reference.
    IClient* findByUser(std::string_view classId, int userId);

    /// Both give up a reference and return the new count. At 0, release also disconnects and destroys the client.
    int drop(IClient& client);
    int release(IClient& client);

    /// Releases the clients that never logged in, that nobody holds, and that were last tried too long before `now`.
    void removeIdle(uint64_t now);

private:
    std::recursive_mutex m_mutex;
    std::vector<IClient*> m_clients;
    Infra::CTimer m_idleCheck{"ClientCheck"};
};

/// The components "Name" and "Name.Anything" are both reached through clients of the class "Name".
inline std::string_view clientClassOf(std::string_view classId)
{
    return classId.substr(0, classId.find('.'));
}

} // namespace Korva::Component
