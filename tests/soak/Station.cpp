/*
 * Drives one simulated device through the library from several threads at once, and checks the
 * frames that come back. In a storm operate() takes random steps that create, open, start, stop,
 * close or destroy the handle, while useFeatures() makes calls on the same handle. A device that
 * streams also has a fetcher thread, which lives as long as its handle. The threads share the
 * handle, the flags for opened and started, and the frame count; held frames are guarded by a
 * mutex. proveStreaming() then brings the device from whatever state the storm left to delivering
 * new frames, or ends the run.
 */
#include "soak/Station.h"

#include "qxsdk/genicam/Nodes.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/genicam_tables.h"
#include "soak/Journal.h"
#include "soak/Watchdog.h"
#include "support/Environment.h"

#include <cstring>
#include <deque>
#include <future>

namespace Soak {
namespace {

constexpr std::chrono::seconds RecoveryLimit(60);
constexpr std::chrono::seconds ResumeLimit(10);
constexpr uint32_t FewestBuffers = 4;
constexpr uint32_t MostBuffers = 12;
constexpr uint32_t MostFramesHeld = 2;
constexpr uint32_t FirstMulticastGroup = 0xEF010200;
// Stands for a failure in the front ends that do not answer with the main interface's codes; it is
// only ever compared with IQX_OK.
constexpr int Failed = -1;

/// The tables' cameras are the library's, which each of their discoveries rewrites.
std::mutex tablesMutex;

} // namespace

// The lock is the one under which useOtherFrontEnd() works with a camera of the tables, so no
// discovery from here rewrites that camera while it is in use.
int discoverByTables()
{
    const std::lock_guard lock(tablesMutex);
    GENICAM_System* system = nullptr;
    GENICAM_getSystemInstance(&system);
    GENICAM_Camera* cameras = nullptr;
    uint32_t count = 0;
    return Roll::during("GENICAM_System::discovery",
                        [&] { return system->discovery(system, &cameras, &count, GENICAM_INTERFACE_ALL); });
}

unsigned Station::operate(const std::stop_token& stop, Dice dice, bool withRival)
{
    // Without a handle there is no rival, as both might then create one. With one, neither side
    // destroys it, so it stays the same until both have ended.
    if (!withRival || m_handle == nullptr)
        return takeSteps(stop, dice, true);

    // Neither destroys the handle: its address might next be another camera's, which the other would then close.
    auto rival = std::async(std::launch::async, &Station::takeSteps, this, stop, dice.split(), false);
    const unsigned steps = takeSteps(stop, dice, false) + rival.get();
    // The steps of the two interleave, so the flag may not tell what the library last did.
    // Cleared, it makes proveStreaming() start the grab anew instead of expecting it to have
    // survived.
    m_started = false;
    return steps;
}

unsigned Station::takeSteps(const std::stop_token& stop, Dice dice, bool mayDestroy)
{
    // Drawn once for the whole storm: a device without a rival is either restless, with rests of
    // up to 1000, or left to stream for up to 10,000 at a time. Until a grab has started, the
    // rests are at most 100.
    const uint32_t longestRest = !mayDestroy ? 200 : dice.percent(50) ? 1000 : 10'000;
    unsigned steps = 0;
    for (; dice.pause(stop, 0, m_started ? longestRest : 100); ++steps) {
        // With a grab started, 55 draws in 100 stop it, 15 attach, 24 close and 6 destroy the
        // handle. With the device open but no grab, 85 start one, 9 close and 6 destroy. Where
        // destroying is not allowed, closing takes over its share.
        const uint32_t choice = dice.between(0, 99);
        if (m_handle == nullptr)
            createHandle();
        else if (!m_opened)
            open(dice);
        else if (!m_target.streams)
            choice < 90 || !mayDestroy ? close() : destroyHandle();
        else if (!m_started && choice < 85)
            start(dice);
        else if (choice < 55)
            this->stop();
        else if (choice < 70)
            attach(dice);
        else if (choice < 94 || !mayDestroy)
            close();
        else
            destroyHandle();
    }
    return steps;
}

unsigned Station::useFeatures(const std::stop_token& stop, Dice dice)
{
    unsigned successes = 0;
    while (dice.pause(stop, 0, 100)) {
        int64_t integer;
        double number;
        IQX_Text text;
        IQX_DeviceInfo info;
        IQX_StreamStatisticsInfo statistics;
        // Read once, so that the whole turn uses one value. It may be null, or be closed by the
        // operator during the call; such a call fails and is merely not counted.
        const IQX_HANDLE handle = m_handle;
        int result = IQX_OK;
        switch (dice.between(0, 9)) {
        case 0:
            result = Roll::during("IQX_SetDoubleFeatureValue", [&] {
                return IQX_SetDoubleFeatureValue(handle, "ExposureTime", dice.between(100, 5000));
            });
            break;
        case 1:
            result = Roll::during("IQX_GetIntFeatureValue",
                                  [&] { return IQX_GetIntFeatureValue(handle, "Width", &integer); });
            break;
        case 2:
            result = Roll::during("IQX_GetDoubleFeatureValue",
                                  [&] { return IQX_GetDoubleFeatureValue(handle, "DeviceTemperature", &number); });
            break;
        case 3:
            result = Roll::during("IQX_GetStringFeatureValue",
                                  [&] { return IQX_GetStringFeatureValue(handle, "DeviceSerialNumber", text); });
            break;
        case 4:
            result = Roll::during("IQX_SetEnumFeatureSymbol", [&] {
                return IQX_SetEnumFeatureSymbol(handle, "GainSelector", dice.percent(50) ? "All" : "Red");
            });
            break;
        case 5: result = Roll::during("IQX_GetDeviceInfo", [&] { return IQX_GetDeviceInfo(handle, &info); }); break;
        case 6:
            result = Roll::during("IQX_GetStatisticsInfo", [&] { return IQX_GetStatisticsInfo(handle, &statistics); });
            break;
        case 7: result = Roll::during("IQX_ClearFrameBuffer", [&] { return IQX_ClearFrameBuffer(handle); }); break;
        // Both 8 and 9 end here, so the other front ends are tried twice as often as any single
        // call above.
        default: result = useOtherFrontEnd(dice); break;
        }
        successes += result == IQX_OK;
    }
    return successes;
}

int Station::useOtherFrontEnd(Dice& dice)
{
    using namespace Korva::GenICam;
    if (dice.percent(50)) {
        const ICameraPtr camera = Roll::during(
            "CSystem::getCameraPtr", [&] { return CSystem::getInstance().getCameraPtr(m_target.key.c_str()); });
        if (!camera)
            return Failed;
        // Closing through the classes closes the main interface's handle too; the grab was touched.
        if (dice.percent(3)) {
            // Where frames would not outlast a close, this keeps the lock until the function has
            // returned, and so until after the disconnect; the fetcher cannot take up a new frame
            // in between.
            const auto released = releaseHeldFramesFor(true);
            // Counted before the flag is cleared: if start() sets the flag after that, its later
            // look at the count finds a change and it clears the flag itself.
            ++m_disconnects;
            m_started = false;
            m_opened = false;
            note(name(), "disconnected through the classes");
            return Roll::during("ICamera::disConnect", [&] { return camera->disConnect(); }) ? IQX_OK : Failed;
        }
        int64_t width = 0;
        const CIntNode node = Roll::during("CIntNode", [&] { return CIntNode(camera, "Width"); });
        return Roll::during("CIntNode::getValue", [&] { return node.getValue(width); }) ? IQX_OK : Failed;
    }

    // Held to the end, because the camera found below belongs to the library and a discovery
    // through the tables would rewrite it.
    const std::lock_guard lock(tablesMutex);
    GENICAM_System* system = nullptr;
    GENICAM_getSystemInstance(&system);
    GENICAM_Camera* camera =
        Roll::during("GENICAM_System::getCamera", [&] { return system->getCamera(system, m_target.key.c_str()); });
    if (camera == nullptr)
        return Failed;
    GENICAM_IntNodeInfo info{};
    info.pCamera = camera;
    std::strcpy(info.attrName, "Width");
    GENICAM_IntNode* node = nullptr;
    if (Roll::during("GENICAM_createIntNode", [&] { return GENICAM_createIntNode(&info, &node); }) != 0)
        return Failed;
    int64_t width = 0;
    const int result = Roll::during("GENICAM_IntNode::getValue", [&] { return node->getValue(node, &width); });
    // The node was created for this call and is released whether or not its value could be read.
    node->release(node);
    return result == 0 ? IQX_OK : Failed;
}

// Tells how much help the device needed: none, a start after it had been stopped, a restart of a
// lost grab, or a new handle. It must run when the operator has ended, since both change the same
// flags.
Station::Proof Station::proveStreaming()
{
    Proof proof = m_started ? Proof::unaided : Proof::started;
    unsigned attempts = 0;
    // One attempt, which eventually() repeats until it answers true. It closes first, so that it
    // does not depend on what the flags say, and the count of attempts runs on through both passes
    // of the loop below.
    auto startAnew = [&, dice = Dice(1)]() mutable {
        if (m_handle != nullptr)
            close();
        // As an application would, after a while it makes the handle anew.
        if (++attempts % 100 == 0 && m_handle != nullptr) {
            destroyHandle();
            proof = Proof::newHandle;
        }
        // A device that no search has found yet cannot be given a handle, so a discovery comes
        // before the next attempt.
        if (m_handle == nullptr && !createHandle()) {
            m_target.discover();
            return false;
        }
        return open(dice) && (!m_target.streams || start(dice));
    };
    if (!m_target.streams) {
        // A control link that stopped answering is opened anew.
        if (!eventually([&] { return (m_opened && answers()) || (startAnew() && answers()); }, RecoveryLimit))
            giveUp(name() + " cannot be opened, or does not answer");
        // A device without a stream has no grab that could have come through unaided.
        return proof == Proof::unaided ? Proof::started : proof;
    }
    // Only a GigE Vision grab is resumed by the library after its camera was lost; any other is started again. The
    // library may notice a loss only a heartbeat's time-out after the storm that caused it, and so end a grab that
    // had seemed to come through: that one too is started again, once.
    const auto lost = [&] { return !m_target.gigeVision && !IQX_IsOpen(m_handle); };
    // More than can have been waiting in the buffers.
    const auto streams = [&](std::chrono::milliseconds limit) {
        // Counted from the moment of the call: with 100 frames so far, 100 + 12 + 3 = 115 are
        // wanted. Twelve full buffers alone would not do, so some frames must be new.
        const uint64_t wanted = m_frames + MostBuffers + 3;
        // A loss ends the wait early, and the second look turns that into a failure.
        return eventually([&] { return m_frames >= wanted || lost(); }, limit) && !lost();
    };
    // Two passes at most. The second is reached only when the camera was lost during the first,
    // and it always starts anew. As lost() is never true for a GigE Vision device, its first
    // failure is final.
    for (bool again = false;; again = true) {
        // A grab that the library would not resume gets the short limit, and is started again if
        // it stays quiet. A GigE Vision grab skips this and has the full recovery limit below.
        if (proof == Proof::unaided && !m_target.gigeVision && !streams(ResumeLimit))
            proof = Proof::restarted;
        if (proof != Proof::unaided && !eventually(startAnew, RecoveryLimit))
            giveUp(name() + " cannot be opened and started");
        if (streams(RecoveryLimit))
            break;
        if (again || !lost()) {
            const auto flag = [](const char* text, bool value) { return std::string(value ? ", " : ", not ") + text; };
            giveUp(name() +
                   (proof == Proof::unaided ? " has not resumed streaming" : " does not stream after a fresh start") +
                   flag("open", IQX_IsOpen(m_handle)) + flag("grabbing", IQX_IsGrabbing(m_handle)) +
                   "; the device: " + m_target.state());
        }
        note(name(), "lost after the storm");
        proof = Proof::restarted;
    }
    return proof;
}

// The path is told from whether this call succeeds; the amount itself does not matter.
bool Station::usesDriver() const
{
    constexpr uint32_t AnyAmount = 1000;
    return IQX_GIGE_SetMaxLostPacketNum(m_handle, AnyAmount) == IQX_OK;
}

// The journal line is written after the call has returned, while the roll names the call as long
// as it is under way. The answer is handed on unjudged, since many failures are expected in a
// storm.
template <class Call>
int Station::record(const char* name, Call call) const
{
    const int result = Roll::during(name, call);
    note(this->name(), name + (" answered " + std::to_string(result)));
    return result;
}

bool Station::answers() const
{
    int64_t width = 0;
    return record("IQX_GetIntFeatureValue", [&] { return IQX_GetIntFeatureValue(m_handle, "Width", &width); }) ==
           IQX_OK;
}

bool Station::createHandle()
{
    IQX_HANDLE handle = nullptr;
    if (record("IQX_CreateHandle",
               [&] { return IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, m_target.key.c_str()); }) != IQX_OK)
        return false;
    // Stored only after success, so the other threads see either null or a complete handle.
    m_handle = handle;
    // The fetcher gets the handle by value and keeps to the one it was begun for, whatever happens
    // to the member.
    if (m_target.streams)
        m_fetcher = std::jthread([this, handle](const std::stop_token& stop) { fetchFrames(stop, handle); });
    return true;
}

