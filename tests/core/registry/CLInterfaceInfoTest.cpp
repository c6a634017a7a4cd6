#include "core/LoggedLines.h"
#include "core/camera/TLStreamWrap.h"
#include "core/registry/InterfaceInfo.h"

#include <gtest/gtest.h>

namespace Korva::GenICam {
namespace {

/// Keeps the last board configuration that it is given.
class BoardStream : public KRGenTL::ITLStream {
public:
    bool setBoardConfigEx(uint32_t type, const void* config) override
    {
        boardType = type;
        // The pointer carries no type, so this is valid only while callers pass an _InterfaceInfo.
        // It is copied, as the sender's object need not outlive the call.
        sent = *static_cast<const CLBoardTypes::_InterfaceInfo*>(config);
        return true;
    }
    // Must not delete anything: the test keeps the stream on its stack and only lends it to the
    // smart pointer.
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"Frame", 0, 0, 1, "", __DATE__}; }

    uint32_t boardType = 0;
    CLBoardTypes::_InterfaceInfo sent{};
};

TEST(CLInterfaceInfo, ABoardConfigurationReachesOnlyAStreamAndOnlyWithTheFieldsOfItsBoard)
{
    BoardStream stream;
    const KRGenTL::TLStreamPtr held(&stream);
    const CLBoardTypes::_InterfaceInfo config{.first = 1, .second = 2, .third = 3};
    const struct {
        bool withStream;
        int32_t boardType;
        bool sent;
        CLBoardTypes::_InterfaceInfo expected;
        const char* line;
    } cases[] = {
        {false, 0, false, {}, "streamPtr is NULL"},
        {true, 30, true, {}, "Board(30) is not support."},
        {true, 7, true, {.first = 1, .third = 3}, nullptr},
    };
    for (const auto& [withStream, boardType, sent, expected, line] : cases) {
        SCOPED_TRACE(boardType);
        // Nines differ from both the zeros and the values expected, so a field that was never
        // overwritten is noticed.
        stream.sent = {.first = 9, .second = 9, .third = 9};
        const CTLStreamWrap wrap(withStream ? held : KRGenTL::TLStreamPtr());
        bool answer = false;
        const std::string log = logWhile(300, [&] { answer = sendBoardConfigEx(wrap, boardType, config); });
        EXPECT_EQ(answer, sent);
        if (line) {
            EXPECT_NE(log.find(line), std::string::npos);
        }
        if (sent) {
            EXPECT_EQ(std::tie(stream.sent.first, stream.sent.second, stream.sent.third),
                      std::tie(expected.first, expected.second, expected.third));
        }
    }
}

} // namespace
} // namespace Korva::GenICam
