#pragma once

#include "qxsdk/component/Unknown.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Time.h"

namespace Korva::Component {

template <class T>
class TComPtr;

namespace Detail {
struct ClientRecord;
}

/// What a server asks of a user who logs in. The library never reads it.
struct ServerChallenge {
    char realm[128] = {};
    char random[128] = {};
    char encryption[32] = {};
};

/// A user logged in at a server through which components are reached. Local components have no client. The
/// application supplies the concrete clients, by registering an IFactory under iid(); lookups that name the same
/// server then share one. A client that never logged in and that nobody holds is dropped after five minutes, on a
/// timer's thread.
class QX_API IClient : public IUnknown {
public:
    enum Status : int { statusAborted = 2 };

    /// Gets the custom data, the client's class id, the client (see ComPtr.h), the status and its reason.
    using StatusProc = Infra::TFunction5<void, void*, ClassID, TComPtr<IClient>, Status, int>;

    class QX_API IFactory : public IFactoryUnknown {
    public:
        static const char* iid() { return IClient::iid(); }

        /// A new client that has not logged in yet, or null.
        virtual IClient* create(const Infra::CString& serverUri) = 0;

        /// The live client of this class id and user, or null. Adds no reference.
        IClient* instance(int userId);
    };

    static const char* iid() { return "Client"; }

    IClient();
    ~IClient() override;

    /// Unlike a TComPtr's release, it does not disconnect before it destroys.
    int release() override;

    virtual bool logout() = 0;
    virtual bool login() = 0;
    /// Called by abort, and when the last handle goes.
    virtual bool disconnect() = 0;
    /// May be called under the lock of the list of clients, so it must not wait for another thread.
    virtual bool getUserID(int& userId) = 0;

    /// Unless a client overrides them, these fail with errorNotSupported.
    virtual bool getCurrentTime(Infra::CTime& time);
    virtual bool setCurrentTime(const Infra::CTime& time, int toleranceSeconds);
    virtual bool loginAgain(const Infra::CString& text);
    virtual bool checkAuthorityString(const char* authority);
    virtual bool loginFirst();
    virtual bool getChallenge(ServerChallenge& challenge);

    /// False if the procedure is empty or attached already, or eight are.
    virtual bool attachStatusProc(StatusProc procedure);
    /// False if it is not attached. Does not wait for a call that is running.
    virtual bool detachStatusProc(StatusProc procedure);

    /// Calls the status procedures with statusAborted, on this thread; then disconnects, and returns that result.
    bool abort(int reason);

    void* getCustomData();
    void setCustomData(void* data);
    /// Both are always true.
    bool getLoginTime(Infra::CTime& time);
    bool getServerURI(Infra::CString& serverUri);
    /// Has no effect, and is false.
    bool saveUserName(const char* name);

    /// The user of the client that the calling thread last acted for; 0 if there was none.
    static int getCurrentUserID();

private:
    friend struct Detail::ClientRecord;
    const std::unique_ptr<Detail::ClientRecord> m_record;
};

} // namespace Korva::Component
