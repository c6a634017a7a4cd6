/*
 * Converts, flips, rotates and saves images described by C records, turning an Imaging Status into
 * an IQX_ result and failures into log lines. A save checks the image, then preparationFor()
 * chooses a pixel format that the file type can hold, prepare() converts into a workspace buffer
 * if needed, an encoder fills a second buffer, and a `store` callback copies the bytes to memory
 * or writes them to a file. CImageSaver has one workspace for memory and one for files, each
 * locked by its own mutex for a whole save, so that the buffers can be reused between calls.
 */
#include "api/common/ImageProcessor.h"

#include "imaging/Convert.h"
#include "imaging/Encode.h"
#include "imaging/Geometry.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace Korva::GenICam {
namespace {

using namespace Imaging;
using namespace Imaging::PixelFormat;
using DUzEre::CallSite;

// Status::failed, and a value that the switch does not name, end in IQX_ERR_GENERAL. There is no
// default label, so a compiler can warn when a new Status is left out.
int resultOf(Status status)
{
    switch (status) {
    case Status::ok: return IQX_OK;
    case Status::invalidImage: return IQX_ERR_PARAM;
    case Status::notSupported: return IQX_ERR_NOT_SUPPORTED;
    case Status::bufferTooSmall: return IQX_ERR_BUFFER_TOO_SMALL;
    case Status::failed: break;
    }
    return IQX_ERR_GENERAL;
}

// Works for any record with these field names. It sets no row padding; a caller whose record has
// some adds it afterwards, as pixelConvert() does.
template <class Param>
ImageView sourceOf(const Param& param)
{
    return {{param.pSrcData, param.nSrcDataLen}, param.nWidth, param.nHeight, param.ePixelFormat};
}

template <class Param>
std::span<uint8_t> destinationOf(const Param& param)
{
    return {param.pDstBuf, param.nDstBufSize};
}

// A format that describe() does not know has no colour, so the answer is false for it whatever
// `colour` is.
bool is(Colour colour, uint32_t format)
{
    const std::optional<FormatInfo> info = describe(format);
    return info && info->colour == colour;
}

// A code that is neither nearest nor bilinear is not refused but taken as edge-directed.
Demosaic demosaicOf(uint32_t code)
{
    if (code == IQX_DEMOSAIC_NEAREST)
        return Demosaic::nearest;
    return code == IQX_DEMOSAIC_BILINEAR ? Demosaic::bilinear : Demosaic::edgeDirected;
}

/// Logs the failure of a conversion, flip or rotation. `what` names the choice that the record makes.
template <class Param>
int failed(const CCall& call, const char* operation, Status status, const Param& param, const char* what,
           uint32_t choice)
{
    const int result = resultOf(status);
    return call.fail(result,
                     "%s failed! ErrorCode=[%d], nWidth=[%u], nHeight=[%u], ePixelFormat=[%d], %s=[%d], pSrcData=[%p], "
                     "nSrcDataLen=[%u], pDstBuf=[%p], nDstBufSize=[%u], SerialNumber=[%s]",
                     operation, result, param.nWidth, param.nHeight, param.ePixelFormat, what, choice,
                     static_cast<const void*>(param.pSrcData), param.nSrcDataLen, static_cast<void*>(param.pDstBuf),
                     param.nDstBufSize, call.serialNumber());
}

// Checks what flips and rotations share, in the order size, format, choice; the first breach is
// logged and answered. The source length stands for the destination length, because rearranging
// pixels keeps their number and size. `lastChoice` is itself allowed, and rotateImage() relies on
// this check before it uses the choice as an index.
template <class Param>
int checkRearrangement(const CCall& call, const Param& param, const char* what, uint32_t choice, uint32_t lastChoice)
{
    const char* serial = call.serialNumber();
    if (param.nSrcDataLen > param.nDstBufSize) {
        return call.fail(IQX_ERR_BUFFER_TOO_SMALL,
                         "SerialNumber=[%s] : Insufficient memory! nDstDataLen(%u) > nDstBufSize(%u)", serial,
                         param.nSrcDataLen, param.nDstBufSize);
    }
    if (!canRearrange(param.ePixelFormat)) {
        return call.fail(IQX_ERR_NOT_SUPPORTED, "SerialNumber=[%s] : Not support pixel format=[0x%x]!", serial,
                         param.ePixelFormat);
    }
    if (choice > lastChoice)
        return call.fail(IQX_ERR_NOT_SUPPORTED, "SerialNumber=[%s] : Not support %s=[%d]!", serial, what, choice);
    return IQX_OK;
}

// Refusals

std::string hexText(uint32_t value)
{
    // The literal's size counts its terminating zero, so the array has 11 characters: "0x", eight
    // digits and the zero. A 32-bit value fills exactly that, 255 giving "0x000000ff".
    char text[sizeof "0x12345678"];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

/// What a length refusal adds for an image whose rows are padded: the last row needs none.
std::string paddingText(const ImageView& image)
{
    if (image.paddingX == 0)
        return "";
    return " with " + std::to_string(image.paddingX) + " padding bytes after each line but the last";
}

/// Logs "The <record>-><field> [<value>] is refused: <takes>", and the camera's serial number when there is one.
void logRefusal(const char* record, const std::string& field, const std::string& value, const std::string& takes,
                const char* serialNumber, CallSite site)
{
    // Without a serial number the last three texts are empty, and the line ends after `takes`.
    QX_LOG_AT(site, DUzEre::priorityError, "The %s->%s [%s] is refused: %s%s%s%s", record, field.c_str(), value.c_str(),
              takes.c_str(), serialNumber ? ", SerialNumber=[" : "", serialNumber ? serialNumber : "",
              serialNumber ? "]" : "");
}

enum class SaveField { imageType, quality };

/// What a field of a save record takes: for one image type only, or for any.
struct FieldRule {
    SaveField field;
    // Empty when the rule holds for every image type; otherwise keeps() passes records of other
    // types unchecked.
    std::optional<uint32_t> forType;
    // Both ends of the range are allowed.
    uint32_t least;
    uint32_t most;
};

// Indexed by the IQX_IMAGE_ code, so the order must follow those codes. The four TIFF variants
// share one name.
constexpr const char* ImageTypeNames[] = {"BMP", "JPEG", "PNG", "TIFF", "TIFF", "TIFF", "TIFF"};

// The type comes first, so that a type outside the range is refused for itself and its quality is
// not looked at.
constexpr FieldRule MemorySaveRules[] = {
    {SaveField::imageType, std::nullopt, IQX_IMAGE_BMP, IQX_IMAGE_JPEG},
    {SaveField::quality, IQX_IMAGE_JPEG, 1, 100},
};
// Holds no rule for the type: a file record with an unknown type passes checkSaveRecord() and is
// refused by EncodedTypeRule during the save. A JPEG quality of 50 is refused here although a save
// to memory takes it.
constexpr FieldRule FileSaveRules[] = {
    {SaveField::quality, IQX_IMAGE_JPEG, 51, 99},
    {SaveField::quality, IQX_IMAGE_PNG, 0, 9},
};
/// The types that the encoders write, which a save checks once it runs.
constexpr FieldRule EncodedTypeRule = {SaveField::imageType, std::nullopt, IQX_IMAGE_BMP,
                                       IQX_IMAGE_TIFF_COLOR_STRETCHED};

/// The name of the argument that the exports take the record by.
template <class Param>
constexpr const char* RecordName = nullptr;
// A record type without a specialization keeps the null above, which logRefusal() would hand to a
// %s. Each type that is given to keeps() or FieldsOf needs its own.
template <>
constexpr const char* RecordName<IQX_SaveImageParam> = "pstSaveImageParam";
template <>
constexpr const char* RecordName<IQX_SaveImageToFileParam> = "pstSaveFileParam";

template <class Param>
constexpr ImageFields FieldsOf = {RecordName<Param>, "nWidth", "nHeight", "ePixelFormat", "nSrcDataLen"};

/// Whether the record keeps the rule; logs the field that it breaks. `serialNumber` may be null.
template <class Param>
bool keeps(const Param& param, const FieldRule& rule, const char* serialNumber, CallSite site)
{
    if (rule.forType && param.eImageType != *rule.forType)
        return true;
    const bool isQuality = rule.field == SaveField::quality;
    const uint32_t value = isQuality ? param.nQuality : param.eImageType;
    if (value >= rule.least && value <= rule.most)
        return true;
    // A file record of type JPEG with quality 50 gives "The pstSaveFileParam->nQuality [50] is
    // refused: a JPEG takes 51 to 99".
    const std::string subject = rule.forType ? std::string("a ") + ImageTypeNames[*rule.forType] : "it";
    logRefusal(RecordName<Param>, isQuality ? "nQuality" : "eImageType", std::to_string(value),
               subject + " takes " + std::to_string(rule.least) + " to " + std::to_string(rule.most), serialNumber,
               site);
    return false;
}

template <class Param>
int checkRules(const Param& param, std::span<const FieldRule> rules, CallSite site)
{
    // Stops at the first broken rule, so one refusal is logged. No serial number is at hand here,
    // hence the null.
    for (const FieldRule& rule : rules) {
        if (!keeps(param, rule, nullptr, site))
            return IQX_ERR_NOT_SUPPORTED;
    }
    return IQX_OK;
}

// Saving

/// What an image becomes before it is encoded.
struct Preparation {
    uint32_t format; ///< Mono8, RGB8, BGR8, Mono16 or RGB16; the source's own when nothing is to be done
    // Matters for the 16-bit targets alone; prepare() does not pass it to the 8-bit conversion.
    Widening widening = Widening::keepValues;
    // True by default, so that naming just a format, as in `{Mono8}`, asks for a conversion.
    bool isNeeded = true;
};

Preparation unchanged(uint32_t format)
{
    return {format, Widening::keepValues, false};
}

// Mono8 stays as it is for every type, and other mono formats become Mono8. Everything else
// becomes colour: BGR8 for a BMP, RGB8 for the other types. A JPEG takes both orders, so a BGR8
// image is left alone for JPEG and BMP but turned into RGB8 for a PNG.
Preparation toEightBits(uint32_t format, uint32_t type)
{
    if (format == Mono8 || (type == IQX_IMAGE_JPEG && (format == RGB8 || format == BGR8)))
        return unchanged(format);
    if (is(Colour::mono, format))
        return {Mono8};
    const uint32_t colour = type == IQX_IMAGE_BMP ? BGR8 : RGB8;
    return format == colour ? unchanged(format) : Preparation{colour};
}

// Chooses the format to encode. More than 8 bits survive in a TIFF alone, and there just for
// images that are neither RGB nor YUV; the rest goes through toEightBits(). The type tests compare
// code ranges, so they depend on the order of the IQX_IMAGE_TIFF_ codes.
Preparation preparationFor(uint32_t format, uint32_t type)
{
    const std::optional<FormatInfo> info = describe(format);
    const bool isTiff = type >= IQX_IMAGE_TIFF_RAW && type <= IQX_IMAGE_TIFF_COLOR_STRETCHED;
    if (!isTiff || !info || info->colour == Colour::rgb || info->colour == Colour::yuv)
        return toEightBits(format, type);

    const bool isBayer = info->colour == Colour::bayer;
    // Bayer data packed in pairs is not demosaiced even for a colour TIFF. With more than 8 bits
    // it falls through to the Mono16 case below.
    const bool demosaics = isBayer && type >= IQX_IMAGE_TIFF_COLOR && info->packing != Packing::pairs;
    // Raw 8-bit Bayer is stored untouched, as toEightBits() would make a colour image of it. A
    // stretched type changes nothing at this depth.
    if (info->depth <= 8)
        return isBayer && !demosaics ? unchanged(format) : toEightBits(format, type);

    const bool stretches = type == IQX_IMAGE_TIFF_RAW_STRETCHED || type == IQX_IMAGE_TIFF_COLOR_STRETCHED;
    const Widening widening = stretches ? Widening::stretch : Widening::keepValues;
    if (demosaics)
        return {RGB16, widening};
    // Samples that already lie in 16-bit words need no copy unless they are to be stretched, and a
    // depth of 16 leaves nothing to stretch. So 12 bits in words stay for a raw TIFF and become
    // Mono16 for a stretched one, while packed samples are widened in both cases.
    const bool isInPlace = info->packing == Packing::words && (!stretches || info->depth == 16);
    return isInPlace ? unchanged(format) : Preparation{Mono16, widening};
}

void traceConversion(const char* serialNumber, const ImageView& image, uint32_t format, std::span<uint8_t> buffer)
{
    QX_LOG_TRACE("begin convert, SerialNumber=[%s], nWidth=[%u], nHeight=[%u], ePixelFormat=[%d], "
                 "eDstPixelFormat=[%d], pSrcData=[%p], nSrcDataLen=[%zu], pDstBuf=[%p], nDstBufSize=[%zu]",
                 serialNumber, image.width, image.height, image.format, format,
                 static_cast<const void*>(image.data.data()), image.data.size(), static_cast<void*>(buffer.data()),
                 buffer.size());
}

/// The record of the conversion that a save makes, as the line of its failure shows it.
IQX_PixelConvertParam conversionOf(const ImageView& image, uint32_t format, std::span<uint8_t> buffer)
{
    // Nothing is converted from this record; failed() prints it. Fields that are not set here stay
    // zero.
    IQX_PixelConvertParam param{};
    param.nWidth = image.width;
    param.nHeight = image.height;
    param.ePixelFormat = image.format;
    param.pSrcData = image.data.data();
    param.nSrcDataLen = static_cast<uint32_t>(image.data.size());
    param.eDstPixelFormat = format;
    param.pDstBuf = buffer.data();
    param.nDstBufSize = static_cast<uint32_t>(buffer.size());
    return param;
}

// For the two 16-bit targets the caller gets IQX_ERR_GENERAL and the more exact result appears in
// the log line alone. For the others that result is also the answer.
int conversionFailed(const CCall& call, Status status, const ImageView& image, uint32_t format,
                     std::span<uint8_t> buffer)
{
    if (format == RGB16)
        return call.fail(IQX_ERR_GENERAL, "convert to RGB16 failed,error code[%d]", resultOf(status));
    if (format == Mono16)
        return call.fail(IQX_ERR_GENERAL, "convert to 16bit failed,error code[%d]", resultOf(status));
    return failed(call, "pixelConvert", status, conversionOf(image, format, buffer), "eDstPixelFormat", format);
}

/// Makes of `image`, which is valid, what the file type can hold. IQX_OK, or the result of a failed conversion after
/// logging it.
template <class Param>
int prepare(const CCall& call, const Param& param, ImageView& image, std::vector<uint8_t>& buffer)
{
    const auto [format, widening, isNeeded] = preparationFor(image.format, param.eImageType);
    // The view still points at the caller's own pixels in this case, and the workspace buffer is
    // not touched.
    if (!isNeeded)
        return IQX_OK;

    constexpr bool isTraced = std::is_same_v<Param, IQX_SaveImageToFileParam>;
    // Multiplies before it divides. RGB16 takes 48 bits a pixel, so 4 x 2 pixels need 8 * 48 / 8 =
    // 48 bytes.
    const size_t size = image.pixelCount() * bitsPerPixel(format) / 8;
    // Has to be read before resize(), which raises the capacity. The buffer outlives the call, so
    // a later image of the same size or smaller allocates nothing. When resize() finds no memory
    // it throws, and save() answers that.
    const bool grows = size > buffer.capacity();
    buffer.resize(size);
    if (isTraced && grows)
        QX_LOG_TRACE("allocMemory imageSize=[%zu],SerialNumber=[%s]", size, call.serialNumber());
    if (isTraced && format != RGB16 && format != Mono16)
        traceConversion(call.serialNumber(), image, format, buffer);

    const Demosaic method = demosaicOf(param.eBayerDemosaic);
    Result result{};
    if (format == RGB16) // Nobody who keeps 16 bits wants the crudest method, which a zeroed record would give.
        result = convertToRgb16(image, method == Demosaic::nearest ? Demosaic::edgeDirected : method, widening, buffer);
    else if (format == Mono16)
        result = widenTo16(image, widening, buffer);
    else
        result = convert(image, format, method, buffer);
    if (result.status != Status::ok)
        return conversionFailed(call, result.status, image, format, buffer);
    // The view now points into `buffer`, so it holds until the buffer is next resized or freed;
    // the workspace lock in save() prevents that until the image is stored. `first` leaves out
    // whatever the conversion did not fill.
    image = {std::span(buffer).first(result.length), image.width, image.height, format};
    return IQX_OK;
}

/// A BMP row takes a multiple of 4 bytes. Nothing, after logging, when there is no memory for the padded rows.
std::optional<Status> encodePaddedBmp(const CCall& call, const ImageView& image, FileBytes& file)
{
    // Catches the shortage here, before save() would: the caller then gets IQX_ERR_RANGE instead
    // of IQX_ERR_NO_MEMORY. A BGR8 row of 5 pixels has 15 bytes and takes 16 in the file.
    try {
        return encodeBmp(image, file);
    } catch (const std::bad_alloc&) {
        QX_LOG_AT(call.site(), DUzEre::priorityError, "malloc JustfyBuf failed!");
        QX_LOG_AT(call.site(), DUzEre::priorityError,
                  "save bmp failed,because the image width[%u] is not a multiple of 4 ", image.width);
        return std::nullopt;
    }
}

template <class Param>
Status encode(const Param& param, const ImageView& image, FileBytes& file)
{
    // The default stands for the TIFF types: encodeAndStore() has refused codes outside
    // EncodedTypeRule before it comes here.
    switch (param.eImageType) {
    case IQX_IMAGE_BMP: return encodeBmp(image, file);
    case IQX_IMAGE_JPEG: return encodeJpeg(image, static_cast<int>(param.nQuality), file);
    case IQX_IMAGE_PNG: return encodePng(image, static_cast<int>(param.nQuality), file);
    default: return encodeTiff(image, file);
    }
}

/// Encodes the record's image and hands the bytes to `store`, which answers a Status.
template <class Param, class Store>
int encodeAndStore(const CCall& call, const Param& param, CImageSaver::Workspace& work, Store store)
{
    ImageView image = sourceOf(param);
    // The type is checked when the image has no flaw, so one refusal is logged at most. A refusal
    // skips the steps below and ends in the general failure line at the bottom, which adds the
    // record's values.
    const Flaw flaw = findFlaw(image);
    Status status = statusOf(flaw);
    if (flaw.field != Flaw::none)
        logImageFlaw(image, flaw, FieldsOf<Param>, call.serialNumber(), call.site());
    else if (!keeps(param, EncodedTypeRule, call.serialNumber(), call.site()))
        status = Status::notSupported;
    if (status == Status::ok) {
        // prepare() has logged its own failure, so this returns without the general line.
        if (const int result = prepare(call, param, image, work.converted); result != IQX_OK)
            return result;
        // With a width that is a multiple of 4, rows of 1 or 3 bytes a pixel already end on a
        // 4-byte boundary and need no padding.
        if (param.eImageType == IQX_IMAGE_BMP && image.width % 4 != 0) {
            const std::optional<Status> padded = encodePaddedBmp(call, image, work.encoded);
            if (!padded)
                return IQX_ERR_RANGE;
            status = *padded;
        } else {
            status = encode(param, image, work.encoded);
        }
    }
    if (status == Status::ok)
        status = store(work.encoded);
    if (status == Status::ok)
        return IQX_OK;
    return call.fail(resultOf(status),
                     "Image save failed! ErrorCode=[%d], nWidth=[%u], nHeight=[%u], ePixelFormat=[%d], pSrcData=[%p], "
                     "nSrcDataLen=[%u], nQuality=[%u], SerialNumber=[%s]",
                     resultOf(status), param.nWidth, param.nHeight, param.ePixelFormat,
                     static_cast<const void*>(param.pSrcData), param.nSrcDataLen, param.nQuality, call.serialNumber());
}

template <class Param, class Store>
int save(const CCall& call, const Param& param, CImageSaver::Workspace& work, Store store)
{
    try {
        // Held through encoding and storing, because the view and the encoded bytes both live in
        // the workspace. Saves that share a workspace therefore run one after another. An
        // exception releases the lock before the handler below runs.
        const std::lock_guard lock(work.mutex);
        return encodeAndStore(call, param, work, store);
    } catch (const std::bad_alloc&) {
        QX_LOG_ERROR("malloc memory fail!");
        return call.fail(IQX_ERR_NO_MEMORY, "Save image failed due to lack of memory! SerialNumber=[%s]",
                         call.serialNumber());
    }
}

} // namespace

uint64_t getConvertBufferSize(uint32_t width, uint32_t height, uint32_t sourceFormat, uint32_t destinationFormat)
{
    // A size of 0 passes the buffer check in pixelConvert(), which leaves it to convert() to
    // refuse the format.
    if (!describe(sourceFormat))
        return 0;
    // A Bayer image of odd height counts one line more: 4 x 3 pixels to BGR8 take 4 * 4 * 3 = 48
    // bytes, not 36. A single line gets no extra one.
    const bool addsRow = is(Colour::bayer, sourceFormat) && height % 2 != 0 && height > 1;
    // The height is widened first, so the product is formed in 64 bits and cannot overflow.
    const uint64_t pixels = width * (uint64_t{height} + (addsRow ? 1 : 0));
    const unsigned depth = destinationFormat == Mono8                               ? 1
                           : destinationFormat == RGB8 || destinationFormat == BGR8 ? 3
                                                                                    : 4;
    // Limits the pixels before multiplying, so that a huge image gives a size close to UINT64_MAX
    // rather than a small one that wrapped round. Such a size exceeds any 32-bit buffer length.
    return std::min(pixels, UINT64_MAX / depth) * depth;
}

int checkSaveRecord(const IQX_SaveImageParam& param, CallSite site)
{
    return checkRules(param, MemorySaveRules, site);
}

int checkSaveRecord(const IQX_SaveImageToFileParam& param, CallSite site)
{
    return checkRules(param, FileSaveRules, site);
}

void logImageFlaw(const ImageView& image, Flaw flaw, const ImageFields& fields, const char* serialNumber, CallSite site)
{
    const char* record = fields.record;
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    switch (flaw.field) {
    case Flaw::none: return;
    case Flaw::format:
        return logRefusal(record, fields.format, hexText(image.format),
                          "it takes a mono, Bayer, RGB8, BGR8, BGRa8, RGB16 or 8-bit YUV format", serialNumber, site);
    // Width and height are named together, since their product is what breaks the limit. A flat
    // frame without columns reads "The LbFrame->imageWidth x imageHeight [0 x 480] is refused:
    // ...".
    case Flaw::pixelCount:
        return logRefusal(record, std::string(fields.width) + " x " + fields.height, size,
                          "it takes 1 to " + std::to_string(flaw.limit) + " pixels", serialNumber, site);
    case Flaw::width:
        return logRefusal(record, fields.width, std::to_string(image.width),
                          "format " + hexText(image.format) + " takes a multiple of " + std::to_string(flaw.limit),
                          serialNumber, site);
    case Flaw::length:
        return logRefusal(record, fields.length, std::to_string(image.data.size()),
                          "a " + size + " image of format " + hexText(image.format) + paddingText(image) +
                              " takes at least " + std::to_string(flaw.limit) + " bytes",
                          serialNumber, site);
    }
}

int pixelConvert(const CCall& call, IQX_PixelConvertParam& param)
{
    // Checked against the buffer before converting, with the extra Bayer line included, because
    // that line is written after the conversion.
    const uint64_t needed =
        getConvertBufferSize(param.nWidth, param.nHeight, param.ePixelFormat, param.eDstPixelFormat);
    if (needed > param.nDstBufSize) {
        return call.fail(IQX_ERR_BUFFER_TOO_SMALL,
                         "Insufficient memory! nDstDataLen(%" PRIu64 ") > nDstBufSize(%u), SerialNumber=[%s]", needed,
                         param.nDstBufSize, call.serialNumber());
    }

    ImageView source = sourceOf(param);
    source.paddingX = param.nPaddingX;
    const auto [status, length] =
        convert(source, param.eDstPixelFormat, demosaicOf(param.eBayerDemosaic), destinationOf(param));
    if (status != Status::ok)
        return failed(call, "pixelConvert", status, param, "eDstPixelFormat", param.eDstPixelFormat);

    // Fills the extra Bayer line by repeating the last one. For 4 x 3 pixels to BGR8, needed is 48
    // and length 36, so bytes 24 to 35 are copied to 36 to 47. The two ranges touch but do not
    // overlap. When no line was added the difference is 0 and nothing is copied.
    const size_t extraRow = needed - length;
    std::memcpy(param.pDstBuf + length, param.pDstBuf + length - extraRow, extraRow);
    // Counts the repeated line too. The cast loses nothing, as `needed` was found to fit
    // nDstBufSize.
    param.nDstDataLen = static_cast<uint32_t>(needed);
    return IQX_OK;
}

int flipImage(const CCall& call, IQX_FlipImageParam& param)
{
    if (const int result = checkRearrangement(call, param, "flip type", param.eFlipType, IQX_FLIP_HORIZONTAL))
        return result;
    // The check above has refused codes beyond IQX_FLIP_HORIZONTAL, so what is not vertical counts
    // as horizontal.
    const Flip direction = param.eFlipType == IQX_FLIP_VERTICAL ? Flip::vertical : Flip::horizontal;
    const auto [status, length] = flip(sourceOf(param), direction, destinationOf(param));
    if (status != Status::ok)
        return failed(call, "Image flip", status, param, "eFlipType", param.eFlipType);
    param.nDstDataLen = static_cast<uint32_t>(length);
    return IQX_OK;
}

int rotateImage(const CCall& call, IQX_RotateImageParam& param)
{
    if (const int result = checkRearrangement(call, param, "rotation angle", param.eRotationAngle, IQX_ROTATE_270))
        return result;
    // Indexed by the IQX_ROTATE_ code, so the order must follow the codes, counted from 0.
    constexpr Rotation rotations[] = {Rotation::by90, Rotation::by180, Rotation::by270};
    const auto [status, length] = rotate(sourceOf(param), rotations[param.eRotationAngle], destinationOf(param));
    if (status != Status::ok)
        return failed(call, "Image rotate", status, param, "eRotationAngle", param.eRotationAngle);
    // The record then describes the result: 640 x 480 becomes 480 x 640 after a quarter turn,
    // while a half turn keeps its shape. This waits for success, so a failure is logged with the
    // source's own size.
    if (param.eRotationAngle != IQX_ROTATE_180)
        std::swap(param.nWidth, param.nHeight);
    param.nDstDataLen = static_cast<uint32_t>(length);
    return IQX_OK;
}

int CImageSaver::saveImage(const CCall& call, IQX_SaveImageParam& param)
{
    return save(call, param, m_forMemory, [&](const FileBytes& file) {
        // The encoded size is known just now, so a small buffer is found out after the encoding.
        // The refusal names the bytes needed, and neither pDstBuf nor nDataLen is changed.
        if (file.size() > param.nDstBufSize) {
            logRefusal(RecordName<IQX_SaveImageParam>, "nDstBufSize", std::to_string(param.nDstBufSize),
                       "the encoded image takes " + std::to_string(file.size()) + " bytes", call.serialNumber(),
                       call.site());
            return Status::bufferTooSmall;
        }
        std::memcpy(param.pDstBuf, file.data(), file.size());
        param.nDataLen = static_cast<uint32_t>(file.size());
        return Status::ok;
    });
}

int CImageSaver::saveImageToFile(const CCall& call, const IQX_SaveImageToFileParam& param)
{
    return save(call, param, m_forFile, [&](const FileBytes& file) {
        std::error_code why;
        if (writeFile(param.pImagePath, file, &why))
            return Status::ok;
        // The system's reason is logged here because Status::failed carries none; the caller gets
        // IQX_ERR_GENERAL.
        QX_LOG_AT(call.site(), DUzEre::priorityError, "cannot write the image file [%s]: %s", param.pImagePath,
                  why.message().c_str());
        return Status::failed;
    });
}

void CImageSaver::freeImageSaveMemory(const char* serialNumber)
{
    // Waits for a save to a file that is still running, whose view may point into these buffers.
    // The workspace for saves to memory is left as it is.
    const std::lock_guard lock(m_forFile.mutex);
    if (m_forFile.converted.capacity() > 0)
        QX_LOG_TRACE("freeMemory,SerialNumber=[%s]", serialNumber);
    // Assigns a new vector because clear() would keep the capacity. The next save to a file
    // allocates again.
    m_forFile.converted = FileBytes();
    m_forFile.encoded = FileBytes();
}

} // namespace Korva::GenICam