void Station::destroyHandle()
{
    // Frames can only be released through their handle.
    m_fetcher = {};
    // Assigning an empty thread above has stopped and joined the fetcher, which released its last
    // frames on the way out. The exchange below then empties the member before the library
    // destroys the handle, so that later readers find null.
    m_opened = m_started = false;
    if (record("IQX_DestroyHandle", [&] { return IQX_DestroyHandle(m_handle.exchange(nullptr)); }) != IQX_OK)
        giveUp(name() + "'s handle cannot be destroyed");
}

bool Station::open(Dice& dice)
{
    if (record("IQX_Open", [&] { return IQX_Open(m_handle); }) != IQX_OK) {
        // Closing also clears both flags, so the next step tries to open again from a known state.
        close();
        return false;
    }
    m_opened = true;
    // Each device's stream events get a thread of their own at the first subscription, which the leak check would
    // otherwise count when it comes after the first measure.
    if (!m_subscribed || dice.percent(50)) {
        record("IQX_SubscribeMsgChannelArg", [&] {
            return IQX_SubscribeMsgChannelArg(
                m_handle, [](const IQX_SMsgChannelArg*, void*) {}, nullptr);
        });
        // Remembered only on success: after a failure every later open tries again, until the
        // thread exists.
        if (IQX_SubscribeStreamArg(
                m_handle, [](const IQX_SStreamArg*, void*) {}, nullptr) == IQX_OK)
            m_subscribed = true;
        IQX_SubscribeParamUpdateArg(
            m_handle, [](const IQX_SParamUpdateArg*, void*) {}, nullptr);
    }
    return true;
}

