#include "api/jni/FrameConversion.h"

#include "api/common/Call.h"
#include "api/common/ImageProcessor.h"
#include "api/jni/JniHandle.h"
#include "foundation/memory/AllocationFaults.h"
#include "qxsdk/core/PixelType.h"

#include <algorithm>
#include <cinttypes>

namespace Korva::GenICam::Jni {
namespace {

constexpr uint32_t widePixelFormats[] = {pixelTypeMono8,
                                         pixelTypeMono4p,
                                         pixelTypeMono10Packed,
                                         pixelTypeMono12Packed,
                                         pixelTypeMono10,
                                         pixelTypeMono12,
                                         pixelTypeYUV411Packed,
                                         pixelTypeYUV422Packed,
                                         0x02100032,
                                         pixelTypeRGB8Packed,
                                         0x02180020,
                                         pixelTypeMono1c};

constexpr uint32_t bayerPixelFormats[] = {
    pixelTypeBayerGR8,        pixelTypeBayerRG8,        pixelTypeBayerGB8,        pixelTypeBayerBG8,
    pixelTypeBayerGR10,       pixelTypeBayerRG10,       pixelTypeBayerGB10,       pixelTypeBayerBG10,
    pixelTypeBayerGR12,       pixelTypeBayerRG12,       pixelTypeBayerGB12,       pixelTypeBayerBG12,
    pixelTypeBayerGR10Packed, pixelTypeBayerRG10Packed, pixelTypeBayerGB10Packed, pixelTypeBayerBG10Packed,
    pixelTypeBayerGR12Packed, pixelTypeBayerRG12Packed, pixelTypeBayerGB12Packed, pixelTypeBayerBG12Packed};

struct Output {
    uint32_t pixelFormat; ///< what the converter makes
    unsigned bytesPerPixel;
};

std::optional<Output> outputOf(uint32_t outFormat)
{
    switch (outFormat) {
    case outBGR24: return Output{pixelTypeBGR8Packed, 3};
    case outRGB24: return Output{pixelTypeRGB8Packed, 3};
    case outMono8: return Output{pixelTypeMono8, 1};
    case outBGRA32: return Output{pixelTypeBGRA8Packed, 4};
    default: return std::nullopt;
    }
}

bool isIn(const auto& formats, uint32_t format)
{
    return std::ranges::find(formats, format) != std::end(formats);
}

} // namespace

uint64_t getBufferSize(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t outFormat)
{
    const std::optional<Output> output = outputOf(outFormat);
    if (!output) {
        QX_LOG_ERROR("[JNI] imageOutFormat [%d] is unknown!", outFormat);
        return 0;
    }
    uint64_t rows = height;
    if (isIn(bayerPixelFormats, pixelFormat))
        rows += height > 1 && height % 2 != 0 ? 1 : 0;
    else if (!isIn(widePixelFormats, pixelFormat)) {
        QX_LOG_ERROR("[JNI] srcPixelFormat [%d] is unknown!", pixelFormat);
        return 0;
    }
    // Below 2^64 for any geometry; only the factor can carry it past, into a small size that wrapped.
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(uint64_t{width} * rows, output->bytesPerPixel, &bytes)) {
        QX_LOG_ERROR("[JNI] an image of %u x %u has no size of 64 bits!", width, height);
        return 0;
    }
    return bytes;
}

bool fitConvertBuffer(std::vector<uint8_t>& buffer, uint64_t size, DUzEre::CallSite site)
{
    if (buffer.size() == size)
        return true;
    buffer = {};
    std::optional<std::vector<uint8_t>> made = allocateOr(
        "[JNI] imageConvertBuffer is null!",
        [size] {
            Memory::beforeAllocating(Memory::FallibleAllocation::imageConvertBuffer);
            return std::vector<uint8_t>(size);
        },
        site);
    if (!made)
        return false;
    buffer = std::move(*made);
    return true;
}

