/*
 * Turns a compressed payload into an image inside the frame's own buffer. The stream's mode picks
 * one of two paths, and both go the same way: work out the decoded size, let prepare() make room
 * and find the coded bytes, then hand both to the codec. A size of 0, a buffer that cannot grow or
 * chunks that cannot be parsed end the frame before the codec decodes anything.
 */
#include "transport/gev/decoder/PayloadDecoder.h"

#include "log/Log.h"
#include "transport/gev/decoder/GigECompress.h"

namespace Korva::KRGenTL {
namespace {

/// Neither format packs an image tighter, so a leader that claims more is not given the memory.
constexpr uint64_t maxCompressionRatio = 32;

bool reserve(CGevFrameBuffer& frame, uint32_t size, size_t payloadSize)
{
    if (size <= frame.getDataMemSize())
        return true;
    QX_LOG_WARN("buffer reallocated [%u]->[%u]", frame.getDataMemSize(), size);
    // The ratio is tested before more memory is asked for: a payload of 100,000 bytes can grow the
    // buffer to 3,200,000 at most.
    if (size <= payloadSize * maxCompressionRatio && frame.growDataMem(size))
        return true;
    QX_LOG_ERROR("realloc frame buffer failed, buffer size : %d", size);
    return false;
}

class PayloadDecoder final : public IPayloadDecoder {
public:
    PayloadDecoder(const SImageCompressInfo& settings, const DecoderTexts& texts)
        : m_settings(settings), m_texts(texts), m_codec(settings.height, settings.mode, texts)
    {}

    bool decode(CGevFrameBuffer& frame, MutableBytes payload) override
    {
        if (frame.getDataMem().data() == nullptr) {
            QX_LOG_ERROR("pFrameData NULL");
            return false;
        }
        // makePayloadDecoder lets only the two known modes through, so whatever is not lossless
        // here is near-lossless.
        return m_settings.mode == SImageCompressInfo::lossless ? uncompressImage(frame, payload)
                                                               : unNearCompressImage(frame, payload);
    }

private:
    /// A compressed image, and the place for its pixels.
    struct Work {
        Bytes coded;
        MutableBytes image;
        uint32_t secondHalfOffset = 0;
    };

    bool uncompressImage(CGevFrameBuffer& frame, MutableBytes payload)
    {
        const SGigEFrameInfo& info = frame.frameInfo();
        // Ask for the size once per frame: the answer depends on the greatest height so far, which
        // the call itself may raise.
        const std::optional<Work> work = prepare(frame, payload, m_codec.getRealPayloadSize(payload, info));
        if (!work)
            return false;
        QX_LOG(m_texts.losslessFramePriority,
               "blockId : %" PRIu64 ", imgHeight : %u, imgWidth : %u, payloadLength : %zu, secondHalfOffset : %u",
               info.blockId, info.height, info.width, payload.size(), work->secondHalfOffset);
        return m_codec.decode(work->coded, info, work->secondHalfOffset, work->image);
    }

    bool unNearCompressImage(CGevFrameBuffer& frame, MutableBytes payload)
    {
        const SGigEFrameInfo& info = frame.frameInfo();
        const std::optional<Work> work = prepare(frame, payload, CGigECompress::getNearPayloadSize(info));
        if (!work)
            return false;
        QX_LOG_TRACE("blockId : %" PRIu64 ", imgHeight : %u, imgWidth : %u, payloadLength : %zu", info.blockId,
                     info.height, info.width, payload.size());
        return m_codec.decodeNearFrame(work->coded, info, work->image);
    }

    /// Gives the frame its memory, its decoded size and its chunks.
    std::optional<Work> prepare(CGevFrameBuffer& frame, MutableBytes payload, uint32_t size) const
    {
        if (size == 0 || !reserve(frame, size, payload.size()))
            return std::nullopt;

        Work work{.coded = payload, .image = frame.getDataMem().first(size)};
        if (!Gvsp::PayloadType::hasChunks(frame.frameInfo().payloadType)) {
            frame.setDecodedSize(size);
            // With a configured height of 1000, frames of 502 lines and more have an offset here;
            // for the others it stays 0. A near-lossless payload passes through too, but
            // unNearCompressImage does not use the value.
            if (m_codec.hasSecondHalf(frame.frameInfo()) && payload.size() >= sizeof(uint32_t))
                work.secondHalfOffset = ByteReader(Bytes(payload).last(sizeof(uint32_t))).le32();
            return work;
        }

        // The parts are listed from the payload's end, so the image is the last.
        uint32_t count = 0;
        SPayloadPart leading;
        if (!frame.parserChunkOfCompress(payload, size, m_settings.height, work.secondHalfOffset) ||
            !frame.getChunkCount(count) || !frame.getChunkDataByIndex(count - 1, leading)) {
            QX_LOG_ERROR("parser chunk error!");
            return std::nullopt;
        }
        // From here the codec sees the image part alone, without the chunks; with three parts it
        // is index 2.
        work.coded = {leading.data, leading.length};
        return work;
    }

    // A copy, so the caller's settings may go; the texts are only referred to.
    const SImageCompressInfo m_settings;
    const DecoderTexts& m_texts;
    CGigECompress m_codec;
};

} // namespace

std::unique_ptr<IPayloadDecoder> makePayloadDecoder(const SImageCompressInfo& settings, const DecoderTexts& texts)
{
    const bool isKnown =
        settings.mode == SImageCompressInfo::lossless || settings.mode == SImageCompressInfo::nearLossless;
    return settings.enabled != 0 && isKnown ? std::make_unique<PayloadDecoder>(settings, texts) : nullptr;
}

} // namespace Korva::KRGenTL
