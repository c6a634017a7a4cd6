// Decodes the input as a compressed frame, or a sound frame with the input's changes. Whatever comes out must be as
// large as the leader says, and owe nothing to what its buffer held before. Links the simulator, for its encoders and
// tables.

#include "Fuzz.h"
#include "sim/compression/Compression.h"
#include "transport/common/Component.h"
#include "transport/gev/decoder/PayloadDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

// Buffers are sized for this frame, 32 * 24 = 768 pixels, whatever size a changed leader claims.
constexpr uint32_t ConfiguredWidth = 32;
constexpr uint32_t ConfiguredHeight = 24;

struct FrameBuffer final : TComponent<CGevFrameBuffer> {
    FrameBuffer() : TComponent("fuzz") {}
};

// Pairs a decoder with a sound frame that it is known to decode. Both outlive a single input, so a
// changed frame is always a copy of the sound one.
struct Stream {
    Stream(uint32_t mode, uint32_t pixelFormat)
        : settings{.enabled = 1, .width = ConfiguredWidth, .height = ConfiguredHeight, .mode = mode},
          sound(Sim::compressibleFrame(ConfiguredWidth, ConfiguredHeight, pixelFormat))
    {
        sound.payload = mode == SImageCompressInfo::lossless ? Sim::encodeLossless(sound)
                                                             : Sim::encodeNearLossless(sound, 1).payload;
        // mkdtemp replaces the six X in place, so the path has to be a writable string.
        std::string folder = std::filesystem::temp_directory_path() / "DecoderFuzzXXXXXX";
        require(::mkdtemp(folder.data()) != nullptr);
        Sim::writeDecodingTables(folder);
        ::setenv("QX_GENICAM_64", (folder + "/").c_str(), 1);
        // The tables and the variable that names their folder must be there before the decoder is
        // made. The folder is gone right afterwards, so later decodes cannot depend on it.
        decoder = makePayloadDecoder(settings);
        std::filesystem::remove_all(folder);
        // Without this check, a decoder that refuses everything would pass unnoticed, since two
        // refusals compare as equal.
        require(decode(sound, 0).has_value());
    }

    // Gives the decoded image, or nothing if the decoder refuses the frame. The buffer is filled
    // with oldPixel beforehand, so bytes that the decoder leaves unwritten show up as that value.
    std::optional<Sim::Bytes> decode(Sim::Frame frame, uint8_t oldPixel) const
    {
        FrameBuffer buffer;
        buffer.setCompressInfo(settings);
        // The size comes from the sound frame and not from the one being decoded, so a leader may
        // ask for more than was allocated.
        buffer.allocDataMem(static_cast<uint32_t>(sound.imageSize()));
        std::ranges::fill(buffer.getDataMem(), oldPixel);
        buffer.setFrameInfo({.payloadType = frame.payloadType,
                             .size = static_cast<uint32_t>(frame.payload.size()),
                             .width = frame.width,
                             .height = frame.height,
                             .pixelFormat = frame.pixelFormat});
        if (!decoder->decode(buffer, frame.payload))
            return std::nullopt;

        uint8_t* image = nullptr;
        uint32_t size = 0;
        // Checked before the copy below, which reads as many bytes as the frame's own leader asks
        // for.
        require(buffer.getImageBuffer(image) && buffer.getImageSize(size) && size >= frame.imageSize());
        return Sim::Bytes(image, image + frame.imageSize());
    }

    SImageCompressInfo settings;
    Sim::Frame sound;
    std::unique_ptr<IPayloadDecoder> decoder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Stream streams[] = {{SImageCompressInfo::lossless, Sim::Pixel::Mono8},
                                     {SImageCompressInfo::nearLossless, Sim::Pixel::BayerRG8},
                                     {SImageCompressInfo::nearLossless, Sim::Pixel::RGB8}};

    // The bits combine freely: a payload may be wrapped in a chunk without the leader saying so,
    // or the other way round.
    enum : uint8_t { OwnLeader = 1, OwnPayload = 2, InChunk = 4, SaysChunks = 8 };
    ByteReader in(data, size);
    const Stream& stream = streams[in.u8() % std::size(streams)];
    const uint8_t flags = in.u8();
    Sim::Frame frame = stream.sound;
    if (flags & OwnLeader) {
        frame.width = in.le32();
        frame.height = in.le32();
    }
    if (flags & OwnPayload) {
        frame.payload.assign(in.rest().begin(), in.rest().end());
    } else {
        // Each change is a position and the byte to put there.
        while (in.remaining() > 0) {
            // The bytes 05 00 FF put 0xFF at position 5. The remainder keeps the position inside
            // the payload, which must not be empty.
            const size_t position = in.le16() % frame.payload.size();
            frame.payload[position] = in.u8();
        }
    }
    // The exchange empties the payload before the call runs, so the result holds just the chunk
    // with the former bytes in it.
    if (flags & InChunk)
        Sim::appendChunk(frame.payload, Sim::ChunkId::Image, std::exchange(frame.payload, {}));
    if (flags & SaysChunks)
        frame.payloadType = Sim::PayloadType::ImageWithChunks;

    // A pixel that was never written would be 0x00 in one image and 0xFF in the other. Refusing
    // the frame is fine, but both decodes must then refuse it.
    require(stream.decode(frame, 0x00) == stream.decode(frame, 0xFF));
    return 0;
}
