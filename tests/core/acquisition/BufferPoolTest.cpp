#include "core/acquisition/BufferPool.h"

#include "core/LoggedLines.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

namespace {

using namespace Korva;
using namespace Korva::GenICam;

class Buffer : public KRGenTL::ITLFrameBuffer {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"Buffer", 0, 0, 1, "", __DATE__}; }
};

/// Takes back what it is given, unless it is told to refuse.
class Stream : public KRGenTL::ITLStream {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"Stream", 0, 0, 1, "", __DATE__}; }
    bool queueBuffer(const KRGenTL::TLFrameBufferPtr& frame) override
    {
        queued.push_back(frame.get());
        return !refuses;
    }
    bool acquisitionStop() override { return true; }

    bool refuses = false;
    std::vector<KRGenTL::ITLFrameBuffer*> queued;
};

struct Case {
    const char* name;
    bool poolHoldsBuffers;
    bool ownBuffer;
    bool streamRefuses;
    bool stopped;
    bool streamGone;
    std::vector<std::string> said;
    bool streamAsked;
};

TEST(BufferPool, GivesItsOwnBuffersBackAndTellsWhyAnyOtherIsNot)
{
    const Case cases[] = {
        {"own", true, true, false, false, false, {}, true},
        {"refused by the stream", true, true, true, false, false, {}, true},
        {"foreign", true, false, false, false, false, {"error queue buffer failed"}, false},
        {"foreign, to an empty pool",
         false,
         false,
         false,
         false,
         false,
         {"warning queueBuffer m_frameMap size = 0"},
         false},
        {"after the stop", true, true, false, true, false, {"info the stream has already stopped grabbing"}, false},
        {"of a closed camera", true, true, false, false, true, {"error TL Stream is no longer exists"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer own, foreign;
        const KRGenTL::TLFrameBufferPtr ownPtr(&own), foreignPtr(&foreign);
        Stream stream;
        stream.refuses = c.streamRefuses;
        auto wrap = Memory::makeShared<CTLStreamWrap>(KRGenTL::TLStreamPtr(&stream));
        std::vector<KRGenTL::TLFrameBufferPtr> buffers;
        if (c.poolHoldsBuffers)
            buffers.push_back(ownPtr);
        CBufferPool pool(wrap, std::move(buffers));
        if (c.stopped)
            pool.stopStream();
        if (c.streamGone)
            wrap.reset();

        const std::string log =
            logWhile(DUzEre::priorityInfo, [&] { pool.queueBuffer(c.ownBuffer ? ownPtr : foreignPtr); });
        EXPECT_EQ(said(loggedLines(log, "")), c.said);
        EXPECT_EQ(stream.queued, c.streamAsked ? std::vector<KRGenTL::ITLFrameBuffer*>{&own}
                                               : std::vector<KRGenTL::ITLFrameBuffer*>{});
    }
}

} // namespace
