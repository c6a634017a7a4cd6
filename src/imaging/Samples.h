#pragma once

#include "imaging/ImageView.h"

namespace Korva::Imaging {

/// Unpacks row `y` of a valid mono or Bayer image to 8 bits: deeper samples keep their high bits, shallower ones are
/// scaled to the full range, and signed ones are offset by 128.
void readSamples(const ImageView& image, const FormatInfo& info, size_t y, uint8_t* samples);

/// Unpacks row `y` of a valid mono or Bayer image of more than 8 bits, keeping the values.
void readSamples(const ImageView& image, const FormatInfo& info, size_t y, uint16_t* samples);

} // namespace Korva::Imaging
