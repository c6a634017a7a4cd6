#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLSystem.h"

namespace Korva::KRGenTL {

class CU3VSystem final : public TComponent<ITLSystem> {
public:
    CU3VSystem() : TComponent("USB3VisionSystem") {}

    /// The one object outlives its users.
    void destroy() override {}

    bool initSystem() override;
    bool unInitSystem() override { return true; }
};

/// Registers the stack's factories under the class id "USB3Vision". A second call changes nothing.
void registerU3VFactories();

} // namespace Korva::KRGenTL
