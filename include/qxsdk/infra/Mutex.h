#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <memory>

namespace Korva::Infra {

/// A lock that its owner may enter again; each entry needs its own leave. It must not be held when destroyed.
class QX_API CMutex {
public:
    CMutex();
    ~CMutex();

    /// Waits without limit. False if the previous owner ended while holding the lock; the caller holds it all the same.
    bool enter();
    /// False, without waiting, if another thread holds the lock.
    bool tryEnter();
    /// False if the calling thread does not hold the lock.
    bool leave();

private:
    struct QX_LOCAL Internal;
    const std::unique_ptr<Internal> m_internal;
};

/// A lock that its owner may enter again, and whose operations always report success.
class QX_API CRecursiveMutex {
public:
    CRecursiveMutex();
    ~CRecursiveMutex();

    bool enter();
    bool leave();

private:
    friend class CGuard;
    CMutex m_mutex;
};

/// Holds a lock for the length of a block.
class CGuard {
public:
    explicit CGuard(CMutex& mutex) : m_mutex(mutex) { m_mutex.enter(); }
    explicit CGuard(CRecursiveMutex& mutex) : CGuard(mutex.m_mutex) {}
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;
    ~CGuard() { m_mutex.leave(); }

private:
    CMutex& m_mutex;
};

} // namespace Korva::Infra
