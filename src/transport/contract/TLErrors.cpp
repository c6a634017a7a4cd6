#include "transport/contract/TLErrors.h"

#include "qxsdk/infra/Error.h"

namespace Korva::KRGenTL {

bool notSupported()
{
    Infra::setLastError(TLError::NotSupported);
    return false;
}

} // namespace Korva::KRGenTL
