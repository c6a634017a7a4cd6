#pragma once

namespace Korva::KRGenTL {

/// What the decoder logs in the words of the way that the camera is reached.
struct DecoderTexts {
    const char* missingTables; ///< a near-lossless image, with no tables to decode it
    const char* wrongFormat;   ///< (const char* format): a near-lossless header of a format of neither kind

    static const DecoderTexts gigeVision;
    static const DecoderTexts cardCamera; ///< a camera behind a GigE capture card
};

} // namespace Korva::KRGenTL
