#pragma once

#include "foundation/utils/Contain.h"
#include "foundation/utils/MsgQue.h"
#include "log/Log.h"
#include "transport/common/Worker.h"

namespace Korva::KRGenTL {

/// Carries events from the thread that notices them to a thread that delivers them, so that a slow subscriber costs
/// events but never packets. Any thread may call it, the delivering one too.
template <class Event>
class TEventPump {
public:
    /// Must own what it uses: a subscriber may destroy the pump's owner from within it.
    using Deliver = std::function<void(const Event&)>;

    /// The names and the ending are literals; the ending closes the line that the thread logs as it ends, which some
    /// stacks write with a blank before its "!".
    TEventPump(const char* threadName, const char* logName, Deliver deliver, const char* ending = "!")
        : m_logName(logName), m_ending(ending), m_deliver(std::move(deliver)), m_worker(threadName)
    {}

    /// Empties the queue first.
    CWorker::Start start()
    {
        m_queue->clear();
        return m_worker.start(
            [queue = m_queue, deliver = m_deliver, name = m_logName, ending = m_ending](const std::stop_token& stop) {
                QX_LOG_INFO("create %s begin.", name);
                deliverUntil(stop, *queue, deliver);
                QX_LOG_INFO("%s has been destroyed%s", name, ending);
            });
    }

    /// Drops what was not delivered. False if the thread was not running.
    bool stop()
    {
        const bool wasRunning = m_worker.stop();
        m_queue->clear();
        return wasRunning;
    }

    /// A full queue drops the event.
    void push(Event event) { m_queue->push(std::move(event)); }

private:
    using Queue = Utils::TMsgQue<Event>;

    static void deliverUntil(const std::stop_token& stop, Queue& queue, const Deliver& deliver)
    {
        const std::stop_callback wake(stop, [&] { queue.stopWaiting(); });
        while (!stop.stop_requested()) {
            // The time-out matters only when a successor on the same queue takes back this thread's wake-up.
            if (Event event; queue.popFor(event, std::chrono::milliseconds(500)))
                containExceptions("event callback", [&] { deliver(event); });
            else
                queue.resumeWaiting();
        }
    }

    static constexpr uint32_t capacity = 1024;

    const char* const m_logName;
    const char* const m_ending;
    const Deliver m_deliver;
    const std::shared_ptr<Queue> m_queue = std::make_shared<Queue>(capacity);
    CWorker m_worker;
};

} // namespace Korva::KRGenTL
