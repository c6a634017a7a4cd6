#pragma once

#include <cstdint>

/// What the CameraLink capture card's driver and its client agree on beyond the public records.
namespace Korva::KRGenTL::ClCard {

namespace Code {
inline constexpr uint32_t ReadSerial = 0x22200A;  ///< out: the bytes of the next packet, as many as fit
inline constexpr uint32_t WriteSerial = 0x22200C; ///< in: the bytes for the camera
inline constexpr uint32_t GetBuffer = 0x222010;   ///< out: u64 buffer address
inline constexpr uint32_t QueueBuffer = 0x222014; ///< in: u64 buffer address
inline constexpr uint32_t StartStream = 0x222018; ///< in: the stream block
inline constexpr uint32_t StopStream = 0x22201C;
inline constexpr uint32_t SoftTrigger = 0x222020; ///< in: i32
inline constexpr uint32_t ReleaseBlock = 0x222024;
inline constexpr uint32_t Open = 0x222028;      ///< in: the 320-byte open record
inline constexpr uint32_t BoardInfo = 0x22202C; ///< out: CLCardBoardInfo
inline constexpr uint32_t SetBoard = 0x222030;  ///< in: CLCardBoardSetting
inline constexpr uint32_t ClearFrames = 0x222034;
inline constexpr uint32_t OpenEvent = 0x222038; ///< in: the event ring
inline constexpr uint32_t CloseEvent = 0x22203C;
} // namespace Code

/// The start of the block that the client shares with the driver while it streams.
namespace Block {
inline constexpr uint32_t Self = 0, Size = 8, Handle = 16, BufferSize = 24, BufferCount = 28, Zero = 32,
                          AllocationSize = 36, GrabStrategy = 40;
inline constexpr uint32_t FirstCounter = 204, DmaBufferCount = 208, Overridden = 212, MissingBlocks = 216,
                          ImagesReceived = 220, MissingInterrupts = 224, FrameRate = 232, Transfers = 240,
                          MissingCompleted = 248;
inline constexpr uint32_t Entries = 408, EntrySize = 128, Headroom = 4096, MaxBuffers = 32;
} // namespace Block

/// The event ring that the client shares with the driver once the event channel is open.
namespace Ring {
inline constexpr uint32_t Self = 0, Size = 8, Count = 12, BufferSize = 16, AllocationSize = 20, Slack = 24, Zero = 84,
                          Ready = 244, Pending = 248;
inline constexpr uint32_t Entries = 288, EntrySize = 112, EntryAddress = 0, EntryAllocation = 32;
inline constexpr uint32_t MaxBufferSize = 1024, MinBuffers = 2, SlackBytes = 63;
/// The ring's size field has 16 bits.
inline constexpr uint32_t MaxBuffers = (0xFFFF - Entries) / EntrySize;
/// In each event buffer.
inline constexpr uint32_t BufferLength = 16, BufferNumber = 20, BufferData = 56;
} // namespace Ring

/// A stream notification of the family: the event's identity, then the driver's data.
namespace Notice {
inline constexpr uint8_t Guid[16] = {0xB6, 0xA5, 0x15, 0x33, 0xB3, 0x07, 0xBE, 0x40,
                                     0xA1, 0x0E, 0xDE, 0x2A, 0xE9, 0xC9, 0x85, 0xAF};
inline constexpr uint32_t Data = 16; ///< where the data begin, after the identity
inline constexpr uint32_t Kind = 4, Handle = 8, Third = 16, Fourth = 24, Second = 32, First = 36, DataSize = 40;
} // namespace Notice

/// The driver frame header before the image in each buffer.
namespace Frame {
inline constexpr uint32_t HeaderSize = 1024;
inline constexpr uint32_t PixelFormat = 4, BlockId = 8, TimeStamp = 16, Width = 24, Height = 28, WidthAlt = 32,
                          HeightAlt = 36, PaddingX = 40, PaddingY = 42, Selector = 44, ImageStatus = 48,
                          FrameStatus = 52, ActualPixels = 56;
} // namespace Frame

inline constexpr uint32_t portCount = 4;

} // namespace Korva::KRGenTL::ClCard
