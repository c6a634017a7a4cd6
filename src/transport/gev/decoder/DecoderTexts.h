#pragma once

namespace Korva::KRGenTL {

/// What the decoder logs in the words of the way that the camera is reached; a null line is not logged.
struct DecoderTexts {
    const char* missingTables; ///< a near-lossless image, with no tables to decode it
    const char* wrongFormat;   ///< (const char* format): a near-lossless header of a format of neither kind
    int losslessFramePriority; ///< of the line that describes each lossless frame as its decoding begins

    static const DecoderTexts gigeVision;
    static const DecoderTexts cardCamera; ///< a camera behind a GigE capture card
};

} // namespace Korva::KRGenTL
