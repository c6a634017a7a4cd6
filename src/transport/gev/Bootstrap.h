/*
 * Gives bootstrap register addresses as compile-time constants and works out the
 * per-stream-channel ones from the channel's index. Each stream channel owns a block of 0x40
 * bytes, and the offset functions all build on streamChannelPort(), so the layout of the blocks is
 * stated once.
 */
#pragma once

#include <cstdint>

/// The GigE Vision bootstrap registers, and their bits in host byte order.
namespace Korva::KRGenTL::Bootstrap {

inline constexpr uint32_t FirstUrl = 0x0200;
inline constexpr uint32_t UrlSize = 512;
inline constexpr uint32_t MessageChannelCount = 0x0900;
inline constexpr uint32_t StreamChannelCount = 0x0904;
inline constexpr uint32_t GvcpCapability = 0x0934;
inline constexpr uint32_t HeartbeatTimeout = 0x0938; ///< milliseconds
inline constexpr uint32_t ControlChannelPrivilege = 0x0A00;
inline constexpr uint32_t MessageChannelPort = 0x0B00;
inline constexpr uint32_t MessageChannelDestination = 0x0B10;
inline constexpr uint32_t MessageChannelTimeout = 0x0B14; ///< milliseconds
inline constexpr uint32_t MessageChannelRetryCount = 0x0B18;

inline constexpr uint32_t MaxStreamChannels = 512;

// Channels count from 0 and the index is not checked here. Channel 2 has its block at 0x0D00 +
// 0x80 = 0x0D80, so its packet size is at 0x0D84 and its destination at 0x0D98.
constexpr uint32_t streamChannelPort(uint32_t channel)
{
    return 0x0D00 + 0x40 * channel;
}
constexpr uint32_t streamChannelPacketSize(uint32_t channel)
{
    return streamChannelPort(channel) + 0x04;
}
constexpr uint32_t streamChannelDestination(uint32_t channel)
{
    return streamChannelPort(channel) + 0x18;
}
constexpr uint32_t streamChannelSourcePort(uint32_t channel)
{
    return streamChannelPort(channel) + 0x1C;
}

namespace Capability {
inline constexpr uint32_t PacketResend = 0x4;
}

namespace Privilege {
inline constexpr uint32_t None = 0x0;
inline constexpr uint32_t Exclusive = 0x1;
inline constexpr uint32_t Control = 0x2;
inline constexpr uint32_t Switchover = 0x4;
} // namespace Privilege

namespace PacketSize {
// The two flags share one 32-bit word with the size, so a size must be masked out: 0x400005DC &
// SizeMask is 1500.
inline constexpr uint32_t FireTestPacket = 0x80000000;
inline constexpr uint32_t DoNotFragment = 0x40000000;
inline constexpr uint32_t SizeMask = 0xFFFF; ///< IP and UDP headers included
} // namespace PacketSize

} // namespace Korva::KRGenTL::Bootstrap
