#pragma once

#include "qxsdk/driver/gige_filter.h"

#include <array>
#include <atomic>
#include <cstddef>

/// What the packet-filter driver and its client agree on: request codes, records and the memory that they share.
namespace Korva::KRGenTL::Filter {

inline constexpr const char* deviceName = R"(\\.\zaRovIDuvOviZoruzizu)";

namespace Code {
inline constexpr uint32_t Bind = 0x170038;          ///< in: BindRequest; out: 8 bytes, the low four the handle
inline constexpr uint32_t HandOverBlock = 0x170040; ///< in: the whole block
inline constexpr uint32_t WaitForItem = 0x170044;   ///< out: the item's address
inline constexpr uint32_t GiveItemBack = 0x170048;  ///< in: the item's address
inline constexpr uint32_t Start = 0x17004C;
inline constexpr uint32_t Stop = 0x170050;
inline constexpr uint32_t ServesAdapter = 0x17005C; ///< in: the MAC address
inline constexpr uint32_t Version = 0x170060;       ///< out: VersionText
inline constexpr uint32_t DropBlock = 0x17006C;
inline constexpr uint32_t ClearFrames = 0x170070;
} // namespace Code

using Mac = std::array<uint8_t, 6>;
using VersionText = std::array<char, 64>;

struct BindRequest {
    Mac mac;
    uint16_t port;
};

/// The driver writes these.
struct Counters {
    uint32_t resendPacket;
    uint32_t lostPacket;
    uint32_t resendRequest;
    uint32_t redundantPacket;
    uint32_t recoveredPacket;
    uint32_t invalidFormatPacket;
    uint8_t unused0[0x28];
    uint32_t imageError;
    uint32_t lostPacketBlock;
    uint32_t overrideImage;
    uint32_t tooManyConsecutiveResendsBlock;
    uint32_t tooManyLostPacketBlock;
    uint32_t tooManyResendRequestsBlock;
    uint32_t missingBlockID;
    uint32_t imageReceived;
    uint8_t unused1[0x48];
    uint64_t framesPer100Seconds;
    uint64_t bytesPer100Seconds;
};

struct BufferRecord {
    uint64_t address;
    uint8_t unused0[0x18];
    uint32_t size;
    uint32_t enlargedSize;
    uint64_t enlargedAddress;
    uint8_t unused1[0x40];
};

/// The head of the shared block; one BufferRecord per buffer follows it. The settings, the started flag and the
/// counters change while the other side runs, and are touched only through load() and store().
struct StreamControlBlock {
    uint32_t handle;
    uint32_t payloadSize;
    uint32_t bufferCount;
    uint32_t packetSize;
    uint16_t channel;
    uint16_t controlPort;
    uint32_t bufferSize;
    uint64_t ownAddress;
    uint16_t blockSize;
    uint16_t fixed1;
    uint32_t interPacketTimeout;
    uint32_t unused0;
    uint32_t grabStrategy;
    uint16_t fixed3;
    uint8_t resend;
    uint8_t monitor;
    uint32_t fixedMebibyte;
    uint32_t maxResendPackets;
    uint32_t maxLostPackets;
    uint32_t resendRetries;
    uint32_t deviceIp; ///< network byte order
    uint8_t unused1[0x18];
    uint16_t clearLength; ///< a region of each buffer that the driver wants zeroed at a start
    uint16_t clearOffset;
    uint8_t unused2[0x34];
    uint8_t started;
    uint8_t unused3[7];
    Counters counters;
    uint8_t unused4[0x2A8];

    BufferRecord& record(size_t index) { return reinterpret_cast<BufferRecord*>(this + 1)[index]; }
};

constexpr size_t blockSizeFor(size_t bufferCount)
{
    return sizeof(StreamControlBlock) + bufferCount * sizeof(BufferRecord);
}

/// What a buffer has beyond the payload size.
inline constexpr uint32_t bufferSurplus = 0x4000;

namespace ItemStatus {
inline constexpr uint16_t Complete = 0;
inline constexpr uint16_t BufferTooSmall = 5;
} // namespace ItemStatus

/// A data item and what precedes it. Its address is that of `item`.
struct ItemRecord {
    uint32_t unused0;
    uint32_t receiveTime;
    uint32_t unused1;
    uint32_t bytesMissing; ///< from the buffer's first size
    uint8_t unused2;
    uint8_t enlarged; ///< set by the client when the buffer's record names new memory
    uint16_t bufferIndex;
    uint32_t unused3;
    SFilterDataItem item;
};

struct Notification {
    static constexpr uint32_t kindStream = 0;
    static constexpr uint32_t kindNetwork = 1;
    static constexpr uint32_t linkDown = 0;

    uint32_t unused;
    uint32_t kind;
    uint32_t handle;
    uint32_t event;
    uint64_t blockId;
    uint64_t timeStamp;
    uint32_t channel;
    uint16_t detail;
};

template <class T>
T load(T& shared)
{
    return std::atomic_ref(shared).load(std::memory_order_acquire);
}

template <class T>
void store(T& shared, std::type_identity_t<T> value)
{
    std::atomic_ref(shared).store(value, std::memory_order_release);
}

/// Calls `visit` with each counter of `first` and its namesake in `second`.
template <class First, class Second, class Visit>
void forEachCounter(First& first, Second& second, Visit&& visit)
{
    visit(first.lostPacket, second.lostPacket);
    visit(first.resendPacket, second.resendPacket);
    visit(first.resendRequest, second.resendRequest);
    visit(first.redundantPacket, second.redundantPacket);
    visit(first.recoveredPacket, second.recoveredPacket);
    visit(first.invalidFormatPacket, second.invalidFormatPacket);
    visit(first.imageError, second.imageError);
    visit(first.lostPacketBlock, second.lostPacketBlock);
    visit(first.overrideImage, second.overrideImage);
    visit(first.tooManyConsecutiveResendsBlock, second.tooManyConsecutiveResendsBlock);
    visit(first.tooManyLostPacketBlock, second.tooManyLostPacketBlock);
    visit(first.tooManyResendRequestsBlock, second.tooManyResendRequestsBlock);
    visit(first.missingBlockID, second.missingBlockID);
    visit(first.imageReceived, second.imageReceived);
}

static_assert(sizeof(BindRequest) == 8 && sizeof(SFilterInfo) == 24 && sizeof(SStreamControlInfo) == 64);
static_assert(sizeof(SFilterStatistics) == 128 && sizeof(SFilterStreamEvent) == 64);
static_assert(sizeof(BufferRecord) == 0x70 && offsetof(BufferRecord, enlargedAddress) == 0x28);
static_assert(sizeof(StreamControlBlock) == 0x400 && offsetof(StreamControlBlock, deviceIp) == 0x44);
static_assert(offsetof(StreamControlBlock, clearLength) == 0x60 && offsetof(StreamControlBlock, started) == 0x98);
static_assert(offsetof(StreamControlBlock, counters.resendPacket) == 0xA0 &&
              offsetof(StreamControlBlock, counters.imageError) == 0xE0 &&
              offsetof(StreamControlBlock, counters.framesPer100Seconds) == 0x148);
static_assert(offsetof(ItemRecord, item) - offsetof(ItemRecord, receiveTime) == 20 &&
              offsetof(ItemRecord, item) - offsetof(ItemRecord, bufferIndex) == 6 &&
              offsetof(SFilterDataItem, receiveTime) == 44);
static_assert(offsetof(Notification, detail) == 36);

} // namespace Korva::KRGenTL::Filter
