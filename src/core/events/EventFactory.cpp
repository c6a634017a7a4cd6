/*
 * Keeps one bundle of signals per device wrapper and routes subscriptions, parameter updates and
 * connection work to it. An attach creates the bundle if need be, looks it up and adds the
 * subscriber; attach and detach both settle the stream demand afterwards. These steps take m_mutex
 * one at a time, and the subscriber list is used between them through a shared pointer, which
 * outlives a bundle removed meanwhile. Parameter updates go from pushParamUpdate through m_queue
 * to dispatchProc, while paramUpdater sleeps on m_changed until there is a bundle to poll. Once
 * shutdown has set m_shutDown, no bundle is created again.
 */
#include "core/events/EventFactory.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/events/EventSignals.h"
#include "core/registry/InternalSystem.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace Korva::GenICam {
namespace {

// Serves twice in paramUpdater, as the pause between two rounds and as the argument of each
// camera's poll, so that both change together.
constexpr unsigned PollIntervalMs = 500;

/// Why an attach or a detach failed, as the log shows it.
enum class Refusal { NoSlot = 1, DeviceGone = 2, NoSubscribers = 4, NotAttached = 5 };

// The result is always false, so that a caller can log and fail in one expression. A vanished
// device logs "attach proc failed. [2]", for example.
bool refuse(const char* operation, Refusal reason, DUzEre::CallSite site = {})
{
    QX_LOG_AT(site, DUzEre::priorityError, "%s proc failed. [%d]", operation, static_cast<int>(reason));
    return false;
}

/// Destroying a bundle waits for its subscribers, which may be calling the factory. So the bundles are moved out, and
/// the caller drops them once it has released the mutex.
template <typename Bundles, typename Predicate>
Bundles takeOut(Bundles& bundles, Predicate matches)
{
    // The bundles to keep move to the front in their old order. With A, B and C, of which B
    // matches, the vector becomes A, C, B and `taken` points at B.
    const auto taken =
        std::stable_partition(bundles.begin(), bundles.end(), [&](const auto& bundle) { return !matches(*bundle); });
    Bundles result(std::make_move_iterator(taken), std::make_move_iterator(bundles.end()));
    // Moving left null pointers in this tail. They must go before the mutex is released, because
    // findSignals dereferences every element.
    bundles.erase(taken, bundles.end());
    return result;
}

} // namespace

CEventFactory* CEventFactory::getInstance()
{
    static CEventFactory* const factory = new CEventFactory;
    return factory;
}

CEventFactory::CEventFactory()
    : m_procThread({&CEventFactory::dispatchProc, this}, "proc"),
      m_pollThread({&CEventFactory::paramUpdater, this}, "paramUpdater")
{
    // Both threads use this object, so they start only here, when the mutex, the queue and the
    // thread members are constructed.
    m_procThread.createThread();
    m_pollThread.createThread();
}

void CEventFactory::shutdown()
{
    // Declared outside the locked block, so that the bundles are destroyed when the function
    // returns, after the mutex is free and both threads are joined.
    Bundles bundles;
    {
        const std::lock_guard lock(m_mutex);
        m_shutDown = true;
        bundles.swap(m_bundles);
    }
    m_changed.notify_all();
    m_queue.setCapacity(0);
    // Ends the blocking pop in dispatchProc, as the notification above ends the wait in
    // awaitCamerasToPoll. Both must come before the joins, which would otherwise wait for a
    // sleeping thread.
    m_queue.stopWaiting();
    m_procThread.stopAndJoin();
    m_pollThread.stopAndJoin();
}

template <typename Record>
bool CEventFactory::attach(const DeviceRef& device, const Infra::TFunction1<void, const Record&>& proc)
{
    if (const auto wrapper = device.lock())
        createSignalsPtr(wrapper);
    else if (removeVanishedDevices())
        return refuse("attach", Refusal::DeviceGone);
    else
        QX_LOG_ERROR("device invalid.");

    const auto subscribers = findSubscribers<Record>(device);
    // There are no subscribers if the bundle could not be created or the factory is shut down.
    // That counts as a full list, so the attach is refused with code 1.
    const int result = subscribers ? subscribers->attach(proc) : Infra::signalFull;
    settleDemand<Record>(device);
    return result > 0 || result == Infra::signalExists || refuse("attach", Refusal::NoSlot);
}

template <typename Record>
bool CEventFactory::detach(const DeviceRef& device, const Infra::TFunction1<void, const Record&>& proc)
{
    if (device.expired() && removeVanishedDevices())
        return refuse("detach", Refusal::DeviceGone);
    const auto subscribers = findSubscribers<Record>(device);
    if (!subscribers)
        return refuse("detach", Refusal::NoSubscribers);
    // Runs without m_mutex; the shared pointer keeps the list alive even if another thread removes
    // the bundle now.
    const int result = subscribers->detach(proc);
    settleDemand<Record>(device);
    return result >= 0 || refuse("detach", Refusal::NotAttached);
}

/// Only stream events have a demand: the device reports them for every frame. Each change of the subscribers is
/// followed by a settling, so that the last settling counts them as they are.
template <typename Record>
void CEventFactory::settleDemand(const DeviceRef& device)
{
    if constexpr (std::is_same_v<Record, SStreamArg>) {
        const auto wrapper = device.lock();
        const std::lock_guard lock(m_mutex);
        // The mutex covers both the reading of the count and the call to the device. Without it, a
        // thread that had read 0 could switch the demand off after another had switched it on for
        // a new subscriber.
        if (const EventSignals* signals = wrapper ? findSignals(wrapper.get()) : nullptr)
            signals->settleStreamDemand(*wrapper);
    }
}

