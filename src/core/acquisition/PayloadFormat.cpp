#include "core/acquisition/PayloadFormat.h"

#include "log/Log.h"
#include "transport/common/FrameGeometry.h"

#include <string_view>

namespace Korva::GenICam {
namespace {

struct ChunkSize {
    std::string_view symbolPrefix;
    uint32_t bytes; ///< with its tag
};

constexpr ChunkSize UsbChunkSizes[] = {{"Gain", 12},          {"LineStatusAll", 12}, {"Counter0Value", 12},
                                       {"Counter1Value", 12}, {"ExposureTime", 16},  {"Timestamp", 16}};
constexpr uint32_t ImageChunkTagSize = 8;

/// Sizes are 32 bits wide from here on, and a cut one would make the buffers too small.
uint32_t sizeOrZero(uint64_t size)
{
    return size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
}

uint32_t readSize(const CameraPtr& camera, const char* name)
{
    return sizeOrZero(static_cast<uint64_t>(readInteger(camera, name).value_or(0)));
}

/// The rows of a packed format follow one another within a byte: only the image ends on one.
uint64_t imageBytes(const PayloadFormat& format)
{
    return KRGenTL::PictureLayout{format.width, format.bitsPerPixel()}.bytes(format.height);
}

/// A row of a packed format that ends within a byte takes the whole byte.
uint64_t rowBytes(const PayloadFormat& format)
{
    return KRGenTL::PictureLayout{format.width, format.bitsPerPixel()}.bytes(1);
}

/// USB3 Vision cameras fill each row up to a multiple of four bytes.
uint64_t paddingBytes(const PayloadFormat& format)
{
    return (4 - rowBytes(format) % 4) % 4 * format.height;
}

/// The padded rows and `extra` bytes after them. A count too large for 64 bits gives the largest, so that no size that
/// a camera states wraps into one that fits.
uint64_t paddedImageBytes(const PayloadFormat& format, uint64_t extra = 0)
{
    const uint64_t row = rowBytes(format);
    uint64_t padded = 0, image = 0, total = 0;
    if (__builtin_add_overflow(row, (4 - row % 4) % 4, &padded) ||
        __builtin_mul_overflow(padded, uint64_t{format.height}, &image) || __builtin_add_overflow(image, extra, &total))
        return UINT64_MAX;
    return total;
}

bool checkSequenceMode(const CameraPtr& camera)
{
    return readEnumValue(camera, "SequenceMode") == 1u &&
           (hasFeature(camera, "SequenceWidth") || hasFeature(camera, "SequenceHeight"));
}

bool checkIsPixelScalingEnable(const CameraPtr& camera)
{
    return readEnumValue(camera, "PixelScalingEnable").value_or(0) != 0;
}

bool readImageSize(const CameraPtr& camera, const char* width, const char* height, const char* logPrefix,
                   PayloadFormat& format)
{
    format.width = readSize(camera, width);
    format.height = readSize(camera, height);
    if (format.width != 0 && format.height != 0)
        return true;
    QX_LOG_ERROR("%sinvalid arguement,imageHight=%u, imageWith==%u", logPrefix, format.height, format.width);
    return false;
}

bool readScaledImageSize(const CameraPtr& camera, PayloadFormat& format)
{
    return readImageSize(camera, "PixelScalingWidth", "PixelScalingHeight", "pixelScaling ", format);
}

/// The size that the chunk bytes are reckoned from. A scaled side of 0 is told on its own; a plain one is not.
bool readRealImageSize(const CameraPtr& camera, PayloadFormat& format)
{
    const bool scaled = checkIsPixelScalingEnable(camera);
    format.width = readSize(camera, scaled ? "PixelScalingWidth" : "Width");
    if (scaled && format.width == 0)
        QX_LOG_ERROR("pixelScaling invalid arguement,imageWidth=%d", static_cast<int32_t>(format.width));
    format.height = readSize(camera, scaled ? "PixelScalingHeight" : "Height");
    if (scaled && format.height == 0)
        QX_LOG_ERROR("pixelScaling invalid arguement,imageHight=%d", static_cast<int32_t>(format.height));
    return format.width != 0 && format.height != 0;
}

/// In sequence mode the size may change from frame to frame, up to the sensor's.
bool readImageFormat(const CameraPtr& camera, const Technology& row, bool sequenceMode, PayloadFormat& format)
{
    const char* width = sequenceMode && hasFeature(camera, "SensorWidth") ? "SensorWidth" : "Width";
    const char* height = sequenceMode && hasFeature(camera, "SensorHeight") ? "SensorHeight" : "Height";
    if (!readImageSize(camera, width, height, "", format))
        return false;
    format.pixelFormat = static_cast<uint32_t>(readEnumValue(camera, "PixelFormat").value_or(0));
    return !(row.canScalePixels && checkIsPixelScalingEnable(camera)) || readScaledImageSize(camera, format);
}

bool isChunkModeActive(const CameraPtr& camera)
{
    const CInternalParameterNode node(camera, "ChunkModeActive");
    bool active = false;
    if (node.isValid() && node.getType() == featureTypeBool && !node.getBoolValue(active))
        QX_LOG_ERROR("Failed to get ChunkModeActive Value.");
    return active;
}

/// The bytes of the chunk that the entry selects: 0 when it is disabled, empty when that cannot be told.
std::optional<uint32_t> chunkBytes(const CameraPtr& camera, const CInternalParameterNode::SEnumEntry& entry)
{
    if (!CInternalParameterNode(camera, "ChunkSelector").setEnumValueBySymbol(entry.symbol)) {
        QX_LOG_ERROR("Failed to set %s to ChunkSelector.", entry.symbol);
        return std::nullopt;
    }
    bool enabled = false;
    if (!CInternalParameterNode(camera, "ChunkEnable").getBoolValue(enabled)) {
        QX_LOG_ERROR("Failed to get %s value.", entry.symbol);
        return std::nullopt;
    }
    if (!enabled)
        return 0;
    for (const ChunkSize& size : UsbChunkSizes) {
        if (std::string_view(entry.symbol).starts_with(size.symbolPrefix))
            return size.bytes;
    }
    QX_LOG_ERROR("Unknown attribute, name:[%s] value:[%d].", entry.symbol, static_cast<int>(entry.value));
    return std::nullopt;
}

uint32_t calcChunkDataSize(const CameraPtr& camera)
{
    CInternalParameterNode selector(camera, "ChunkSelector");
    uint64_t selected = 0;
    if (!selector.getEnumValue(selected))
        QX_LOG_ERROR("Failed to get ChunkSelector value.");
    Infra::TVector<CInternalParameterNode::SEnumEntry> entries;
    if (!selector.getEnumEntry(entries)) {
        QX_LOG_ERROR("Failed to get ChunkSelector enum entry.");
        return 0;
    }

    uint32_t sum = 0;
    for (const auto& entry : entries) {
        const auto bytes = chunkBytes(camera, entry);
        if (!bytes)
            return 0;
        sum += *bytes;
    }
    if (!selector.setEnumValue(selected))
        QX_LOG_ERROR("Failed to set ChunkSelector value.");
    return sum == 0 ? 0 : sum + ImageChunkTagSize;
}

uint32_t calcChunkDataSizeByPayloadSize(const CameraPtr& camera, uint32_t pixelFormat)
{
    PayloadFormat sent{.pixelFormat = pixelFormat, .payloadSize = readSize(camera, "PayloadSize")};
    // A side of 0 would make the whole payload chunk data.
    if (!readRealImageSize(camera, sent))
        return 0;

    const uint64_t image = paddedImageBytes(sent);
    const auto chunks = static_cast<uint32_t>(sent.payloadSize - image);
    QX_LOG_INFO("cal chunkdata size: imageWidth=[%u], imageHeight=[%u], payLoadSize=[%u], calcPayLoadSize=[%" PRIu64
                "], chunkDataSize=[%u], payload4ByteAlignedSize=[%" PRIu64 "]",
                sent.width, sent.height, sent.payloadSize, image, chunks, paddingBytes(sent));
    if (sent.payloadSize < image) {
        QX_LOG_ERROR("cal chunkdata error payLoadSize=[%u] less calcPayLoadSize=[%" PRIu64 "]", sent.payloadSize,
                     image);
        return 0;
    }
    return chunks;
}

uint32_t usbChunkBytes(const CameraPtr& camera, uint32_t pixelFormat)
{
    if (!isChunkModeActive(camera))
        return 0;
    const auto isAvailable = [&](const char* name) {
        return hasFeature(camera, name) && CInternalParameterNode(camera, name).isAvailable();
    };
    if (isAvailable("PixelScalingWidth") && isAvailable("PixelScalingHeight"))
        return calcChunkDataSizeByPayloadSize(camera, pixelFormat);
    return calcChunkDataSize(camera);
}

uint64_t usbPayloadSize(const CameraPtr& camera, CTLStreamWrap& stream, const PayloadFormat& format, bool sequenceMode)
{
    const uint32_t chunks = usbChunkBytes(camera, format.pixelFormat);
    stream.setExtraSize(chunks);
    stream.setVariableLen(sequenceMode);
    return sequenceMode ? paddedImageBytes(format, chunks) : readSize(camera, "PayloadSize");
}

uint64_t streamPayloadSize(CTLStreamWrap& stream, const Technology& row)
{
    if (auto* source = dynamic_cast<KRGenTL::IPayloadSizeSource*>(stream.getTLStream().get()))
        return source->getPayLoadSize();
    QX_LOG_ERROR("%s is null", row.labels.stream);
    return 0;
}

} // namespace

PayloadFormat getPayloadFormat(const CameraPtr& camera, const Technology& row, CTLStreamWrap* stream)
{
    PayloadFormat format;
    const bool sequenceMode = row.payloadSource == PayloadSource::Usb3Vision && checkSequenceMode(camera);
    if (row.hasImageFormat && !readImageFormat(camera, row, sequenceMode, format))
        return format;
    if (!stream) {
        QX_LOG_ERROR("TL Stream is no longer exists");
        return format;
    }

    uint64_t size = 0;
    switch (row.payloadSource) {
    case PayloadSource::Feature: size = readSize(camera, "PayloadSize"); break;
    case PayloadSource::Stream: size = streamPayloadSize(*stream, row); break;
    case PayloadSource::ImageSize: size = imageBytes(format); break;
    case PayloadSource::Usb3Vision: size = usbPayloadSize(camera, *stream, format, sequenceMode); break;
    case PayloadSource::None: QX_LOG_INFO("capture card key:%s.", camera->getKey().c_str()); break;
    }
    format.payloadSize = sizeOrZero(size);
    return format;
}

std::optional<KRGenTL::SImageCompressInfo> getCompression(const CameraPtr& camera, const Technology& row,
                                                          const PayloadFormat& format)
{
    KRGenTL::SImageCompressInfo info{.width = format.width, .height = format.height};
    const auto compress = row.canCompress ? readEnum(camera, "Compress") : std::nullopt;
    if (!compress || compress->symbol != "On")
        return info;

    bool installed = false;
    if (!camera->isDriverInstalled(installed) || !installed) {
        QX_LOG_ERROR("image compress is on, but GigE driver is not installed!");
        return std::nullopt;
    }
    QX_LOG_INFO("image compress is on");
    info.enabled = 1;
    // A camera that has this feature uses the near-lossless format, whatever its value.
    if (readInteger(camera, "CompressNear"))
        info.mode = KRGenTL::SImageCompressInfo::nearLossless;
    return info;
}

} // namespace Korva::GenICam
