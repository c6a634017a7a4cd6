#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <memory>

namespace Korva::Infra {

/// A counting semaphore. Every operation returns 0 on success and -1 otherwise.
class QX_API CSemaphore {
public:
    explicit CSemaphore(int initialCount = 0);
    ~CSemaphore();

    /// Takes one count, waiting without limit.
    int pend();
    /// Takes one count, waiting at most that long on the monotonic clock.
    int pend(unsigned int milliseconds);
    /// Takes one count if there is one.
    int tryPend();
    /// Adds one count; fails when the count is 0x7FFFFFFF.
    int post();

private:
    struct QX_LOCAL Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Korva::Infra
