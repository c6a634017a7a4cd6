#pragma once

#include "foundation/utils/Signal.h"
#include "transport/common/driver/NotificationThread.h"

#include <utility>

namespace Korva::KRGenTL {

/// One C callback of an open device, with its user pointer. While one is set it is a user of the notification thread.
/// What the callback returns is ignored.
template <class Event, class Result = void>
class TDriverCallback {
public:
    using Callback = Result (*)(uint64_t handle, Event event, void* user);

    explicit TDriverCallback(CNotificationThread& thread) : m_thread(thread) {}
    ~TDriverCallback() { set(nullptr, nullptr); }

    /// Null removes the callback. On return the former one is not running, unless it is the caller.
    void set(Callback callback, void* user)
    {
        Proc proc;
        if (callback != nullptr) {
            m_thread.addUser();
            proc = [callback, user](uint64_t handle, Event event) { static_cast<void>(callback(handle, event, user)); };
        }

        std::unique_lock lock(m_mutex);
        const std::shared_ptr<Signal> former = std::exchange(m_signal, proc ? std::make_shared<Signal>(1) : nullptr);
        if (m_signal)
            m_signal->attach(proc);
        lock.unlock();

        if (former) {
            former->detachAll(true);
            m_thread.removeUser();
        }
    }

    /// Runs the callback on this thread, without any lock.
    void operator()(uint64_t handle, Event event)
    {
        std::unique_lock lock(m_mutex);
        const std::shared_ptr<Signal> signal = m_signal;
        lock.unlock();
        if (signal)
            signal->emit(handle, event);
    }

private:
    using Signal = Infra::TSignal<uint64_t, Event>;
    using Proc = typename Signal::Proc;

    CNotificationThread& m_thread;
    std::mutex m_mutex;
    /// Each callback has a signal of its own, so that one can be set while the former one is still being waited for.
    std::shared_ptr<Signal> m_signal;
};

} // namespace Korva::KRGenTL
