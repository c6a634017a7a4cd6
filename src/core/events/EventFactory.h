#pragma once

#include "core/events/Subscribers.h"
#include "foundation/utils/MsgQue.h"
#include "qxsdk/core/EventRecords.h"
#include "qxsdk/infra/Thread.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Korva::GenICam {

class CTLDeviceWrap;
class EventSignals;

/// Carries the events of all cameras to their subscribers. A camera gets its bundle of signals at its first
/// subscription, and keeps it until it has a new device wrapper or the process exits.
///
/// The thread "proc" delivers parameter updates; "paramUpdater" polls the node maps of the cameras that have a bundle.
/// The mutex is never held while a subscriber runs or a thread is joined.
class CEventFactory {
public:
    using DeviceRef = Memory::TWeakPtr<CTLDeviceWrap>;

    /// The first call starts the two threads. The factory is never destroyed; see shutdown().
    static CEventFactory* getInstance();

    /// Record is one of the five event records. True also when `proc` was attached already.
    template <typename Record>
    bool attach(const DeviceRef& device, const Infra::TFunction1<void, const Record&>& proc);
    /// Does not wait for a running call.
    template <typename Record>
    bool detach(const DeviceRef& device, const Infra::TFunction1<void, const Record&>& proc);

    /// Runs the work on the thread of the camera's connection events, "cameraState", in turn with them. False if the
    /// camera has no such thread: nobody has subscribed to its events since it got its device wrapper.
    bool runOnConnectionThread(const DeviceRef& device, std::function<void()> work);
    /// Whether the caller is that thread, on which those who wait for the camera try to connect it.
    bool isConnectionThread(const DeviceRef& device);

    /// Queues the news that features changed; it is dropped when the queue is full. Takes no lock but the queue's, so
    /// it may be called under the node map's.
    void pushParamUpdate(const DeviceRef& device, const Infra::TVector<Infra::CString>& names);
    /// The capacity of that queue; a negative size bounds nothing.
    void setMaxEventMsgQSize(int size);

    /// For the tear-down at exit: ends every event thread and subscription, for good. A subscriber may be the caller.
    void shutdown();

private:
    using Bundles = std::vector<std::unique_ptr<EventSignals>>;

    struct ThreadQueArg {
        DeviceRef device;
        Infra::TVector<Infra::CString> names;
    };

    CEventFactory();

    template <typename Record>
    std::shared_ptr<TSubscribers<Record>> findSubscribers(const DeviceRef& device);
    void createSignalsPtr(const Memory::TSharedPtr<CTLDeviceWrap>& device);
    template <typename Record>
    void settleDemand(const DeviceRef& device);
    bool removeVanishedDevices();
    EventSignals* findSignals(const CTLDeviceWrap* device) const; // needs the mutex

    void dispatchProc(Infra::CThreadLite& thread);
    void paramUpdater(Infra::CThreadLite& thread);
    std::vector<Infra::CString> awaitCamerasToPoll();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Bundles m_bundles;
    bool m_shutDown = false;

    Utils::TMsgQue<ThreadQueArg> m_queue;
    Infra::CThreadLite m_procThread;
    Infra::CThreadLite m_pollThread;
};

} // namespace Korva::GenICam
