#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLSystem.h"

namespace Korva::KRGenTL {

class CCLSystem final : public TComponent<ITLSystem> {
public:
    CCLSystem() : TComponent("CLVisionSystem") {}

    /// The one object outlives its users.
    void destroy() override {}

    bool initSystem() override { return true; }
    bool unInitSystem() override { return true; }
};

/// Registers the stack's five factories under the class id "CLVision". A second call changes nothing.
void registerCLFactories();

} // namespace Korva::KRGenTL
