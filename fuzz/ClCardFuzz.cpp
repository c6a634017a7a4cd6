// Plays the input as what the capture card's driver hands over: the frame header in front of an image, with the
// payload that the stream was set up for behind it, and an event packet of the camera. A header is either refused or
// describes an image of both dimensions whose size is its geometry's; an event packet is judged from its own bytes
// alone, whatever length it claims.

#include "Fuzz.h"
#include "log/Log.h"
#include "transport/clcard/ClCardStream.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/common/GenCp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace Korva;
using namespace Korva::KRGenTL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    std::array<uint8_t, ClCard::Frame::HeaderSize> header{};
    std::copy_n(data, std::min(size, header.size()), header.begin());
    uint32_t setUpPayload = 0;
    if (size >= header.size() + sizeof setUpPayload)
        std::memcpy(&setUpPayload, data + header.size(), sizeof setUpPayload);
    if (const std::optional<SFrameInfo> info = CLCaptureCardStream::parseFrameInfo(header, setUpPayload)) {
        // The lines of a packed format follow one another within a byte; a padded line ends on one.
        using Wide = unsigned __int128;
        const uint64_t bits = info->pixelFormat >> 16 & 0xFF;
        const Wide plain = (Wide{info->width} * info->height * bits + 7) / 8;
        const Wide line = (Wide{info->width} * bits + 7) / 8;
        const Wide padded = (info->paddingX == 0 ? plain : (line + info->paddingX) * info->height) + info->paddingY;
        require(info->width != 0 && info->height != 0 && bits != 0);
        require(info->imageSize == plain || info->imageSize == padded);
    }

    // The packet exactly as long as the input, so that a read past its end is a read past the allocation.
    const std::vector<uint8_t> packet(data, data + size);
    if (GenCp::checkEvent(packet).code == GenCp::Code::Ok)
        require(size >= GenCp::HeaderSize);
    return 0;
}
