// Gives the input to the PTP parsers as one datagram. What they accept must come back unchanged in what is built from
// it.

#include "Fuzz.h"
#include "transport/gige/ptp/Messages.h"

#include <algorithm>

using namespace Korva;
using namespace Korva::KRGenTL::Ptp;

namespace {

void requireSame(Bytes built, size_t builtAt, Bytes input, size_t inputAt, size_t count)
{
    require(input.size() >= inputAt + count &&
            std::ranges::equal(built.subspan(builtAt, count), input.subspan(inputAt, count)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    enum Offset : size_t { Correction = 8, Source = 20, Sequence = 30, Requester = 44, Grandmaster = 47 };

    const Bytes input(data, size);
    if (const auto announced = parseAnnounce(input))
        requireSame(buildAnnounce({}, 1, *announced), Grandmaster, input, Grandmaster, 14);

    if (const auto request = parseDelayRequest(input)) {
        const Message response = buildDelayResponse({}, *request, {});
        requireSame(response, Correction, input, Correction, 8);
        requireSame(response, Sequence, input, Sequence, 2);
        requireSame(response, Requester, input, Source, 10);
    }
    return 0;
}
