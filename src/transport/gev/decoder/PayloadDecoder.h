#pragma once

#include "transport/gev/BlockDelivery.h"
#include "transport/gev/decoder/DecoderTexts.h"

namespace Korva::KRGenTL {

/// The decoder for a stream with these settings, with its threads running. Null when the payloads are to be delivered
/// as they come: without compression, or with a mode that is not known. `texts` must outlive it.
std::unique_ptr<IPayloadDecoder> makePayloadDecoder(const SImageCompressInfo& settings,
                                                    const DecoderTexts& texts = DecoderTexts::gigeVision);

} // namespace Korva::KRGenTL
