#include "sim/firmware/Sensor.h"

#include <algorithm>
#include <bit>

namespace Sim {

namespace {

// The values of the enumerations in Camera.xml.
enum AcquisitionMode : uint32_t { Continuous, SingleFrame, MultiFrame };
enum TriggerSelector : uint32_t { FrameStart, AcquisitionStart };
enum TriggerSource : uint32_t { Software };
enum EventSelector : uint32_t { ExposureEnd, FrameTrigger };

constexpr uint32_t Chunks[] = {ChunkId::FrameId, ChunkId::Timestamp, ChunkId::ExposureTime};
constexpr size_t ChunkTagSize = 8;
constexpr uint32_t SettingsSize = Reg::SettingsEnd - Reg::Settings;

} // namespace

Sensor::Sensor(Board& board, StreamChannel& stream, MessageChannel& messages)
    : m_board(board), m_stream(stream), m_messages(messages)
{
    setFactorySettings();
    m_userSets.fill(board.memory.get(Reg::Settings, SettingsSize));
    defineSettings();
    defineCommands();
}

void Sensor::setFactorySettings()
{
    const CameraConfig& config = m_board.config;
    Memory& memory = m_board.memory;
    memory.set32(Reg::SensorWidth, std::max(config.width, 2448u));
    memory.set32(Reg::SensorHeight, std::max(config.height, 2048u));
    memory.set32(Reg::DeviceTemperature, std::bit_cast<uint32_t>(41.5f));

    memory.set32(Reg::Width, config.width);
    memory.set32(Reg::Height, config.height);
    memory.set32(Reg::PixelFormat, config.pixelFormat);
    memory.set32(Reg::TestPattern, static_cast<uint32_t>(config.picture));
    memory.set32(Reg::AcquisitionFrameCount, 1);
    memory.set32(Reg::AcquisitionFrameRate,
                 std::bit_cast<uint32_t>(static_cast<float>(config.frameRate > 0 ? config.frameRate : 50)));
    memory.set32(Reg::AcquisitionFrameRateEnable, config.frameRate > 0);
    memory.set64(Reg::ExposureTime, std::bit_cast<uint64_t>(10000.0));
    memory.set64(Reg::Gamma, std::bit_cast<uint64_t>(1.0));
    memory.set32(Reg::Brightness, 50);
    memory.set32(Reg::Contrast, 50);
    memory.set32(Reg::TriggerMode, config.triggered);
    memory.set32(Reg::ChunkModeActive, config.chunks);
    for (uint32_t i = 0; i < std::size(Chunks); ++i)
        memory.set32(Reg::ChunkEnable + 4 * i, config.chunks);
}

void Sensor::defineSettings()
{
    Memory& memory = m_board.memory;
    const auto defineRange = [&](uint32_t address, uint32_t lowest, uint32_t highest) {
        memory.define({.address = address, .onWrite = [=](const Write& write) {
                           const bool fits = write.value() >= lowest && write.value() <= highest;
                           return fits ? Status::Success : Status::InvalidParameter;
                       }});
    };

    memory.define({Reg::Settings, SettingsSize});
    memory.define({Reg::GainSelector, Reg::ThroughputLimit + 4 - Reg::GainSelector});
    defineRange(Reg::Width, 1, get(Reg::SensorWidth));
    defineRange(Reg::Height, 1, get(Reg::SensorHeight));
    defineRange(Reg::UserSetSelector, 0, m_userSets.size() - 1);
    defineRange(Reg::UserSetDefault, 0, m_userSets.size() - 1);
    memory.define({.address = Reg::SensorWidth,
                   .size = Reg::AcquisitionStatus + 4 - Reg::SensorWidth,
                   .writable = false,
                   .onRead = [this](uint32_t, uint32_t) { refreshStatus(); }});
}

void Sensor::defineCommands()
{
    Memory& memory = m_board.memory;
    memory.defineCommand(Reg::AcquisitionStart, [this] { start(); });
    memory.defineCommand(Reg::AcquisitionStop, [this] { stop(); });
    memory.defineCommand(Reg::TriggerSoftware, [this] { trigger(Software); });
    memory.defineCommand(Reg::UserSetLoad, [this] { loadUserSet(get(Reg::UserSetSelector)); });
    memory.defineCommand(Reg::UserSetSave, [this] {
        if (const uint32_t index = get(Reg::UserSetSelector); index != 0)
            m_userSets.at(index) = m_board.memory.get(Reg::Settings, SettingsSize);
    });
    memory.defineCommand(Reg::TestEventGenerate, [this] {
        m_messages.send({{.id = EventId::Test, .data = Writer().u32(++m_testEvents).take()}});
    });
    for (uint32_t address : Reg::OtherCommands)
        memory.defineCommand(address, [] {});
}

void Sensor::refreshStatus()
{
    m_board.memory.set32(Reg::PayloadSize, payloadSize());
    m_board.memory.set32(Reg::AcquisitionStatus, m_acquiring);
}

void Sensor::reset()
{
    stop();
    m_framesOrdered = 0;
    Memory& memory = m_board.memory;
    memory.set(Reg::GainSelector, Bytes(Reg::UserSetDefault - Reg::GainSelector));
    memory.set32(Reg::ThroughputLimit,
                 static_cast<uint32_t>(std::min<uint64_t>(m_board.config.bitsPerSecond / 8, UINT32_MAX)));
    loadUserSet(get(Reg::UserSetDefault));
}

void Sensor::loadUserSet(uint32_t index)
{
    m_board.memory.set(Reg::Settings, m_userSets.at(index));
}

void Sensor::start()
{
    const uint32_t mode = get(Reg::AcquisitionMode);
    m_framesLeft = mode == SingleFrame ? 1 : mode == MultiFrame ? get(Reg::AcquisitionFrameCount) : UINT64_MAX;
    m_acquiring = m_framesLeft != 0;
    m_awaitsStartTrigger = get(Reg::TriggerMode, AcquisitionStart) != 0;
    m_nextFreeRun = Clock::now();
}

void Sensor::stop()
{
    m_acquiring = false;
    m_triggers = 0;
}

void Sensor::trigger(uint32_t source)
{
    const auto isArmed = [&](TriggerSelector selector) {
        return m_acquiring && get(Reg::TriggerMode, selector) != 0 && get(Reg::TriggerSource, selector) == source;
    };
    if (isArmed(AcquisitionStart))
        m_awaitsStartTrigger = false;
    if (isArmed(FrameStart) && !m_awaitsStartTrigger)
        ++m_triggers;
}

Time Sensor::run(Time now)
{
    if (!m_stream.isOpen()) {
        m_framesOrdered = 0;
        return Never;
    }
    if (m_stream.isBusy())
        return Never;

    const Time due = nextFrameTime();
    if (due == Never)
        m_stream.releaseHeldPackets();
    if (due > now)
        return due;

    if (hasOrders())
        --m_framesOrdered;
    else
        countAcquiredFrame(now);
    expose();
    return now;
}

Time Sensor::nextFrameTime() const
{
    if (hasOrders() || m_triggers != 0)
        return {};
    const bool runsFree = m_acquiring && !m_awaitsStartTrigger && get(Reg::TriggerMode, FrameStart) == 0;
    return runsFree ? m_nextFreeRun : Never;
}

void Sensor::countAcquiredFrame(Time now)
{
    if (m_triggers != 0)
        --m_triggers;
    if (--m_framesLeft == 0)
        stop();

    const double rate = std::bit_cast<float>(get(Reg::AcquisitionFrameRate));
    const bool isLimited = get(Reg::AcquisitionFrameRateEnable) != 0 && rate >= 0.001;
    const std::chrono::nanoseconds period(isLimited ? static_cast<int64_t>(1e9 / rate) : 0);
    // A frame that is late by a whole period, or a triggered one, starts the schedule anew.
    const bool onSchedule = m_nextFreeRun <= now && now < m_nextFreeRun + period;
    m_nextFreeRun = (onSchedule ? m_nextFreeRun : now) + period;
}

void Sensor::expose()
{
    Frame frame = describeFrame();
    frame.blockId = m_stream.takeBlockId();
    frame.timestamp = m_board.timestamp();
    for (auto [selector, id] : {std::pair(FrameTrigger, EventId::FrameTrigger), {ExposureEnd, EventId::ExposureEnd}}) {
        if (get(Reg::EventNotification, selector) != 0)
            m_messages.send({{.id = id, .blockId = frame.blockId, .timestamp = frame.timestamp, .channel = 0}});
    }

    Payload payload = imageOf(frame);
    const auto hook = m_frameHook;
    if (hook || frame.payloadType != PayloadType::Image) {
        frame.payload = payload.bytes ? *payload.bytes : pattern(frame.blockId, payload.size, payload.patternSeed);
        if (frame.payloadType != PayloadType::Image)
            frame.payload = withChunks(frame, frame.payload);
        if (hook)
            (*hook)(frame);
        payload.size = frame.payload.size();
        payload.bytes = std::make_shared<Bytes>(std::move(frame.payload));
    }
    m_stream.begin(frame, std::move(payload));
}

Frame Sensor::describeFrame() const
{
    return {.payloadType = get(Reg::ChunkModeActive) != 0 ? m_board.config.chunkPayloadType : PayloadType::Image,
            .pixelFormat = get(Reg::PixelFormat),
            .width = get(Reg::Width),
            .height = get(Reg::Height),
            .offsetX = get(Reg::OffsetX),
            .offsetY = get(Reg::OffsetY)};
}

Payload Sensor::imageOf(const Frame& frame)
{
    if (static_cast<Picture>(get(Reg::TestPattern)) != Picture::Scene)
        return {.size = frame.imageSize(), .patternSeed = m_board.config.patternSeed};

    const std::array shape{frame.width, frame.height, frame.pixelFormat};
    if (!m_scene || shape != m_sceneShape) {
        m_scene = std::make_shared<Bytes>(scene(frame.width, frame.height, frame.pixelFormat));
        m_sceneShape = shape;
    }
    return {m_scene, m_scene->size()};
}

Bytes Sensor::withChunks(const Frame& frame, ByteView image) const
{
    Bytes payload;
    payload.reserve(payloadSize());
    appendChunk(payload, ChunkId::Image, image);
    const uint64_t values[] = {frame.blockId, frame.timestamp, m_board.memory.get64(Reg::ExposureTime)};
    for (uint32_t i = 0; i < std::size(Chunks); ++i) {
        if (get(Reg::ChunkEnable, i) != 0)
            appendChunk(payload, Chunks[i], Writer().u64(values[i]).take());
    }
    return payload;
}

uint32_t Sensor::payloadSize() const
{
    const Frame frame = describeFrame();
    size_t size = frame.imageSize();
    if (frame.payloadType != PayloadType::Image) {
        size += -size % 4 + ChunkTagSize;
        for (uint32_t i = 0; i < std::size(Chunks); ++i)
            size += get(Reg::ChunkEnable, i) != 0 ? sizeof(uint64_t) + ChunkTagSize : 0;
    }
    return static_cast<uint32_t>(size);
}

} // namespace Sim
