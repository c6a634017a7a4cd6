#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace Korva::Platform {

/// A system thread. One that is not joined is left to end on its own. In a forked child it counts as ended.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept : m_handle(std::exchange(other.m_handle, std::nullopt)), m_process(other.m_process)
    {}
    Thread& operator=(Thread&&) = delete;
    ~Thread();

    /// Runs `body` with a stack of at least the default size. Returns 0 or the system's error number.
    int start(std::function<void()> body, size_t stackSize);

    /// Waits for the thread, if there is one.
    void join();

    /// The kernel keeps the first 15 characters.
    void setName(const char* name);

private:
    bool exists() const;

    std::optional<pthread_t> m_handle;
    int m_process = 0;
};

/// The kernel's id of the calling thread.
int currentThreadId();

/// The processor that runs the calling thread at this moment; -1 if the system will not tell.
int currentProcessor();

/// Makes the calling thread that much nicer than the process's main thread, as far as it is allowed to.
void setRelativeNiceness(int difference);

} // namespace Korva::Platform