bool Station::start(Dice& dice)
{
    if (dice.percent(50))
        reconfigure(dice);
    if (!m_target.streams)
        return false;
    const auto strategy = static_cast<int32_t>(dice.between(0, 1));
    // Read before the grab starts, so that a disconnect at any moment from here on shows as a
    // changed count.
    const unsigned disconnects = m_disconnects;
    m_started = record("IQX_StartGrabbingEx", [&] { return IQX_StartGrabbingEx(m_handle, 0, strategy); }) == IQX_OK;
    // A disconnect through the classes may have ended the grab as it began; the stores are ordered so that whichever
    // of the two threads comes last leaves the flag false.
    if (m_disconnects != disconnects)
        m_started = false;
    return m_started;
}

// Called while the grab is stopped, just before its start. No answer is acted on, so the start
// follows even if a setting was refused.
void Station::reconfigure(Dice& dice)
{
    IQX_SetBufferCount(m_handle, dice.between(FewestBuffers, MostBuffers));
    if (!m_target.gigeVision)
        return;
    // Widths run from 64 to 320 in steps of 32, heights from 32 to 192 in steps of 16, so the
    // frame size changes from grab to grab.
    const int64_t width = 32 * dice.between(2, 10);
    const int64_t height = 16 * dice.between(2, 12);
    record("IQX_SetIntFeatureValue", [&] { return IQX_SetIntFeatureValue(m_handle, "Width", width); });
    record("IQX_SetIntFeatureValue", [&] { return IQX_SetIntFeatureValue(m_handle, "Height", height); });
    // One call in eight chooses multicast and one in eight unicast, which also leads back from
    // multicast. The device's number keeps group and port apart: number 3 gets port 5003.
    if (dice.percent(25)) {
        const uint32_t number = m_target.number;
        const bool multicast = dice.percent(50);
        const IQX_TransmissionType type = {multicast ? IQX_TRANSMISSION_MULTICAST : IQX_TRANSMISSION_UNICAST,
                                           FirstMulticastGroup + number,
                                           static_cast<uint16_t>(5000 + number),
                                           {}};
        record("IQX_GIGE_SetTransmissionType", [&] { return IQX_GIGE_SetTransmissionType(m_handle, type); });
    }
}

