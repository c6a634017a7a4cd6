#pragma once

#include "log/Log.h"

#include <cstdint>
#include <mutex>

namespace Korva::GenICam {

/// A procedure of the application with its user pointer.
template <class Record>
struct TCallback {
    void (*proc)(Record*, void*) = nullptr;
    void* user = nullptr;

    explicit operator bool() const { return proc != nullptr; }
};

/// Holds a callback, so that a procedure is never seen with the user pointer of another.
template <class Record>
class TCallbackSlot {
public:
    void set(TCallback<Record> callback)
    {
        const std::lock_guard lock(m_mutex);
        m_callback = callback;
    }

    TCallback<Record> get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_callback;
    }

private:
    mutable std::mutex m_mutex;
    TCallback<Record> m_callback;
};

/// Spans a call into the application: traces its beginning and its duration, and marks the thread.
class CCallbackScope {
public:
    /// `kind` names the callback in the trace, and is null for one that is not traced. `detail` goes before the serial
    /// number; the Enter line ends with the processor's number when `namesProcessor`.
    CCallbackScope(const char* kind, const char* detail, const char* serialNumber, DUzEre::CallSite site = {},
                   bool namesProcessor = true);
    ~CCallbackScope();
    CCallbackScope(const CCallbackScope&) = delete;
    CCallbackScope& operator=(const CCallbackScope&) = delete;

    /// Whether the calling thread is inside a callback. Whoever closes a camera may be waiting for that thread, so it
    /// must not wait for them.
    static bool isActive();

private:
    const char* const m_kind;
    const char* const m_serialNumber;
    const DUzEre::CallSite m_site;
    uint64_t m_began = 0;
};

} // namespace Korva::GenICam
