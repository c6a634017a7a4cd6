#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/// The blocks of the `length` from the least of `blocks` on that are not among them. Frames that come over two
/// cables share the frame buffers, and a frame may so overtake the other cable's frame before it while the program
/// falls behind: fetching a few more than `length` lets it through, where a lost frame stays missing.
inline std::vector<uint64_t> missingFromRun(const std::vector<uint64_t>& blocks, uint64_t length)
{
    std::vector<uint64_t> missing;
    if (blocks.empty())
        return missing;
    const uint64_t first = *std::ranges::min_element(blocks);
    for (uint64_t block = first; block < first + length; ++block)
        if (std::ranges::find(blocks, block) == blocks.end())
            missing.push_back(block);
    return missing;
}
