#pragma once

#include "imaging/ImageView.h"

#include <system_error>
#include <vector>

namespace Korva::Imaging {

using FileBytes = std::vector<uint8_t>;

// Each encoder replaces the content of `file`, and keeps its capacity for the next image. A Bayer image of 8 or 16 bits
// a pixel is stored as grey; 16-bit samples are stored as they are.

/// Grey of 8 bits (with a palette) or BGR8, top row first.
Status encodeBmp(const ImageView& image, FileBytes& file);

/// Grey of 8 bits, RGB8 or BGR8. `quality` is 1 to 100.
Status encodeJpeg(const ImageView& image, int quality, FileBytes& file);

/// Grey of 8 bits or RGB8. `compression` is 0 (none) to 9.
Status encodePng(const ImageView& image, int compression, FileBytes& file);

/// Grey of 8 or 16 bits, RGB8 or RGB16, uncompressed.
Status encodeTiff(const ImageView& image, FileBytes& file);

/// Replaces the file. One that could not be written whole is removed, so that nobody takes it for an image. On failure
/// `why`, when given, receives the system's reason.
bool writeFile(const char* path, std::span<const uint8_t> content, std::error_code* why = nullptr);

} // namespace Korva::Imaging
