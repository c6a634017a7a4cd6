#pragma once

#include <pthread.h>

namespace Korva::Platform {

/// One word for each thread. Unlike a thread_local object, the main thread's is still there for exit-time destructors.
class ThreadLocalSlot {
public:
    /// A thread that ends passes its word, unless null, to `release`.
    explicit ThreadLocalSlot(void (*release)(void*) = nullptr) : m_valid(pthread_key_create(&m_key, release) == 0) {}
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    ~ThreadLocalSlot()
    {
        if (m_valid)
            pthread_key_delete(m_key);
    }

    /// False if the process had no slot left.
    bool valid() const { return m_valid; }
    void* get() const { return m_valid ? pthread_getspecific(m_key) : nullptr; }
    bool set(const void* word) { return m_valid && pthread_setspecific(m_key, word) == 0; }

private:
    pthread_key_t m_key{};
    const bool m_valid;
};

} // namespace Korva::Platform
