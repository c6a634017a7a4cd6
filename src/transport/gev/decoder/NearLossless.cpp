/*
 * Cuts a near-lossless payload into header, coded bytes and tail by the fixed sizes at both ends.
 * Both markers, the format name and near are checked while parsing; the stripe ends are only
 * stored, and stripe() checks them when one is asked for.
 */
#include "transport/gev/decoder/NearLossless.h"

#include "log/Log.h"
#include "transport/common/FamilyLine.h"
#include "transport/gev/decoder/NearTables.h"

namespace Korva::KRGenTL::NearLossless {
namespace {

// Marker 8, width 4, height 4, format name 7 and near 1 make 24.
constexpr size_t headerSize = 24;
constexpr size_t tailSize = 40;
constexpr uint32_t tailMarker = 0xFF777978;

bool refuse(const char* reason, DUzEre::CallSite site = {})
{
    QX_LOG_AT(site, DUzEre::priorityError, "%s", reason);
    return false;
}

bool decodeHeader(ByteReader in, Layout& layout, const char* wrongFormat)
{
    if (in.text(8) != "@SKOLMAR")
        return refuse("Wrong Header Marker");
    layout.width = in.be32();
    layout.height = in.be32();

    const std::string field = in.text(7);
    const std::string format = field.substr(0, field.find(' '));
    if (format != "bayer8" && format != "rgb8") {
        logFamilyLine(DUzEre::priorityError, wrongFormat, format.c_str());
        return false;
    }
    layout.format = format == "rgb8" ? Format::rgb8 : Format::bayer8;

    layout.near = in.u8();
    // It is the first index into the tables, so 8 or more would read past them.
    return layout.near < Tables::nearCount || refuse("Wrong Lossless");
}

bool decodeTail(ByteReader in, Layout& layout)
{
    for (uint32_t& end : layout.stripeEnds)
        end = in.be32();
    layout.lineCount = in.be32();
    return in.be32() == tailMarker || refuse("Wrong Tail Marker");
}

} // namespace

std::optional<Bytes> Layout::stripe(size_t index) const
{
    // With ends 100 and 250, stripe 1 is the 150 bytes from 100; equal ends give an empty stripe.
    const uint32_t begin = index == 0 ? 0 : stripeEnds[index - 1];
    const uint32_t end = stripeEnds[index];
    if (begin > end || end > coded.size())
        return std::nullopt;
    return coded.subspan(begin, end - begin);
}

std::optional<Layout> parseLayout(ByteReader in, const char* wrongFormat)
{
    if (in.remaining() < headerSize + tailSize) {
        QX_LOG_ERROR("compressed payload is shorter than its header and tail");
        return std::nullopt;
    }
    Layout layout;
    const Bytes header = in.bytes(headerSize);
    // The length check above keeps this subtraction from wrapping, and the reader is left at the
    // tail for decodeTail.
    layout.coded = in.bytes(in.remaining() - tailSize);
    return decodeHeader(header, layout, wrongFormat) && decodeTail(in, layout) ? std::optional(layout) : std::nullopt;
}

} // namespace Korva::KRGenTL::NearLossless
