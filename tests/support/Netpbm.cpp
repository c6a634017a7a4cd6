/*
 * Turns an image file into numbers by parsing the plain text that a netpbm reader prints.
 */
#include "support/Netpbm.h"

#include "support/Environment.h"

#include <iterator>
#include <sstream>

DecodedImage decodeImage(const std::string& reader, const std::string& path)
{
    const CommandResult result = runCommand(reader + " -quiet -plain " + path);
    // A failed command leaves the text empty, so both sizes stay 0 and no sample is read.
    std::istringstream text(result.status == 0 ? result.output : "");
    DecodedImage image;
    std::string magic;
    unsigned white = 0;
    text >> magic >> image.width >> image.height >> white;
    image.samples.assign(std::istream_iterator<unsigned>(text), {});
    return image;
}