void Station::attach(Dice& dice)
{
    // A frame callback that has begun is not waited for, so it must not see memory that a close takes back.
    const bool mayCall = m_target.heldFrames == HeldFrames::untilReleased && dice.percent(60);
    record("IQX_AttachGrabbing", [&] { return IQX_AttachGrabbing(m_handle, mayCall ? onFrame : nullptr, this); });
}

void Station::stop()
{
    // The lock, if one was needed, lives until the function returns and so spans the call that
    // stops the grab. A temporary would free it at once and let the fetcher pick up a frame that
    // the stop takes back.
    const auto released = releaseHeldFramesFor(false);
    m_started = false;
    record("IQX_StopGrabbing", [&] { return IQX_StopGrabbing(m_handle); });
}

void Station::close()
{
    const auto released = releaseHeldFramesFor(true);
    m_opened = m_started = false;
    record("IQX_Close", [&] { return IQX_Close(m_handle); });
}

// The caller must hold the mutex of the held frames. The oldest go first: with 3 held and a count
// of 2, only the first is released.
void Station::keepAtMost(size_t count, IQX_HANDLE handle)
{
    for (; m_held.size() > count; m_held.pop_front()) {
        // Checked a second time while the frame is still ours, which shows whether anything wrote
        // to it since the fetch.
        check(m_held.front(), "when it was released");
        if (IQX_ReleaseFrame(handle, &m_held.front()) != IQX_OK)
            giveUp(name() + "'s frame cannot be released");
    }
}

