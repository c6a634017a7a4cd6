#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLSystem.h"

namespace Korva::KRGenTL {

class CGigeSystem final : public TComponent<ITLSystem> {
public:
    CGigeSystem() : TComponent("GigeVisionSystem") {}

    /// The one object outlives its users.
    void destroy() override {}

    bool initSystem() override;
    bool unInitSystem() override { return true; }
};

/// Registers the stack's five factories under the class id "GigeVision". A second call changes nothing.
void registerGigeFactories();

} // namespace Korva::KRGenTL
