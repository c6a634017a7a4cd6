/*
 * Fills the version record that TComponent::getVersion() hands out; only the name varies.
 */
#include "transport/common/Component.h"

namespace Korva::KRGenTL {

Infra::CVersion componentVersion(const char* name)
{
    return {name, 0, 0, 1, "", "Oct 24 2025"};
}

} // namespace Korva::KRGenTL
