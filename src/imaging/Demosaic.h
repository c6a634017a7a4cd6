#pragma once

#include "imaging/ImageView.h"

#include <functional>

namespace Korva::Imaging {

enum class Demosaic { nearest, bilinear, edgeDirected };

template <typename Sample>
struct ColourRow {
    const Sample* red;
    const Sample* green;
    const Sample* blue;
};

template <typename Sample>
using ColourRowSink = std::function<void(size_t y, ColourRow<Sample> row)>;

/// Hands the rows of a valid Bayer image to `sink`, top to bottom, in full colour. `Sample` is uint8_t or uint16_t,
/// as for readSamples. In an image of one row or column, a colour that it lacks takes green's value.
template <typename Sample>
void demosaic(const ImageView& image, const FormatInfo& info, Demosaic method, const ColourRowSink<Sample>& sink);

} // namespace Korva::Imaging
