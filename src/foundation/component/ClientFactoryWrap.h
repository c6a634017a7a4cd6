#pragma once

#include "qxsdk/component/Client.h"

namespace Korva::Component {

/// What a lookup of "Client" returns in place of the registered factory: it shares the clients of one server, and
/// lists the new ones.
class IClientFactoryWrap final : public IClient::IFactory {
public:
    /// The factory's wrapper, which lasts as long as the process; null if it is no client factory.
    static IClientFactoryWrap* of(IFactoryUnknown* factory);

    explicit IClientFactoryWrap(IClient::IFactory& factory) : m_factory(factory) {}

    const char* getClassID() override { return m_factory.getClassID(); }

    /// The caller owns one reference to the result.
    IClient* create(const Infra::CString& serverUri) override { return obtain(serverUri, false); }
    /// The same, but a new client also gets its extra reference.
    IClient* createAndMake(const Infra::CString& serverUri) { return obtain(serverUri, true); }

private:
    IClient* obtain(const Infra::CString& serverUri, bool withExtraReference);

    IClient::IFactory& m_factory;
};

} // namespace Korva::Component
