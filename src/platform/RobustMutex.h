#pragma once

#include <pthread.h>

namespace Korva::Platform {

/// A recursive mutex that passes to the next thread if its owner ends while holding it.
class RobustMutex {
public:
    enum class Result { acquired, inherited, refused };

    RobustMutex();
    RobustMutex(const RobustMutex&) = delete;
    RobustMutex& operator=(const RobustMutex&) = delete;
    ~RobustMutex();

    Result lock();
    Result tryLock();
    /// False if the calling thread is not the owner.
    bool unlock();

private:
    Result resultOf(int error);

    pthread_mutex_t m_mutex;
};

} // namespace Korva::Platform
