/*
 * Finds a packet size by having the device send test packets, and turns it into a register value.
 * Both searches share largestArrivingPacket and differ in the first size, the step after a loss
 * and what they subtract or add at the end. Sizes stay multiples of 4 throughout.
 */
#include "transport/gev/PacketSize.h"

#include "log/Log.h"
#include "transport/gev/Bootstrap.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

using namespace Bootstrap::PacketSize;

constexpr uint32_t standardMtu = DefaultPacketSize + IpAndUdpHeaderSize;
constexpr uint32_t step = 4;

constexpr uint32_t roundDown(uint32_t size)
{
    return size - size % step;
}

uint32_t upperBound(std::optional<uint32_t> mtu)
{
    if (!mtu) {
        QX_LOG_WARN("get NIC MTU Value Error Using Default Value %u", DefaultPacketSize);
        return DefaultPacketSize;
    }
    QX_LOG_INFO("get NIC MTU Value %u", *mtu);
    // The standard MTU of 1500 is used whole and gives 1472. Others lose a tenth: 9000 becomes
    // 8100, less 28 for the headers 8072.
    const uint32_t usable = *mtu == standardMtu ? *mtu : std::min(*mtu, SizeMask) * 9 / 10;
    QX_LOG_INFO("When Jumbo Packet is opened, The actual use of 90 percent MTU %u", usable);
    return roundDown(packetSizeFromRegister(usable));
}

constexpr uint32_t cardHintAllowance = 8;
constexpr uint32_t cardStepAfterLoss = 1024;

} // namespace

/// Tries the first size before all others, so that a clean path costs one test.
std::optional<uint32_t> largestArrivingPacket(PacketSearch search, const PacketProbe& probe)
{
    std::optional<uint32_t> best;
    // Sizes below `low` need no more tests, and those above `high` are ruled out. If 8072 is lost
    // with a step of 4, `high` is 8068 and 4032 comes next; if that arrives, `low` is 4036 and
    // 6052 follows.
    uint32_t low = 0;
    uint32_t high = search.first;
    uint32_t candidate = search.first;
    do {
        if (candidate < DefaultPacketSize) {
            QX_LOG_WARN("The test packet size(%u) is less than default NIC MTU Value, Using Default Value %u",
                        candidate, DefaultPacketSize);
            break;
        }
        switch (probe(candidate)) {
        // A refusal also discards a size that arrived earlier.
        case ProbeResult::refused: return std::nullopt;
        case ProbeResult::lost: high = candidate - std::min(candidate, search.stepAfterLoss); break;
        case ProbeResult::arrived:
            best = candidate;
            low = candidate + step;
            break;
        }
        candidate = roundDown((low + high) / 2);
    } while (low < high);
    return best;
}

uint32_t searchPacketSizeRegister(std::optional<uint32_t> mtu, const PacketProbe& probe)
{
    // Deliberately below what was proven: the stream's packets end up 56 bytes smaller than the test packet.
    const uint32_t proven = largestArrivingPacket({upperBound(mtu), step}, probe).value_or(DefaultPacketSize);
    // A proven 1472 gives 1444. The MTU caps the result, so an MTU of 1400, too small for any
    // test, gives 1400.
    const uint32_t size = proven - IpAndUdpHeaderSize;
    return DoNotFragment | std::min(size, roundDown(mtu.value_or(size)));
}

uint32_t firstHintedPacketSize(uint32_t hint)
{
    // The hint is the card's word: no test may reach the register's flags.
    return roundDown(std::min(hint, packetSizeFromRegister(SizeMask) - cardHintAllowance) + cardHintAllowance);
}

std::optional<uint32_t> searchHintedPacketSizeRegister(uint32_t hint, const PacketProbe& probe, bool& found)
{
    const uint32_t first = firstHintedPacketSize(hint);
    const std::optional<uint32_t> proven = largestArrivingPacket({first, cardStepAfterLoss}, probe);
    found = proven.has_value();
    // Below this size the search has called no probe.
    if (first < DefaultPacketSize)
        return std::nullopt;
    return DoNotFragment | (proven.value_or(DefaultPacketSize) + IpAndUdpHeaderSize);
}

uint32_t testPacketRegister(uint32_t size)
{
    return FireTestPacket | DoNotFragment | (size + IpAndUdpHeaderSize);
}

uint32_t packetSizeFromRegister(uint32_t value)
{
    // Raising small values to 28 first keeps the subtraction from wrapping: a register of 0 gives
    // 0.
    return std::max(value & SizeMask, IpAndUdpHeaderSize) - IpAndUdpHeaderSize;
}

} // namespace Korva::KRGenTL
