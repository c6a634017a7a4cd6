#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLSystem.h"

namespace Korva::KRGenTL {

/// A stack's one system object, which outlives its users and has nothing to set up or clean up unless it says so.
class CStackSystem : public TComponent<ITLSystem> {
public:
    void destroy() override {}
    bool initSystem() override { return true; }
    bool unInitSystem() override { return true; }

protected:
    using TComponent::TComponent;
};

} // namespace Korva::KRGenTL
