#pragma once

#include <cstdint>

/// What the PCIe camera driver and its client agree on beyond the public records.
namespace Korva::KRGenTL::PcieDriver {

namespace Code {
inline constexpr uint32_t SendPacket = 0x222000;    ///< in: one control packet; waits until it is sent
inline constexpr uint32_t ReceivePacket = 0x222004; ///< out: the device's next control packet, without its length
inline constexpr uint32_t GetBuffer = 0x222010;     ///< out: u64 address of a filled buffer, 0 for none
inline constexpr uint32_t QueueBuffer = 0x222014;   ///< in: u64 address
inline constexpr uint32_t StartStream = 0x222018;   ///< in: the whole stream block
inline constexpr uint32_t StopStream = 0x22201C;
inline constexpr uint32_t SoftTrigger = 0x222020; ///< in: i32
inline constexpr uint32_t ReleaseBlock = 0x222024;
} // namespace Code

/// The start of the block that the client shares with the driver, little-endian. The driver's counters follow.
struct StreamBlockHeader {
    uint64_t self; ///< the block's own address
    uint32_t blockSize;
    uint32_t zero0;
    uint64_t handle;
    uint32_t bufferSize; ///< of the pixels
    uint32_t bufferCount;
    uint32_t zero1;
    uint32_t roomSize; ///< buffer size + 4096
    uint32_t zero2;
    uint32_t two;
};
static_assert(sizeof(StreamBlockHeader) == 48);

inline constexpr uint32_t countersOffset = 0x0CC; ///< five u32: the counters of PCIeStreamStatistics
inline constexpr uint32_t ratesOffset = 0x0E8;    ///< u64 frames and u64 bytes per second, in hundredths
inline constexpr uint32_t entriesOffset = 0x198;  ///< one entry per buffer, the driver's
inline constexpr uint32_t entrySize = 128;
inline constexpr uint32_t roomExtra = 4096;
inline constexpr uint32_t headerTwo = 2;

/// A driver buffer: the leader, the pixels, then the trailer; fields little-endian.
namespace Buffer {
inline constexpr uint32_t LeaderSize = 1024;
inline constexpr uint32_t BlockId = 8;        ///< u64
inline constexpr uint32_t TimeStamp = 20;     ///< u64
inline constexpr uint32_t PixelFormat = 28;   ///< u32
inline constexpr uint32_t Width = 32;         ///< u32
inline constexpr uint32_t Height = 36;        ///< u32
inline constexpr uint32_t PaddingX = 48;      ///< u16
inline constexpr uint32_t PayloadSize = 56;   ///< u64, of which the low 32 bits count
inline constexpr uint32_t TrailerStatus = 16; ///< u16, from the trailer's start
inline constexpr uint32_t TrailerSize = 32;
} // namespace Buffer

/// A driver notification: the device event of a handle, 40 bytes.
struct EventNotification {
    uint32_t unused;
    uint32_t zero;   ///< other values are not device events
    uint64_t handle; ///< as put into the stream block
    uint64_t third;
    uint64_t fourth;
    uint32_t second;
    uint32_t first;
};
static_assert(sizeof(EventNotification) == 40);

inline constexpr char ClientVersion[] = "1.0.0.$WCREV$";

} // namespace Korva::KRGenTL::PcieDriver
