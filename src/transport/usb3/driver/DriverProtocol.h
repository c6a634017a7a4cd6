#pragma once

#include <cstdint>
#include <vector>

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

/// An entry of the stream ring and of the message ring, one per buffer; the bytes not named here are the driver's.
namespace RingEntry {
inline constexpr uint32_t EntrySize = 112;
inline constexpr uint32_t EntryBuffer = 0;      ///< u64 address of the buffer
inline constexpr uint32_t EntryBufferSize = 32; ///< u32 bytes of the buffer
} // namespace RingEntry

/// The input of StartStream is the whole stream ring that the client built: this header, then an entry per buffer.
/// The ring and its buffers stay the client's, and valid until ReleaseStreamRing; the driver reads the geometry and the
/// buffers from it and writes its counters into it.
namespace StreamRing {
inline constexpr uint32_t DeviceHandle = 0; ///< u64
inline constexpr uint32_t PayloadSize = 8;
inline constexpr uint32_t Count = 12;
inline constexpr uint32_t Channel = 16;
inline constexpr uint32_t TransferSize = 20;
inline constexpr uint32_t TransferCountPlus2 = 24;
inline constexpr uint32_t FinalTransfer1 = 28;
inline constexpr uint32_t FinalTransfer2 = 32;
inline constexpr uint32_t BufferSize = 36;
inline constexpr uint32_t ExtraSize = 40;
inline constexpr uint32_t GrabModel = 44; ///< u8
inline constexpr uint32_t StartByte = 45; ///< u8, the configuration's byte 25
inline constexpr uint32_t StartWord = 48; ///< the configuration's word 28
inline constexpr uint32_t Word52 = 52;
inline constexpr uint32_t SelfAddress = 104; ///< u64
inline constexpr uint32_t TotalSize = 112;
inline constexpr uint32_t Word116 = 116;
inline constexpr uint32_t GrabStrategy = 124;
/// errorImage, lostPacketImage, overrideImage, missingBlock and imageReceived, u32 each.
inline constexpr uint32_t Counters = 308;
/// Frames and bytes per second, u64 each, in hundredths.
inline constexpr uint32_t Rates = 328;
inline constexpr uint32_t ErrorImage = Counters;
inline constexpr uint32_t ImageReceived = Counters + 16;
inline constexpr uint32_t Entries = 1104;
using namespace RingEntry;
/// Each buffer holds this much beyond the payload: its U3VBufferRecord, the leader, the trailer and the rounding.
inline constexpr uint32_t BufferSlack = 16384;

inline constexpr uint64_t ringSize(uint64_t count)
{
    return Entries + EntrySize * count;
}
} // namespace StreamRing

/// The driver's reading of a stream ring: how each frame is cut into transfers, and the buffers that it fills. Each
/// buffer holds a U3VBufferRecord, the leader, the payload and the trailer at the offsets of Layout.
struct StreamStart {
    uint8_t* ring = nullptr; ///< where the counters go; none without
    std::vector<uint8_t*> buffers;
    uint32_t transferSize = 0;
    uint32_t transferCount = 0;
    uint32_t finalTransfer1 = 0;
    uint32_t finalTransfer2 = 0;
    uint8_t grabModel = 0; ///< as U3VStreamConfig's: 2 and 3 take the frames of a second cable too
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
using namespace RingEntry;
/// Each buffer begins with its U3VMsgRecord; the packet follows from here, with room for the ring's buffer size.
inline constexpr uint32_t PacketOffset = 64;

inline constexpr uint64_t ringSize(uint64_t count)
{
    return Entries + EntrySize * count;
}
} // namespace MessageRing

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

/// A notice of the driver's about a stream: codes 2 to 5 (2 a notice cleared, 3 packets lost, 4 an image error, 5 the
/// stream wants a restart).
struct StreamNotification {
    NotificationKind kind;
    uint32_t code;
    uint64_t handle; ///< as registered with RegisterHandle
    uint32_t channel;
    uint32_t reserved;
    uint64_t blockId;
    uint64_t timeStamp;
};

/// The version of the client.
inline constexpr char ClientVersion[] = "2.0.0.377133";

} // namespace Korva::KRGenTL::U3vDriver
