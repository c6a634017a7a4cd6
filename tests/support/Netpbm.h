#pragma once

#include <string>
#include <vector>

struct DecodedImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned> samples; ///< One for each grey pixel; red, green and blue for each coloured one.
};

/// What a netpbm program such as "pngtopnm" finds in the file; no samples when it refuses it.
DecodedImage decodeImage(const std::string& reader, const std::string& path);
