#include "soak/Station.h"

#include "soak/Journal.h"
#include "support/Environment.h"

#include <deque>
#include <future>

namespace Soak {
namespace {

constexpr std::chrono::seconds RecoveryLimit(60);
constexpr uint32_t FewestBuffers = 4;
constexpr uint32_t MostBuffers = 12;
constexpr uint32_t MostFramesHeld = 2;
constexpr uint32_t FirstMulticastGroup = 0xEF010200;

} // namespace

unsigned Station::operate(const std::stop_token& stop, Dice dice, bool withRival)
{
    if (!withRival || m_handle == nullptr)
        return takeSteps(stop, dice, true);

    // Neither destroys the handle: its address might next be another camera's, which the other would then close.
    auto rival = std::async(std::launch::async, &Station::takeSteps, this, stop, dice.split(), false);
    const unsigned steps = takeSteps(stop, dice, false) + rival.get();
    m_started = false;
    return steps;
}

unsigned Station::takeSteps(const std::stop_token& stop, Dice dice, bool mayDestroy)
{
    const uint32_t longestRest = !mayDestroy ? 200 : dice.percent(50) ? 1000 : 10'000;
    unsigned steps = 0;
    for (; dice.pause(stop, 0, m_started ? longestRest : 100); ++steps) {
        const uint32_t choice = dice.between(0, 99);
        if (m_handle == nullptr)
            createHandle();
        else if (!m_opened)
            open(dice);
        else if (!m_started && choice < 85)
            start(dice);
        else if (choice < 55)
            this->stop();
        else if (choice < 70)
            record("attach", IQX_AttachGrabbing(m_handle, dice.percent(60) ? onFrame : nullptr, this));
        else if (choice < 94 || !mayDestroy)
            close();
        else
            destroyHandle();
    }
    return steps;
}

unsigned Station::useFeatures(const std::stop_token& stop, Dice dice) const
{
    unsigned successes = 0;
    while (dice.pause(stop, 0, 100)) {
        double number;
        IQX_Text text;
        IQX_DeviceInfo info;
        IQX_StreamStatisticsInfo statistics;
        int result = IQX_OK;
        switch (dice.between(0, 7)) {
        case 0: result = IQX_SetDoubleFeatureValue(m_handle, "ExposureTime", dice.between(100, 5000)); break;
        case 1: result = IQX_SetEnumFeatureSymbol(m_handle, "GainSelector", dice.percent(50) ? "All" : "Red"); break;
        case 2: result = IQX_GetDoubleFeatureValue(m_handle, "DeviceTemperature", &number); break;
        case 3: result = IQX_GetStringFeatureValue(m_handle, "DeviceSerialNumber", text); break;
        case 4: result = IQX_ExecuteCommandFeature(m_handle, "TestEventGenerate"); break;
        case 5: result = IQX_GetDeviceInfo(m_handle, &info); break;
        case 6: result = IQX_GetStatisticsInfo(m_handle, &statistics); break;
        default: result = IQX_ClearFrameBuffer(m_handle); break;
        }
        successes += result == IQX_OK;
    }
    return successes;
}

bool Station::proveStreaming()
{
    const bool unaided = m_started;
    const auto startAnew = [&, dice = Dice(1)]() mutable {
        if (m_handle != nullptr)
            close();
        return (m_handle != nullptr || createHandle()) && open(dice) && start(dice);
    };
    if (!unaided && !eventually(startAnew, RecoveryLimit))
        giveUp(name() + " cannot be opened and started");

    // More than can have been waiting in the buffers.
    const uint64_t wanted = m_frames + MostBuffers + 3;
    if (!eventually([&] { return m_frames >= wanted; }, RecoveryLimit)) {
        const auto flag = [](const char* text, bool value) { return std::string(value ? ", " : ", not ") + text; };
        giveUp(name() + (unaided ? " has not resumed streaming" : " does not stream after a fresh start") +
               flag("open", IQX_IsOpen(m_handle)) + flag("grabbing", IQX_IsGrabbing(m_handle)) +
               flag("controlled", m_camera.isControlled()) + flag("acquiring", m_camera.isAcquiring()));
    }
    return unaided;
}

bool Station::usesDriver() const
{
    constexpr uint32_t AnyAmount = 1000;
    return IQX_GIGE_SetMaxLostPacketNum(m_handle, AnyAmount) == IQX_OK;
}

int Station::record(const char* call, int result) const
{
    note(name(), call + (" answered " + std::to_string(result)));
    return result;
}

bool Station::createHandle()
{
    const std::string key = m_camera.config().vendor + ":" + name();
    IQX_HANDLE handle = nullptr;
    if (record("create", IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str())) != IQX_OK)
        return false;
    m_handle = handle;
    m_fetcher = std::jthread([this, handle](const std::stop_token& stop) { fetchFrames(stop, handle); });
    return true;
}