bool CJniHandle::fillFrameData(JNIEnv* env, jobject frameData, const CFrame& frame)
{
    const FrameDataClass& type = m_classes.frameData;
    env->SetBooleanField(frameData, type.valid, frame.valid());
    if (!frame.valid())
        return true;
    if (!setFrameDataBuffer(env, frameData, frame))
        return false;

    CFrame copy = frame;
    env->SetIntField(frameData, type.frameStatus, static_cast<jint>(frame.getFrameStatus()));
    env->SetIntField(frameData, type.imageWidth, static_cast<jint>(frame.getImageWidth()));
    env->SetIntField(frameData, type.imageHeight, static_cast<jint>(frame.getImageHeight()));
    const Local pixelFormat(env, enumOf(env, m_classes.pixelType, copy.getImagePixelFormat()));
    env->SetObjectField(frameData, type.imagePixelFormat, pixelFormat.get());
    setDecimalField(env, frameData, type.blockID, frame.getBlockId());
    setDecimalField(env, frameData, type.imageTimeStamp, frame.getImageTimeStamp());
    env->SetIntField(frameData, type.imagePaddingX, static_cast<jint>(frame.getImagePadddingX()));
    env->SetIntField(frameData, type.imagePaddingY, static_cast<jint>(frame.getImagePadddingY()));
    if (pending(env))
        return false;

    Local payloadTypes(env, env->NewObject(m_classes.list.type, m_classes.list.create));
    Infra::TVector<CFrame::EPayloadType> types;
    if (payloadTypes && frame.getPayLoadTypes(types)) {
        for (size_t index = 0; index < types.size() && !pending(env); ++index) {
            const Local element(env, enumOf(env, m_classes.payloadType, types[index]));
            env->CallBooleanMethod(payloadTypes.get(), m_classes.list.add, element.get());
        }
        if (pending(env))
            return false;
    }
    env->SetObjectField(frameData, type.payLoadTypesList, payloadTypes.get());

    const uint32_t chunkCount = frame.getChunkCount();
    env->SetIntField(frameData, type.chunkCount, static_cast<jint>(chunkCount));
    const Local chunks(env, env->NewObject(m_classes.list.type, m_classes.list.create));
    for (uint32_t index = 0; chunks && index < chunkCount && !pending(env); ++index) {
        uint32_t chunkId = 0;
        Infra::TVector<Infra::CString> names;
        if (!frame.getChunkDataByIndex(index, chunkId, names))
            names = {};
        const Local chunk(env, env->NewObject(m_classes.frameChunkData.type, m_classes.frameChunkData.create));
        const Local nameList(env, chunk ? listOf(env, m_classes.list, m_classes.string, names) : nullptr);
        if (!nameList)
            return false;
        env->SetIntField(chunk.get(), m_classes.frameChunkData.chunkID, static_cast<jint>(chunkId));
        env->SetObjectField(chunk.get(), m_classes.frameChunkData.chunkNameList, nameList.get());
        env->CallBooleanMethod(chunks.get(), m_classes.list.add, chunk.get());
    }
    if (pending(env))
        return false;
    env->SetObjectField(frameData, type.chunkDataList, chunks.get());
    return !pending(env);
}

bool CJniHandle::setFrameDataBuffer(JNIEnv* env, jobject frameData, const CFrame& frame)
{
    const uint32_t format = m_outFormat;
    if (format != outRaw && format != outNone)
        return setConvertedImage(env, frameData, frame, format);

    const uint32_t size = frame.getImageSize();
    const Local image(env, env->NewByteArray(static_cast<jsize>(size)));
    if (!image)
        return false;
    env->SetByteArrayRegion(image.get(), 0, static_cast<jsize>(size), static_cast<const jbyte*>(frame.getImage()));
    env->SetIntField(frameData, m_classes.frameData.imageSize, static_cast<jint>(size));
    env->SetObjectField(frameData, m_classes.frameData.image, image.get());
    return true;
}

bool CJniHandle::setConvertedImage(JNIEnv* env, jobject frameData, const CFrame& frame, uint32_t format)
{
    CFrame source = frame;
    const uint32_t pixelFormat = source.getImagePixelFormat();
    const uint64_t size = getBufferSize(frame.getImageWidth(), frame.getImageHeight(), pixelFormat, format);
    // A Java array holds at most 2^31 - 1 bytes.
    if (size == 0 || size > static_cast<uint64_t>(INT32_MAX)) {
        QX_LOG_ERROR("[JNI] imageConvertBuffer is null!");
        return false;
    }
    if (!fitConvertBuffer(m_converted, size))
        return false;

    IQX_PixelConvertParam param{};
    param.nWidth = frame.getImageWidth();
    param.nHeight = frame.getImageHeight();
    param.ePixelFormat = pixelFormat;
    param.pSrcData = static_cast<const uint8_t*>(frame.getImage());
    param.nSrcDataLen = frame.getImageSize();
    param.nPaddingX = frame.getImagePadddingX();
    param.nPaddingY = frame.getImagePadddingY();
    param.eBayerDemosaic = m_demosaic;
    param.eDstPixelFormat = outputOf(format)->pixelFormat;
    param.pDstBuf = m_converted.data();
    param.nDstBufSize = static_cast<uint32_t>(size);
    if (pixelConvert(CCall(m_session.getSerialNumber(), {}), param) != IQX_OK) {
        QX_LOG_ERROR("[JNI] Image convert is failed!");
        return false;
    }
    // The converter may leave out the row that an odd Bayer height adds.
    if (param.nDstDataLen > size) {
        QX_LOG_ERROR("[JNI] ConvertBufferSize[%" PRIu64 "] != dstDataSize[%u]", size, param.nDstDataLen);
        return false;
    }
    const auto written = static_cast<jsize>(param.nDstDataLen);
    const Local image(env, env->NewByteArray(written));
    if (!image)
        return false;
    env->SetByteArrayRegion(image.get(), 0, written, reinterpret_cast<const jbyte*>(m_converted.data()));
    env->SetIntField(frameData, m_classes.frameData.imageSize, written);
    env->SetObjectField(frameData, m_classes.frameData.image, image.get());
    return true;
}

} // namespace Korva::GenICam::Jni
