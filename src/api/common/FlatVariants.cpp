/*
 * Adapts texts, frames, enumeration lists and BMP saving to the callers of a flat C interface.
 * Texts are copied without a terminating zero, and frame information without its reserved words.
 * saveFlatBmp() builds the path, checks the frame, sends formats other than Mono8 and BGR8 through
 * convertToBgr(), then encodes and writes the file. No state is kept between calls; BmpRules
 * decides which failures the caller gets to see.
 */
#include "api/common/FlatVariants.h"

#include "api/common/ImageProcessor.h"
#include "imaging/Encode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Korva::GenICam {
namespace {

using DUzEre::CallSite;
using DUzEre::priorityError;
using DUzEre::priorityTrace;

constexpr size_t LongestText = IQX_TEXT_SIZE - 1;

constexpr ImageFields FrameFields = {"LbFrame", "imageWidth", "imageHeight", "imagePixelFormat", "imageSize"};

/// The answer to a failure that the rules may hide.
int failure(BmpRules rules, int result)
{
    // Covers a missing buffer, a failed conversion and a failed write. A path that is too long or
    // a frame with a flaw is answered by saveFlatBmp() directly, whatever the rules say.
    return rules.reportsFailures ? result : IQX_OK;
}

/// IQX_OK when the frame is in `bgr`.
int convertToBgr(const FlatConvert& convert, const IQX_FrameInfo& frame, uint8_t* const* source, uint8_t* bgr,
                 BmpRules rules, CallSite site)
{
    if (!bgr) {
        std::printf("g_pConvertBuf is NULL\n");
        return IQX_ERR_PARAM;
    }

    // The caller's buffer has no room for the extra line of a Bayer image of odd height.
    const uint64_t room = uint64_t{frame.imageWidth} * frame.imageHeight * 3;
    // For a Bayer image of 4 x 3 pixels, room is 4 * 3 * 3 = 36 bytes and needed is 4 * 4 * 3 =
    // 48, so the conversion goes to a buffer of its own. An unknown format needs 0 and leaves the
    // refusal to `convert`.
    const uint64_t needed =
        getConvertBufferSize(frame.imageWidth, frame.imageHeight, frame.imagePixelFormat, IQX_PIXEL_BGR8);
    std::vector<uint8_t> larger(needed > room ? needed : 0);
    const uint32_t params[IQX_VI_CONVERT_PARAM_COUNT] = {
        frame.imageWidth,
        frame.imageHeight,
        frame.imagePixelFormat,
        frame.imageSize,
        frame.imagePaddingX,
        frame.imagePaddingY,
        IQX_DEMOSAIC_NEAREST,
        IQX_PIXEL_BGR8,
        static_cast<uint32_t>(std::min<uint64_t>(std::max(needed, room), UINT32_MAX))};

    if (const int result = convert(params, source, larger.empty() ? bgr : larger.data())) {
        if (rules.reportsFailures)
            QX_LOG_AT(site, priorityError, "image convert to BGR failed! ErrorCode[%d]", result);
        else
            std::printf("image convert to BGR failed! ErrorCode[%d]", result);
        return result;
    }
    // Keeps the first 36 of the 48 bytes in that example, which drops the extra line at the end.
    if (!larger.empty())
        std::copy_n(larger.data(), room, bgr);
    return IQX_OK;
}

} // namespace

void copyUnterminated(IQX_Text& to, const IQX_Text& from)
{
    // The search ends after LongestText characters, so a source without a zero is cut there.
    // Nothing is cleared behind the copied text: `to` must hold zeros beforehand.
    std::copy(from, std::find(from, from + LongestText, '\0'), to);
}

int getFlatFrame(const std::function<int(IQX_Frame&)>& getFrame, IQX_Frame& frame, IQX_FrameInfo& info)
{
    if (const int result = getFrame(frame)) {
        std::printf("Get frame failed! ErrorCode[%d]\n", result);
        return result;
    }
    std::memcpy(&info, &frame.frameInfo, offsetof(IQX_FrameInfo, reserved));
    return IQX_OK;
}

int joinEntries(const std::function<int(IQX_EnumEntryList&)>& getEntries, uint32_t count, char* joined,
                const char* failureText, CallSite site)
{
    // More entries than that would not fit the text anyway. The spare one keeps the array from being null.
    const size_t room = std::min<size_t>(count, LongestText);
    std::vector<IQX_EnumEntryInfo> entries(room + 1);
    IQX_EnumEntryList list{static_cast<uint32_t>(room * sizeof(IQX_EnumEntryInfo)), entries.data()};
    int result = getEntries(list);

    std::string text = ":";
    // The bound is read after the call, so getEntries() says through nEnumEntryBufferSize how many
    // entries count; it must not exceed the size it was given. Symbols Off and On give ":Off:On:",
    // and no entries give ":".
    for (size_t i = 0; result == IQX_OK && i < list.nEnumEntryBufferSize / sizeof(IQX_EnumEntryInfo); ++i)
        text.append(entries[i].symbol).append(":");
    if (text.size() > LongestText)
        result = IQX_ERR_BUFFER_TOO_SMALL;

    if (result == IQX_OK)
        text.copy(joined, text.size());
    else
        QX_LOG_AT(site, priorityError, "%s ErrorCode is [%d]", failureText, result);
    return result;
}

int saveFlatBmp(const FlatConvert& convert, const char* folder, const IQX_FrameInfo& frame, uint8_t* const* source,
                uint8_t* convertBuffer, BmpRules rules, CallSite site)
{
    QX_LOG_AT(site, priorityTrace, "begin.");
    const std::string path = std::string(folder) + "/" + std::to_string(frame.blockID) + ".bmp";
    if (path.size() > LongestText) {
        QX_LOG_AT(site, priorityError,
                  "The filePath [%s] is refused: a file's path takes at most %zu characters, and this one has %zu",
                  folder, LongestText, path.size());
        return IQX_ERR_PARAM;
    }
    Imaging::ImageView image{{*source, frame.imageSize}, frame.imageWidth, frame.imageHeight, frame.imagePixelFormat};
    const bool direct = image.format == IQX_PIXEL_MONO8 || image.format == IQX_PIXEL_BGR8;
    // The rows of the two formats that are written as they are come one after another's padding. The conversion
    // takes the padding of the others itself.
    if (direct)
        image.paddingX = frame.imagePaddingX;
    // A format that is not known is the conversion's to refuse.
    if (const Imaging::Flaw flaw = Imaging::findFlaw(image); statusOf(flaw) == Imaging::Status::invalidImage) {
        logImageFlaw(image, flaw, FrameFields, nullptr, site);
        return IQX_ERR_PARAM;
    }

    if (!direct) {
        if (const int result = convertToBgr(convert, frame, source, convertBuffer, rules, site))
            return failure(rules, result);
        // From here on the image is the converted one, 3 bytes to a pixel. Its size comes from the
        // old view, which is read before the assignment replaces it.
        image = {{convertBuffer, image.pixelCount() * 3}, image.width, image.height, IQX_PIXEL_BGR8};
    }

    Imaging::FileBytes file;
    if (encodeBmp(image, file) == Imaging::Status::ok && Imaging::writeFile(path.c_str(), file)) {
        QX_LOG_AT(site, priorityTrace, "end, filePathAndName is [%s]", path.c_str());
        return IQX_OK;
    }
    // An encoding that fails ends here too, with the same line.
    QX_LOG_AT(site, priorityError, "Open file (%s) failed!\n", path.c_str());
    return failure(rules, IQX_ERR_GENERAL);
}

} // namespace Korva::GenICam
