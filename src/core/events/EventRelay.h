#pragma once

#include "core/events/Subscribers.h"
#include "foundation/utils/MsgQue.h"
#include "qxsdk/infra/Thread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

namespace Korva::GenICam {

/// A queue and a thread between a transport's thread and the subscribers, so that a slow subscriber delays only its own
/// kind of event. A subscriber may destroy the relay that is calling it.
///
/// With `RunsWork`, the thread also runs work that must be done there, in turn with the records.
template <typename Record, bool RunsWork = false>
class TEventRelay {
public:
    using Work = std::function<void()>;

    /// All that the thread and the producers use; they keep it alive.
    class Queue {
    public:
        explicit Queue(std::shared_ptr<TSubscribers<Record>> subscribers) : m_subscribers(std::move(subscribers)) {}

        /// A full queue drops the record.
        void post(const Record& record)
        {
            // A stream reports every frame, and seldom does anybody listen: spare the thread its wake-up.
            if (m_subscribers->count() > 0)
                m_records.push(Item(record));
        }

        /// Work is seldom queued, and must not be lost: a queue that records have filled takes it all the same.
        void run(Work work) requires RunsWork { m_records.pushPastCapacity(Item(std::move(work))); }
        /// Whether the caller is the thread that delivers this queue's records.
        bool isDelivering() const { return t_delivering == this; }

    private:
        friend TEventRelay;

        using Item = std::conditional_t<RunsWork, std::variant<Record, Work>, Record>;

        const std::shared_ptr<TSubscribers<Record>> m_subscribers;
        Utils::TMsgQue<Item> m_records;
        std::atomic<bool> m_closed = false;
        static inline thread_local const Queue* t_delivering = nullptr;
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
        Queue::t_delivering = queue.get();
        typename Queue::Item item{};
        for (;;) {
            const bool taken = queue->m_records.pop(item, true);
            if (!deviceExists()) {
                QX_LOG_ERROR("device invalid.");
                return;
            }
            if (!taken || queue->m_closed)
                break;
            deliverItem(*queue, item);
        }
        QX_LOG_INFO("%s end.", logName);
    }

    static void deliverItem(Queue& queue, const typename Queue::Item& item)
    {
        if constexpr (RunsWork) {
            if (const Work* work = std::get_if<Work>(&item))
                return containExceptions("work", *work);
            notify(*queue.m_subscribers, std::get<Record>(item));
        } else {
            notify(*queue.m_subscribers, item);
        }
    }

    const std::shared_ptr<Queue> m_queue;
    Infra::CThreadLite m_thread;
};

} // namespace Korva::GenICam
