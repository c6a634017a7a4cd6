#pragma once

#include "qxsdk/infra/Version.h"

#include <memory>

namespace Korva::Component {

namespace Detail {
struct CountBlock;
}

/// The last errors of the component model.
enum ComponentError : int {
    errorInterfaceNotFound = 0x10030000,
    errorClassNotFound,
    errorClientNotFound,
    errorClientNotExist,
    errorNotLoginYet,
    errorTryingLogin,
    errorUserNameNotValid,
    errorPasswordNotValid,
    errorPeerBlocked,
    errorPeerInBlacklist,
    errorUserNameUsed,
    errorTooManyConnections,
    errorNoAuthority,
    errorCreateObjectFailed,
    errorGetInstanceFailed,
    errorLoginChallenge,
    errorNotSupported = 0x10030010,
};

/// Names one implementation of an interface. The text is not copied, and must outlive the id.
struct QX_API ClassID {
    constexpr ClassID(const char* text = "") : name(text) {}

    const char* name;

    static const ClassID local; ///< "Local"
};

/// The base of every component. It is born with one reference, its creator's, and is shared, never copied.
class QX_API IUnknown {
public:
    /// An interface whose factories may return an object that they have handed out before redeclares this as true.
    static constexpr bool sharesInstances = false;

    IUnknown();
    virtual ~IUnknown();

    /// Called by the release that drops the last reference. An object made with new deletes itself; a singleton
    /// does nothing.
    virtual void destroy() = 0;
    virtual Infra::CVersion getVersion() = 0;

    /// Both return the new count, and may be called from any thread.
    virtual int addRef();
    virtual int release();

private:
    friend struct Detail::CountBlock;
    const std::unique_ptr<Detail::CountBlock> m_countBlock;
};

/// The base of every factory. An interface that can be created names itself and declares its own:
///
///     class IExample : public IUnknown {
///     public:
///         static const char* iid() { return "Example"; }
///         class IFactory : public IFactoryUnknown {
///         public:
///             virtual IExample* create(int argument) = 0;
///         };
///     };
class QX_API IFactoryUnknown {
public:
    virtual ~IFactoryUnknown();
    virtual const char* getClassID() = 0;

    /// Makes this the factory of (interfaceId, getClassID()), in place of any other. Always true.
    bool registerFactory(const char* interfaceId);
    /// Leaves that pair without a factory. A concrete factory calls it in its destructor, which may run at any point
    /// of process exit. Always true.
    bool unregisterFactory(const char* interfaceId);
};

} // namespace Korva::Component