void Station::destroyHandle()
{
    // Frames can only be released through their handle.
    m_fetcher = {};
    m_opened = m_started = false;
    if (record("destroy", IQX_DestroyHandle(m_handle.exchange(nullptr))) != IQX_OK)
        giveUp(name() + "'s handle cannot be destroyed");
}

bool Station::open(Dice& dice)
{
    if (record("open", IQX_Open(m_handle)) != IQX_OK) {
        close();
        return false;
    }
    m_opened = true;
    if (dice.percent(50)) {
        record("subscribe", IQX_SubscribeMsgChannelArg(
                                m_handle, [](const IQX_SMsgChannelArg*, void*) {}, nullptr));
        IQX_SubscribeStreamArg(
            m_handle, [](const IQX_SStreamArg*, void*) {}, nullptr);
        IQX_SubscribeParamUpdateArg(
            m_handle, [](const IQX_SParamUpdateArg*, void*) {}, nullptr);
    }
    return true;
}

bool Station::start(Dice& dice)
{
    if (dice.percent(50))
        reconfigure(dice);
    m_started = record("start", IQX_StartGrabbingEx(m_handle, 0, static_cast<int32_t>(dice.between(0, 1)))) == IQX_OK;
    return m_started;
}

void Station::reconfigure(Dice& dice)
{
    record("set width", IQX_SetIntFeatureValue(m_handle, "Width", 32 * dice.between(2, 10)));
    record("set height", IQX_SetIntFeatureValue(m_handle, "Height", 16 * dice.between(2, 12)));
    IQX_SetBufferCount(m_handle, dice.between(FewestBuffers, MostBuffers));
    if (dice.percent(25)) {
        const uint32_t number = m_camera.config().patternSeed;
        const bool multicast = dice.percent(50);
        const IQX_TransmissionType type = {multicast ? IQX_TRANSMISSION_MULTICAST : IQX_TRANSMISSION_UNICAST,
                                           FirstMulticastGroup + number,
                                           static_cast<uint16_t>(5000 + number),
                                           {}};
        record(multicast ? "multicast" : "unicast", IQX_GIGE_SetTransmissionType(m_handle, type));
    }
}

void Station::stop()
{
    m_started = false;
    record("stop", IQX_StopGrabbing(m_handle));
}

void Station::close()
{
    m_opened = m_started = false;
    record("close", IQX_Close(m_handle));
}

void Station::fetchFrames(const std::stop_token& stop, IQX_HANDLE handle)
{
    // Some frames are kept for a while, through whatever becomes of their stream, and must not change meanwhile.
    std::deque<IQX_Frame> held;
    const auto keepAtMost = [&](size_t count) {
        for (; held.size() > count; held.pop_front()) {
            check(held.front(), "when it was released");
            if (IQX_ReleaseFrame(handle, &held.front()) != IQX_OK)
                giveUp(name() + "'s frame cannot be released");
        }
    };

    while (!stop.stop_requested()) {
        IQX_Frame frame;
        if (IQX_GetFrame(handle, &frame, 100) != IQX_OK) {
            m_fetchDice.pause(stop, 1, 40);
            continue;
        }
        check(frame, "when it was fetched");
        m_frames.fetch_add(1, std::memory_order_relaxed);
        held.push_back(frame);
        keepAtMost(m_fetchDice.between(0, MostFramesHeld));
        // Now and then the application is late, and the stream runs out of buffers.
        if (m_fetchDice.percent(1))
            m_fetchDice.pause(stop, 0, 500);
    }
    keepAtMost(0);
}

void Station::onFrame(IQX_Frame* frame, void* station)
{
    auto& self = *static_cast<Station*>(station);
    self.check(*frame, "in the callback");
    self.m_frames.fetch_add(1, std::memory_order_relaxed);
}

void Station::check(const IQX_Frame& frame, const char* when) const
{
    const IQX_FrameInfo& info = frame.frameInfo;
    const uint32_t seed = m_camera.config().patternSeed;
    const size_t size = size_t{info.imageWidth} * info.imageHeight;
    const bool isSound = info.frameStatus == 0 && info.imagePixelFormat == Sim::Pixel::Mono8 && info.imageSize >= size;
    if (isSound && Sim::matchesPattern(info.blockID, frame.pData, size, seed))
        return;

    using std::to_string;
    std::string detail = "status " + to_string(info.frameStatus) + ", " + to_string(info.imageWidth) + " x " +
                         to_string(info.imageHeight) + " in " + to_string(info.imageSize) + " bytes";
    if (isSound) {
        const Sim::Bytes sent = Sim::pattern(info.blockID, size, seed);
        const auto firstWrong = std::mismatch(sent.begin(), sent.end(), frame.pData).first;
        detail += ", from byte " + to_string(firstWrong - sent.begin());
    }
    giveUp("wrong frame: " + name() + "'s block " + to_string(info.blockID) + " " + when + ": " + detail);
}

} // namespace Soak
