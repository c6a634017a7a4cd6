/*
 * Wraps a recursive pthread mutex that outlives its owner's death. Both ways of locking pass their
 * return code through resultOf, which also makes an inherited mutex usable again.
 */
#include "platform/RobustMutex.h"

#include <cerrno>

namespace Korva::Platform {

RobustMutex::RobustMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

RobustMutex::~RobustMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

RobustMutex::Result RobustMutex::lock()
{
    return resultOf(pthread_mutex_lock(&m_mutex));
}

RobustMutex::Result RobustMutex::tryLock()
{
    return resultOf(pthread_mutex_trylock(&m_mutex));
}

bool RobustMutex::unlock()
{
    return pthread_mutex_unlock(&m_mutex) == 0;
}

RobustMutex::Result RobustMutex::resultOf(int error)
{
    if (error != EOWNERDEAD)
        return error == 0 ? Result::acquired : Result::refused;
    // EOWNERDEAD comes with the lock held. Unlocking without this call would make the mutex
    // unusable, and later locks would fail with ENOTRECOVERABLE.
    pthread_mutex_consistent(&m_mutex);
    return Result::inherited;
}

} // namespace Korva::Platform
