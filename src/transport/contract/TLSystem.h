#pragma once

#include "qxsdk/component/Unknown.h"
#include "transport/contract/ReservedSlots.h"
#include "transport/contract/TLErrors.h"

namespace Korva::KRGenTL {

/// A transport stack as a whole. There is one object per stack, and it lives as long as the process.
class ITLSystem : public TReservedSlots<30> {
public:
    static const char* iid() { return "KRGenTL::System"; }
    static constexpr bool sharesInstances = true;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLSystem* create() = 0;
    };

    /// Prepares the stack; called once, after its factories are registered.
    virtual bool initSystem() { return notSupported(); }
    virtual bool unInitSystem() { return notSupported(); }
};

} // namespace Korva::KRGenTL
