#pragma once

#include "api/common/Call.h"

#include <functional>

// What the flat variants of both C interfaces share. Their callers size texts themselves and fill them with zeros, and
// hold an image as a pointer to their own variable.

namespace Korva::GenICam {

/// Copies the characters of `from`, without its terminating zero.
void copyUnterminated(IQX_Text& to, const IQX_Text& from);

/// Fetches a frame with `getFrame`, whose failure is also printed on the standard output, and copies its information
/// without the reserved words, which the flat caller's record may not have.
int getFlatFrame(const std::function<int(IQX_Frame&)>& getFrame, IQX_Frame& frame, IQX_FrameInfo& info);

/// Writes the symbols of the first `count` entries as ":" sym1 ":" ... ":" into `joined`, without a terminating zero.
/// `getEntries` fills a list; its failure is logged as "<failureText> ErrorCode is [...]" and answered. A text that
/// would not fit a flat text of IQX_TEXT_SIZE gives IQX_ERR_BUFFER_TOO_SMALL, and nothing is written.
int joinEntries(const std::function<int(IQX_EnumEntryList&)>& getEntries, uint32_t count, char* joined,
                const char* failureText, DUzEre::CallSite site);

/// The flat pixel conversion of the front end, on the ten IQX_VI_CONVERT_ words.
using FlatConvert = std::function<int(const uint32_t* params, uint8_t* const* source, uint8_t* destination)>;

struct BmpRules {
    /// Whether a missing conversion buffer (IQX_ERR_PARAM), a failed conversion (its result) and a file that could not
    /// be written (IQX_ERR_GENERAL) are answered. Otherwise they give IQX_OK, and only the first two are printed on the
    /// standard output.
    bool reportsFailures;
};

/// Writes the frame as "<folder>/<block id>.bmp": Mono8 and BGR8 as they are, each row after the imagePaddingX bytes
/// that follow the one before, any other format converted to BGR8 into `convertBuffer` (width x height x 3 bytes) by
/// `convert`. A path longer than a flat text, or a frame shorter than its rows, gives IQX_ERR_PARAM.
int saveFlatBmp(const FlatConvert& convert, const char* folder, const IQX_FrameInfo& frame, uint8_t* const* source,
                uint8_t* convertBuffer, BmpRules rules, DUzEre::CallSite site);

} // namespace Korva::GenICam