template <typename Record>
std::shared_ptr<TSubscribers<Record>> CEventFactory::findSubscribers(const DeviceRef& device)
{
    const auto wrapper = device.lock();
    const std::lock_guard lock(m_mutex);
    const EventSignals* signals = findSignals(wrapper.get());
    return signals ? signals->subscribers<Record>() : nullptr;
}

EventSignals* CEventFactory::findSignals(const CTLDeviceWrap* device) const
{
    const auto found = std::ranges::find_if(m_bundles, [&](const auto& bundle) { return bundle->belongsTo(device); });
    return found == m_bundles.end() ? nullptr : found->get();
}

void CEventFactory::createSignalsPtr(const Memory::TSharedPtr<CTLDeviceWrap>& device)
{
    // Declared before the lock, and therefore destroyed after it: the old bundle's destructor runs
    // with the mutex released, on the early returns too.
    Bundles replaced;
    const std::lock_guard lock(m_mutex);
    if (m_shutDown || findSignals(device.get()))
        return;
    std::unique_ptr<EventSignals> signals;
    try {
        signals = std::make_unique<EventSignals>(device);
    } catch (const std::bad_alloc&) {
        // The attach that wanted them refuses; the camera's events reach nobody until another attach succeeds.
        QX_LOG_ERROR("new signals failed.");
        return;
    }
    // A camera that was discovered anew has a new wrapper under its old key.
    replaced = takeOut(m_bundles, [&](const EventSignals& old) { return old.key() == signals->key(); });
    // The replacement is complete before this point, so a failed construction leaves the old
    // bundle in place.
    m_bundles.push_back(std::move(signals));
    m_changed.notify_all();
}

bool CEventFactory::removeVanishedDevices()
{
    Bundles vanished;
    const std::lock_guard lock(m_mutex);
    // Clears the bundles of all vanished devices, not just that of the caller's. The result
    // therefore says that something was removed, not whose it was.
    vanished = takeOut(m_bundles, [](const EventSignals& signals) { return signals.device().expired(); });
    return !vanished.empty();
}

bool CEventFactory::runOnConnectionThread(const DeviceRef& device, std::function<void()> work)
{
    const auto wrapper = device.lock();
    const std::lock_guard lock(m_mutex);
    const EventSignals* signals = wrapper ? findSignals(wrapper.get()) : nullptr;
    // The mutex keeps the bundle from being removed during the hand-over. Without a bundle the
    // work is not run at all, and the caller learns so from the result.
    if (signals)
        signals->runOnConnectionThread(std::move(work));
    return signals != nullptr;
}

bool CEventFactory::isConnectionThread(const DeviceRef& device)
{
    const auto wrapper = device.lock();
    const std::lock_guard lock(m_mutex);
    const EventSignals* signals = wrapper ? findSignals(wrapper.get()) : nullptr;
    return signals && signals->isConnectionThread();
}

void CEventFactory::pushParamUpdate(const DeviceRef& device, const Infra::TVector<Infra::CString>& names)
{
    m_queue.push({device, names});
}

void CEventFactory::setMaxEventMsgQSize(int size)
{
    QX_LOG_INFO("MaxEventMsgQSize=[%d]", size);
    // A size of -1 becomes 4294967295, while 10 stays 10.
    m_queue.setCapacity(size < 0 ? UINT32_MAX : static_cast<uint32_t>(size));
}

void CEventFactory::dispatchProc(Infra::CThreadLite&)
{
    ThreadQueArg request;
    while (m_queue.pop(request, true)) {
        // A request whose device has no bundle is dropped here. Subscribers are called after
        // findSubscribers has released the mutex, so they may call the factory themselves.
        if (const auto subscribers = findSubscribers<SParamUpdataArg>(request.device))
            notify(*subscribers, {.paramNamesList = std::move(request.names)});
    }
}

void CEventFactory::paramUpdater(Infra::CThreadLite& thread)
{
    do {
        // The keys are copies, so the polling below holds no mutex, and a camera that has gone
        // since is skipped.
        for (const Infra::CString& key : awaitCamerasToPoll()) {
            const auto camera = CInternalSystem::getInstance()->getCameraPtr(key);
            if (camera && camera->isConnected(true))
                camera->impl().pollParameters(PollIntervalMs);
        }
    } while (thread.sleepWhileLooping(PollIntervalMs));
}

std::vector<Infra::CString> CEventFactory::awaitCamerasToPoll()
{
    std::unique_lock lock(m_mutex);
    // The list may still come back empty: after a shutdown, or when every bundle left belongs to a
    // vanished device. The caller then just goes on to its pause.
    m_changed.wait(lock, [this] { return m_shutDown || !m_bundles.empty(); });
    std::vector<Infra::CString> keys;
    for (const auto& signals : m_bundles) {
        if (!signals->device().expired())
            keys.push_back(signals->key());
    }
    return keys;
}

// The templates are defined in this source file, so other files can link only against the
// instantiations listed below. A new kind of record needs its own line.
#define QX_INSTANTIATE_FOR(Record)                                                                                     \
    template bool CEventFactory::attach(const DeviceRef&, const Infra::TFunction1<void, const Record&>&);              \
    template bool CEventFactory::detach(const DeviceRef&, const Infra::TFunction1<void, const Record&>&)

QX_INSTANTIATE_FOR(SConnectArg);
QX_INSTANTIATE_FOR(SStreamArg);
QX_INSTANTIATE_FOR(SParamUpdataArg);
QX_INSTANTIATE_FOR(SMsgChannelArg);
QX_INSTANTIATE_FOR(SMsgEventArg);

} // namespace Korva::GenICam
