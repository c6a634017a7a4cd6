#pragma once

#include "imaging/ImageView.h"

namespace Korva::Imaging {

enum class Flip {
    vertical,   ///< The top row becomes the bottom row.
    horizontal, ///< The left column becomes the right column.
};

/// Clockwise. The quarter turns exchange width and height.
enum class Rotation { by90, by180, by270 };

/// Whether flip and rotate take the format: Mono8, RGB8 and BGR8, without padding.
bool canRearrange(uint32_t format);

Result flip(const ImageView& source, Flip direction, std::span<uint8_t> destination);
Result rotate(const ImageView& source, Rotation rotation, std::span<uint8_t> destination);

} // namespace Korva::Imaging
