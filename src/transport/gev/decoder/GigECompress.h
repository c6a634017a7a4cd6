#pragma once

#include "transport/gev/Gvsp.h"
#include "transport/gev/decoder/DecodeThreads.h"
#include "transport/gev/decoder/DecoderTexts.h"
#include "transport/gev/decoder/NearTables.h"

namespace Korva::KRGenTL {

/// Decodes the compressed images of one stream, in one of the two formats. One thread at a time calls it.
///
/// `frame` is what the leader and the trailer said; it alone decides how much is written, and a payload whose own
/// header says otherwise is refused. The one exception is a frame that ended early, whose header still has the
/// configured height. A payload that lacks lines is refused too, except for those that its format cannot carry. A
/// decode that succeeds writes all of `image`, with 0 for those. Every failure is logged.
class CGigECompress {
public:
    /// `height` is the one configured, `mode` one of SImageCompressInfo's.
    CGigECompress(uint32_t height, uint32_t mode, const DecoderTexts& texts = DecoderTexts::gigeVision);
    ~CGigECompress();

    /// The bits of a pixel of the unpacked mono and Bayer formats; 0 for any other.
    static uint32_t convertFormat2Bit(uint32_t pixelFormat);

    /// The bytes that a lossless frame takes when decoded; 0 if it cannot be. The first frame to reach a new greatest
    /// height is given its additional lines twice.
    uint32_t getRealPayloadSize(Bytes payload, const SGigEFrameInfo& frame);

    /// Whether a lossless frame reaches into its lower half, and so ends with that half's offset.
    bool hasSecondHalf(const SGigEFrameInfo& frame) const { return frame.height > m_configuredHeight / 2 + 1; }

    /// Lossless. `secondHalfOffset` is 0 for a frame without a second half.
    bool decode(Bytes payload, const SGigEFrameInfo& frame, uint32_t secondHalfOffset, MutableBytes image);

    /// The bytes that a near-lossless frame takes when decoded; 0 if it cannot be.
    static uint32_t getNearPayloadSize(const SGigEFrameInfo& frame);

    bool decodeNearFrame(Bytes payload, const SGigEFrameInfo& frame, MutableBytes image);

private:
    bool decodeNear(Bytes payload, const SGigEFrameInfo& frame, MutableBytes image);
    bool describes(uint32_t width, uint32_t height, size_t bytesPerPixel, const SGigEFrameInfo& frame,
                   size_t imageSize) const;

    const DecoderTexts& m_texts;
    const uint32_t m_configuredHeight;
    uint32_t m_heightLimit; ///< the greatest height so far
    const bool m_nearLossless;
    const std::unique_ptr<const NearLossless::Tables> m_tables;
    uint32_t m_nearErrorCount = 0;
    DecodeThreads m_threads;
};

} // namespace Korva::KRGenTL
