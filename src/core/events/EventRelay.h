#pragma once

#include "core/events/Subscribers.h"
#include "foundation/utils/MsgQue.h"
#include "qxsdk/infra/Thread.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Korva::GenICam {

/// A queue and a thread between a transport's thread and the subscribers, so that a slow subscriber delays only its own
/// kind of event. A subscriber may destroy the relay that is calling it.
template <typename Record>
class TEventRelay {
public:
    /// All that the thread and the producers use; they keep it alive.
    class Queue {
    public:
        explicit Queue(std::shared_ptr<TSubscribers<Record>> subscribers) : m_subscribers(std::move(subscribers)) {}

        /// A full queue drops the record.
        void post(const Record& record)
        {
            // A stream reports every frame, and seldom does anybody listen: spare the thread its wake-up.
            if (m_subscribers->count() > 0)
                m_records.push(record);
        }

    private:
        friend TEventRelay;

        const std::shared_ptr<TSubscribers<Record>> m_subscribers;
        Utils::TMsgQue<Record> m_records;
        std::atomic<bool> m_closed = false;
    };

    /// Whether the device whose events are relayed still exists.
    using DeviceCheck = std::function<bool()>;

    /// `logName` names the thread in the log. Nothing runs before start().
    TEventRelay(std::shared_ptr<TSubscribers<Record>> subscribers, DeviceCheck deviceExists, const char* threadName,
                const char* logName)
        : m_queue(std::make_shared<Queue>(std::move(subscribers))),
          m_thread([queue = m_queue, deviceExists = std::move(deviceExists),
                    logName](Infra::CThreadLite&) { deliver(queue, deviceExists, logName); },
                   threadName)
    {}

    /// Records that still wait are dropped.
    ~TEventRelay()
    {
        m_queue->m_closed = true;
        m_queue->m_records.stopWaiting();
    }

    void start() { m_thread.createThread(); }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }

private:
    /// A device that is gone ends the thread at the next record, or at the wake-up of the relay's end, without the end
    /// line. All is taken by value, since a subscriber may destroy the relay meanwhile.
    static void deliver(const std::shared_ptr<Queue> queue, const DeviceCheck deviceExists, const char* logName)
    {
        QX_LOG_INFO("%s begin.", logName);
        Record record{};
        for (;;) {
            const bool taken = queue->m_records.pop(record, true);
            if (!deviceExists()) {
                QX_LOG_ERROR("device invalid.");
                return;
            }
            if (!taken || queue->m_closed)
                break;
            notify(*queue->m_subscribers, record);
        }
        QX_LOG_INFO("%s end.", logName);
    }

    const std::shared_ptr<Queue> m_queue;
    Infra::CThreadLite m_thread;
};

} // namespace Korva::GenICam
