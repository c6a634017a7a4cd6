#pragma once

#include "transport/common/StackSystem.h"

namespace Korva::KRGenTL {

class CGigeSystem final : public CStackSystem {
public:
    CGigeSystem() : CStackSystem("GigeVisionSystem") {}

    /// Logs the versions of the filter driver.
    bool initSystem() override;
};

/// Registers the stack's five factories under the class id "GigeVision". A second call changes nothing.
void registerGigeFactories();

} // namespace Korva::KRGenTL
