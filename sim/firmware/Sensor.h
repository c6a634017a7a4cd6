#pragma once

#include "sim/firmware/MessageChannel.h"
#include "sim/firmware/StreamChannel.h"

namespace Sim {

/// The features of Camera.xml: decides when there is a frame and what is in it.
class Sensor {
public:
    Sensor(Board& board, StreamChannel& stream, MessageChannel& messages);

    /// Stops, and loads the default user set.
    void reset();
    void stop();
    bool isAcquiring() const { return m_acquiring; }

    /// Brings the read-only registers that follow from the settings up to date.
    void refreshStatus();

    /// `source` is a value of TriggerSource.
    void trigger(uint32_t source);
    void orderFrames(unsigned count) { m_framesOrdered += count; }
    bool hasOrders() const { return m_framesOrdered != 0; }
    void setFrameHook(std::function<void(Frame&)> hook) { m_frameHook = makeHook(std::move(hook)); }

    /// Hands the stream channel a frame if one is due and it is free, and says when the next is due.
    Time run(Time now);

private:
    void defineSettings();
    void defineCommands();
    void setFactorySettings();
    void loadUserSet(uint32_t index);
    uint32_t get(uint32_t address, uint32_t index = 0) const { return m_board.memory.get32(address + 4 * index); }

    void start();
    Time nextFrameTime() const;
    void countAcquiredFrame(Time now);
    void expose();
    Frame describeFrame() const;
    Payload imageOf(const Frame& frame);
    Bytes withChunks(const Frame& frame, ByteView image) const;
    uint32_t payloadSize() const;

    Board& m_board;
    StreamChannel& m_stream;
    MessageChannel& m_messages;
    std::array<Bytes, 3> m_userSets;
    Hook<std::function<void(Frame&)>> m_frameHook;

    bool m_acquiring = false;
    bool m_awaitsStartTrigger = false;
    uint64_t m_framesLeft = 0;
    unsigned m_triggers = 0;
    unsigned m_framesOrdered = 0;
    Time m_nextFreeRun;
    uint32_t m_testEvents = 0;

    std::array<uint32_t, 3> m_sceneShape{};
    std::shared_ptr<const Bytes> m_scene;
};

} // namespace Sim
