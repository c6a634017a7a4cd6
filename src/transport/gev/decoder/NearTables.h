#pragma once

#include <cstdint>
#include <memory>

namespace Korva::KRGenTL::NearLossless {

/// The arithmetic of the near-lossless coder, as the cameras' six table files hold it. NEAR is the first index.
struct Tables {
    static constexpr unsigned nearCount = 8;
    static constexpr unsigned gradientLevels = 8;
    static constexpr int zeroIndex = 256; ///< of an index that may be negative
    static constexpr unsigned maxCount = 63;
    static constexpr unsigned lookAheadBits = 15;

    struct Error {
        uint32_t biasDecrease;
        uint32_t magnitudeIncrease;
    };

    struct Statistics {
        int8_t correctionChange;
        int8_t bias;
        int8_t count;
    };

    uint32_t gradient[nearCount][2 * zeroIndex];        ///< by the difference of two samples; below gradientLevels
    Error error[nearCount][256];                        ///< by Golomb value
    uint8_t corrected[256][256];                        ///< by prediction and correction
    uint8_t reconstructed[nearCount][256][256];         ///< by Golomb value and corrected prediction
    Statistics statistics[2 * zeroIndex][maxCount + 1]; ///< by updated bias and count
    uint8_t leadingZeros[1 << lookAheadBits];           ///< by the next bits of the stream
};

/// Reads the files from the folder that QX_GENICAM_64 names, with its closing separator. Null, after logging why, when
/// one is missing, short or unusable.
std::unique_ptr<const Tables> readTables();

} // namespace Korva::KRGenTL::NearLossless
