#pragma once

#include <cstdint>
#include <functional>
#include <optional>

/// The search for the largest stream packet that reaches the host. Sizes count UDP payload bytes, except where a name
/// says "register": the packet-size register includes the IP and UDP headers.
namespace Korva::KRGenTL {

inline constexpr uint32_t IpAndUdpHeaderSize = 28;
inline constexpr uint32_t DefaultPacketSize = 1472;

enum class ProbeResult { arrived, lost, refused };

/// Has the device send one test packet of the given size.
using PacketProbe = std::function<ProbeResult(uint32_t size)>;

/// Searches below the adapter's MTU, and gives the value for the packet-size register, with do-not-fragment set.
/// A device that sends no test packets gets what a standard network carries.
uint32_t searchPacketSizeRegister(std::optional<uint32_t> mtu, const PacketProbe& probe);

uint32_t testPacketRegister(uint32_t size);

uint32_t packetSizeFromRegister(uint32_t value);

} // namespace Korva::KRGenTL
