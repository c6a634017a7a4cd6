#pragma once

#include <cstdint>

/// What the USB3 Vision driver and its client say to each other: request codes, and the records of its notifications.
namespace Korva::KRGenTL::U3vDriver {

namespace Code {
inline constexpr uint32_t ResetDevice = 0x220004;
inline constexpr uint32_t SendControl = 0x220010;
inline constexpr uint32_t ReceiveControl = 0x220014;
inline constexpr uint32_t StartStream = 0x220018;
inline constexpr uint32_t StopStream = 0x22001C;
inline constexpr uint32_t GetStreamBuffer = 0x220020;
inline constexpr uint32_t QueueStreamBuffer = 0x220024;
inline constexpr uint32_t SendControlAsync = 0x220034;
inline constexpr uint32_t ReleaseStreamRing = 0x220038;
inline constexpr uint32_t RegisterHandle = 0x22003C;
inline constexpr uint32_t ClearFrameBuffers = 0x220040;
inline constexpr uint32_t StartMessageEvents = 0x220044;
inline constexpr uint32_t StopMessageEvents = 0x220048;
inline constexpr uint32_t GetMessageBuffer = 0x22004C;
inline constexpr uint32_t QueueMessageBuffer = 0x220050;
/// Ours: the stream's counters, as StreamCounters.
inline constexpr uint32_t GetStreamCounters = 0x220060;
inline constexpr uint32_t ResetStreamCounters = 0x220064;
} // namespace Code

/// The input of SendControl and ReceiveControl: this header, then the data or the room for it.
struct ControlHeader {
    uint32_t length;
    uint32_t timeout; ///< milliseconds
};
inline constexpr uint32_t MaxSendRequest = 1032;
inline constexpr uint32_t MaxReceiveRequest = 1044;
/// ReceiveControl answers in the same layout: the length received, then the data from this offset.
inline constexpr uint32_t ReceivedDataOffset = 8;

/// The input of StartStream. The buffers are the client's; each holds a U3VBufferRecord, the leader, the payload and
/// the trailer at the offsets below, and stays valid until StopStream.
struct StreamStart {
    uint64_t buffers; ///< the address of `count` buffer addresses
    uint32_t count;
    uint32_t transferSize;
    uint32_t transferCount;
    uint32_t finalTransfer1;
    uint32_t finalTransfer2;
    uint8_t grabModel; ///< as U3VStreamConfig's: 2 and 3 take the frames of a second cable too
    uint8_t reserved[3];
};

/// Whether the grab model is one of a camera that streams over two cables.
inline constexpr bool overTwoCables(uint8_t grabModel)
{
    return grabModel == 2 || grabModel == 3;
}

/// Whether a frame of the grab model may hold less than the whole payload.
inline constexpr bool variableLength(uint8_t grabModel)
{
    return grabModel == 1 || grabModel == 3;
}

namespace Layout {
inline constexpr uint32_t LeaderOffset = 64;
inline constexpr uint32_t LeaderRoom = 512;
/// A payload transfer must start a whole packet: SuperSpeed packets are 1024 bytes.
inline constexpr uint32_t PayloadOffset = 1024;
inline constexpr uint32_t TrailerRoom = 1024;

inline constexpr uint64_t payloadRoom(uint64_t payload)
{
    return (payload + 1023) & ~uint64_t{1023};
}
inline constexpr uint64_t bufferSize(uint64_t payload)
{
    return PayloadOffset + payloadRoom(payload) + TrailerRoom;
}
} // namespace Layout

/// The input of StartMessageEvents: the ring that U3V_startMsgEvent built, which stays valid until StopMessageEvents.
struct MessageStart {
    uint64_t ring;
    uint32_t size;
    uint32_t reserved;
};

/// The message ring: a header, then an entry per buffer. The driver writes the counters and the buffers.
namespace MessageRing {
inline constexpr uint32_t SelfAddress = 0; ///< u64
inline constexpr uint32_t TotalSize = 8;
inline constexpr uint32_t Count = 12;
inline constexpr uint32_t BufferSize = 16;
inline constexpr uint32_t LostPacketEvent = 184;
inline constexpr uint32_t OverrideEvent = 188;
inline constexpr uint32_t MissingBlock = 192;
inline constexpr uint32_t EventReceived = 196;
inline constexpr uint32_t Entries = 200;
inline constexpr uint32_t EntrySize = 112;
inline constexpr uint32_t EntryBuffer = 0;      ///< u64 address of the buffer
inline constexpr uint32_t EntryBufferSize = 32; ///< u32 bytes of the buffer
/// Each buffer begins with its U3VMsgRecord; the packet follows from here, with room for the ring's buffer size.
inline constexpr uint32_t PacketOffset = 64;

inline constexpr uint32_t ringSize(uint32_t count)
{
    return Entries + EntrySize * count;
}
} // namespace MessageRing

struct StreamCounters {
    uint32_t delivered;
    uint32_t incomplete;
    uint32_t refusedSubmissions;
    uint32_t reserved;
    uint64_t framesPerSecond100; ///< of the last second or so
    uint64_t bytesPerSecond100;
};

/// The status of a filled buffer that is not whole.
inline constexpr uint16_t IncompleteFrame = 4;

enum class NotificationKind : uint32_t { stream = 0, deviceStatus = 1 };

struct StatusNotification {
    NotificationKind kind;
    uint32_t status; ///< 1 the camera came back, 0 it went away
    uint64_t handle; ///< as registered with RegisterHandle
    uint32_t slave;
    uint32_t mode;
    uint32_t flag;
};

/// The version of the client.
inline constexpr char ClientVersion[] = "2.0.0.377133";

} // namespace Korva::KRGenTL::U3vDriver
