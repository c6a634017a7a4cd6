#pragma once

#include "foundation/utils/ByteReader.h"

#include <optional>

namespace Korva::KRGenTL::Filter {

/// Addresses are in host byte order.
struct UdpDatagram {
    uint32_t sender = 0;
    uint32_t destination = 0;
    Bytes payload;
};

/// Makes the checks that the kernel would have made on the way to a socket; nothing for an IPv4 packet that fails one.
/// The UDP checksum is skipped when it is known to be good.
std::optional<UdpDatagram> parseUdpDatagram(Bytes packet, bool checksumIsGood);

} // namespace Korva::KRGenTL::Filter
