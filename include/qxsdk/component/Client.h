#pragma once

#include "qxsdk/component/Unknown.h"

namespace Korva::Component {

/// A user logged in at a server through which components are reached. Local components have no client.
class QX_API IClient : public IUnknown {
public:
    virtual bool logout() = 0;
    virtual bool login() = 0;
    virtual bool disconnect() = 0;
    virtual bool getUserID(int& userId) = 0;

    /// The user of the client that the calling thread last acted for; 0 if there was none.
    static int getCurrentUserID();
};

} // namespace Korva::Component
