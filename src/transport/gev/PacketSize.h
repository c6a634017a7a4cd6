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

/// Where a search for the largest arriving size starts, and how far below a lost size it looks next.
struct PacketSearch {
    uint32_t first;
    uint32_t stepAfterLoss;
};

/// The largest size that arrived, by bisection from `search.first` in steps of 4; nothing when none did before the
/// sizes fell below DefaultPacketSize, or when the device refused a test.
std::optional<uint32_t> largestArrivingPacket(PacketSearch search, const PacketProbe& probe);

/// Searches below the adapter's MTU, and gives the value for the packet-size register, with do-not-fragment set.
/// A device that sends no test packets gets what a standard network carries.
uint32_t searchPacketSizeRegister(std::optional<uint32_t> mtu, const PacketProbe& probe);

/// The first size that the search down from a capture card's hint tests.
uint32_t firstHintedPacketSize(uint32_t hint);

/// Searches down from what a capture card says it takes, `hint` + 8, in steps of 1024 after each loss, and gives the
/// value for the packet-size register of the best size as it was proven, with do-not-fragment set; that of
/// DefaultPacketSize when nothing arrived. Nothing when no size was tested: the register then keeps its own value.
/// `found` says whether a test arrived.
std::optional<uint32_t> searchHintedPacketSizeRegister(uint32_t hint, const PacketProbe& probe, bool& found);

uint32_t testPacketRegister(uint32_t size);

uint32_t packetSizeFromRegister(uint32_t value);

} // namespace Korva::KRGenTL
