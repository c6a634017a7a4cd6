#pragma once

#include <cstdint>

/// What the capture card's driver and its client agree on beyond the public records.
namespace Korva::KRGenTL::GigECard {

namespace Code {
inline constexpr uint32_t Open = 0x222008;            ///< in: SGigECardOpenParam
inline constexpr uint32_t DeviceInfo = 0x222040;      ///< out: SGigECardDeviceInfo
inline constexpr uint32_t SetDeviceInfo = 0x222044;   ///< in: SGigECardSetInfo
inline constexpr uint32_t ReadBoard = 0x22204A;       ///< out: the card's next answer packet
inline constexpr uint32_t WriteBoard = 0x22204C;      ///< in: a command packet for the card
inline constexpr uint32_t ForceBoardIp = 0x222058;    ///< in: SGigECardBoardNetInfo
inline constexpr uint32_t EnumCameras = 0x222084;     ///< in and out: SGigECardCameraList
inline constexpr uint32_t ForceCameraIp = 0x222088;   ///< in: SGigECardForceIpRequest; out: the acknowledge
inline constexpr uint32_t NegotiatePacket = 0x22208C; ///< in: SGigECardUdpRequest; out: u16 size that came back
inline constexpr uint32_t ReadCamera = 0x222092;      ///< out: the camera's next datagram
inline constexpr uint32_t WriteCamera = 0x222094;     ///< in: a GVCP datagram for the camera
inline constexpr uint32_t GetBuffer = 0x222098;       ///< out: BufferInfo
inline constexpr uint32_t QueueBuffer = 0x22209C;     ///< in: BufferInfo
inline constexpr uint32_t StartStream = 0x2220A0;     ///< in: the stream block
inline constexpr uint32_t StopStream = 0x2220A4;
inline constexpr uint32_t SoftTrigger = 0x2220A8; ///< in: i32
inline constexpr uint32_t ReleaseBlock = 0x2220AC;
inline constexpr uint32_t ClearFrames = 0x2220B0;
inline constexpr uint32_t SetUdpTarget = 0x2220B4; ///< in: SGigECardUdpTarget
inline constexpr uint32_t SendUdp = 0x2220B8;      ///< in: the datagram's payload
} // namespace Code

/// A filled buffer that the driver hands out, and takes back.
struct BufferInfo {
    uint64_t address; ///< 0: none
    uint32_t tag;     ///< what the driver wants back with the buffer
    uint8_t unused[60];
};
static_assert(sizeof(BufferInfo) == 72);

/// The start of the block that the client shares with the driver while it streams. The driver's counters follow.
struct StreamBlockHeader {
    uint64_t self;
    uint32_t blockSize;
    uint32_t unused0;
    uint64_t handle;
    uint32_t frameSize;
    uint32_t bufferCount;
    uint32_t zero0;
    uint32_t bufferSize; ///< frame size + room for the leader, trailer and the driver's record
    uint32_t grabStrategy;
    uint32_t unused1;
    uint32_t packetSize;
    uint32_t zero1;
    uint64_t zero2;
};
static_assert(sizeof(StreamBlockHeader) == 64);

inline constexpr uint32_t countersOffset = 200; ///< five u32, then two u64 rates in hundredths
inline constexpr uint32_t ratesOffset = 224;
inline constexpr uint32_t buffersOffset = 400; ///< one area per buffer, the driver's
inline constexpr uint32_t bufferAreaSize = 112;
inline constexpr uint32_t bufferHeadroom = 16384;
inline constexpr uint32_t portCount = 4;

} // namespace Korva::KRGenTL::GigECard
