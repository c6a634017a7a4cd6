#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <memory>

namespace Korva::Infra {

/// One pointer-sized word for each thread, null until that thread sets it.
class QX_API CThreadSpecific {
public:
    CThreadSpecific();
    ~CThreadSpecific();

    /// False if the system had no slot left; getValue and setValue then fail too.
    bool valid() const;
    bool getValue(void** value) const;
    bool setValue(const void* value);

private:
    struct QX_LOCAL Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Korva::Infra
