#pragma once

#include "transport/gige/CommandChannel.h"

namespace Korva::KRGenTL {

/// Agrees the packet size of a stream channel with the device, by test packets, and returns it in UDP payload bytes.
/// The channel must point at `socket` already, and nobody else may be reading that.
std::optional<uint32_t> negotiatePacketSize(CCommandChannel& command, BQX::CSockDgram& socket, uint16_t channel,
                                            std::optional<uint32_t> mtu);

/// The packet size that the device has now, in UDP payload bytes.
std::optional<uint32_t> readPacketSize(CCommandChannel& command, uint16_t channel);

} // namespace Korva::KRGenTL