// Answers an empty lock where the frames may stay: always for those that last until released, and
// on a mere stop for those that last until closed. Otherwise all are released and the lock is
// handed over, to be kept during the stop or close.
std::unique_lock<std::mutex> Station::releaseHeldFramesFor(bool closing)
{
    const HeldFrames held = m_target.heldFrames;
    if (held == HeldFrames::untilReleased || (held == HeldFrames::untilClosed && !closing))
        return {};
    std::unique_lock lock(m_heldMutex);
    keepAtMost(0, m_handle);
    return lock;
}

void Station::fetchFrames(const std::stop_token& stop, IQX_HANDLE handle)
{
    // Some frames are kept for a while, through whatever becomes of their stream, and must not change meanwhile.
    const bool mayHold = m_target.heldFrames == HeldFrames::untilReleased;
    while (!stop.stop_requested()) {
        // A triggered device is asked for a frame in each turn, but only while a grab is believed
        // to run.
        if (m_target.triggered && m_started)
            IQX_ExecuteCommandFeature(handle, "TriggerSoftware");
        {
            // Where held frames would not survive a stop or close, none comes between the fetch and the holding.
            std::unique_lock lock(m_heldMutex, std::defer_lock);
            if (!mayHold)
                lock.lock();
            IQX_Frame frame;
            // The wait is shorter when the lock is held, since a stop or close has to wait for it.
            if (IQX_GetFrame(handle, &frame, mayHold ? 100 : 20) != IQX_OK) {
                // Frees the mutex before the pause, which gives a waiting stop or close its
                // chance.
                lock = {};
                m_fetchDice.pause(stop, 1, 40);
                continue;
            }
            check(frame, "when it was fetched");
            // Relaxed order is enough, as readers only compare the number and draw no conclusion
            // about other data.
            m_frames.fetch_add(1, std::memory_order_relaxed);
            if (!lock.owns_lock())
                lock.lock();
            m_held.push_back(frame);
            // The number to keep is drawn anew for each frame, from 0 to 2, so frames are held for
            // varying times.
            keepAtMost(m_target.heldFrames == HeldFrames::never ? 0 : m_fetchDice.between(0, MostFramesHeld), handle);
        }
        // Now and then the application is late, and the stream runs out of buffers.
        if (m_fetchDice.percent(1))
            m_fetchDice.pause(stop, 0, 500);
    }
    // The last held frames go back here, before the join in destroyHandle() lets the handle be
    // destroyed.
    const std::lock_guard lock(m_heldMutex);
    keepAtMost(0, handle);
}

// The frame is only checked and counted, never held or released. Fetched frames and those of the
// callback add to the same count.
void Station::onFrame(IQX_Frame* frame, void* station)
{
    auto& self = *static_cast<Station*>(station);
    self.check(*frame, "in the callback");
    self.m_frames.fetch_add(1, std::memory_order_relaxed);
}

void Station::check(const IQX_Frame& frame, const char* when) const
{
    if (m_target.isExact(frame))
        return;
    const IQX_FrameInfo& info = frame.frameInfo;
    using std::to_string;
    std::string first;
    // At most 8 bytes, and fewer for a smaller image: a size of 3 shows three values, a size of 0
    // none.
    for (size_t index = 0; index < std::min<size_t>(info.imageSize, 8); ++index)
        first += " " + to_string(frame.pData[index]);
    giveUp("wrong frame: " + name() + "'s block " + to_string(info.blockID) + " " + when + ": status " +
           to_string(info.frameStatus) + ", format " + to_string(info.imagePixelFormat) + ", " +
           to_string(info.imageWidth) + " x " + to_string(info.imageHeight) + " in " + to_string(info.imageSize) +
           " bytes, beginning" + first);
}

} // namespace Soak
