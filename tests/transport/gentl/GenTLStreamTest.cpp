#include "transport/gentl/GenTLStream.h"
#include "log/Log.h"
#include "transport/ProducerStream.h"
#include "transport/gentl/GenTLDevice.h"
#include "transport/gentl/GenTLFrameBuffer.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::Testing;
using namespace GenTL;

namespace {

/// The bridge's stream of a camera, started with two buffers of 256 bytes.
class GenTLStreamFrames : public testing::Test {
protected:
    GenTLStreamFrames() : m_saved(entries)
    {
        DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
        playProducerStream(entries);

        m_link->handle = &m_device;
        CTLInfo info;
        info.addMeta(GenTLKey::TLType, "U3V");
        stream.setDevice(m_link, info, nullptr);
        EXPECT_TRUE(stream.init());
        stream.setPayLoadSize(256);
        stream.setBufferCount(2);
        EXPECT_TRUE(stream.acquisitionStart(0));
        for (int index = 0; index < 2; ++index)
            EXPECT_TRUE(stream.queueBuffer(TLFrameBufferPtr(new CGenTLFrameBuffer(nullptr))));
    }

    ~GenTLStreamFrames() override
    {
        stream.acquisitionStop();
        stream.close();
        m_link->streamEvents.stop();
        static_cast<ProducerEntries&>(entries) = m_saved;
    }

    GenTLProxy& entries = GenTLProxy::getInstance();
    CGenTLStream stream{0};

private:
    const ProducerEntries m_saved;
    int m_device = 0;
    const std::shared_ptr<GenTLDeviceLink> m_link =
        std::make_shared<GenTLDeviceLink>(std::make_shared<DeviceSignals>());
};

/// A producer that keeps a kill that found no wait, for the next one, and whose next wait can be made to end by
/// itself just as the stop's kill comes.
struct KeptKills {
    std::atomic<int> pending = 0;
    std::atomic<bool> endsAsKilled = false;
    std::atomic<bool> waiting = false;
    std::atomic<bool> killed = false;
};

KeptKills keptKills;

void keepKills(ProducerEntries& entries)
{
    keptKills.pending = 0;
    keptKills.endsAsKilled = keptKills.waiting = keptKills.killed = false;
    entries.EventKill = [](EVENT_HANDLE) -> GC_ERROR {
        ++keptKills.pending;
        keptKills.killed = true;
        keptKills.killed.notify_all();
        return GC_ERR_SUCCESS;
    };
    entries.EventGetData = [](EVENT_HANDLE, void* data, size_t* size, uint64_t) -> GC_ERROR {
        if (keptKills.pending > 0) {
            --keptKills.pending;
            return GC_ERR_ABORT;
        }
        if (keptKills.endsAsKilled.exchange(false)) {
            keptKills.waiting = true;
            keptKills.waiting.notify_all();
            keptKills.killed.wait(false);
            return GC_ERR_TIMEOUT; // ended before the kill, which stays pending
        }
        // The last buffer announced, which a restart has announced anew.
        const EVENT_NEW_BUFFER_DATA event{&producerStream.buffers.back(), &producerStream.handle};
        std::memcpy(data, &event, sizeof event);
        *size = sizeof event;
        return GC_ERR_SUCCESS;
    };
}

} // namespace

// A stop kills a fetch's wait that has just ended by itself: the producer keeps that kill, which must not end the first
// fetch of the next grab at once, with no frame.
TEST_F(GenTLStreamFrames, AKillThatCameAfterTheWaitEndedDoesNotEndTheNextGrabsFirstFetch)
{
    keepKills(entries);
    producerStream.answers = {{BUFFER_INFO_FRAMEID, 1},
                              {BUFFER_INFO_SIZE_FILLED, 256},
                              {BUFFER_INFO_WIDTH, 16},
                              {BUFFER_INFO_HEIGHT, 16},
                              {BUFFER_INFO_PIXELFORMAT, 0x01080001}};
    keptKills.endsAsKilled = true;
    std::thread fetcher([&] {
        TLFrameBufferPtr frame;
        EXPECT_FALSE(stream.getNextBuffer(frame, 20'000)) << "the stop ends the fetch";
    });
    keptKills.waiting.wait(false);
    EXPECT_TRUE(stream.acquisitionStop());
    fetcher.join();
    ASSERT_EQ(keptKills.pending, 1) << "the kill came after the wait had ended";

    ASSERT_TRUE(stream.acquisitionStart(0));
    for (int index = 0; index < 2; ++index)
        EXPECT_TRUE(stream.queueBuffer(TLFrameBufferPtr(new CGenTLFrameBuffer(nullptr))));
    TLFrameBufferPtr frame;
    EXPECT_TRUE(stream.getNextBuffer(frame, 2000));
    EXPECT_EQ(keptKills.pending, 0);
    if (frame) {
        EXPECT_TRUE(stream.queueBuffer(frame));
    }
}

// A frame records the bytes of its picture, whatever more its buffer was filled with; one whose picture does not fit
// its buffer, or whose fill falls short of it, is not delivered.
TEST_F(GenTLStreamFrames, AFrameIsDeliveredWithTheBytesOfItsPictureOrNotAtAll)
{
    constexpr uint64_t Mono8 = 0x01080001;
    const struct {
        uint64_t filled, width, height;
        bool delivered;
    } cases[] = {
        {256, 16, 16, true},
        {0, 16, 16, true},
        {256, 8, 16, true}, // filled beyond the picture, within the buffer
        {200, 16, 16, false},
        // Sizes that wrap in 64 bits, to 0: the pixels' bytes, then the pixels.
        {0, (1ull << 32) + (1ull << 31), 1ull << 31, false},
        {0, 1ull << 33, 1ull << 31, false},
    };
    for (const auto& entry : cases) {
        const std::string label = std::to_string(entry.filled) + " filled, " + std::to_string(entry.width) + "x" +
                                  std::to_string(entry.height);
        producerStream.answers = {{BUFFER_INFO_FRAMEID, 1},
                                  {BUFFER_INFO_SIZE_FILLED, entry.filled},
                                  {BUFFER_INFO_WIDTH, entry.width},
                                  {BUFFER_INFO_HEIGHT, entry.height},
                                  {BUFFER_INFO_PIXELFORMAT, Mono8}};
        TLFrameBufferPtr frame;
        ASSERT_EQ(stream.getNextBuffer(frame, 0), entry.delivered) << label;
        if (entry.delivered) {
            uint32_t bytes = 0, width = 0, height = 0;
            EXPECT_TRUE(frame->getImageSize(bytes) && frame->getImageWidth(width) && frame->getImageHeight(height));
            EXPECT_EQ(width, entry.width) << label;
            EXPECT_EQ(height, entry.height) << label;
            EXPECT_EQ(bytes, entry.width * entry.height) << label;
            EXPECT_TRUE(stream.queueBuffer(frame));
        }
    }
}

TEST_F(GenTLStreamFrames, AFrameWithChunksGivesItsImageWithoutTheChunks)
{
    producerStream.answers = {{BUFFER_INFO_FRAMEID, 1},       {BUFFER_INFO_PAYLOADTYPE, PAYLOAD_TYPE_CHUNK_DATA},
                              {BUFFER_INFO_SIZE_FILLED, 256}, {BUFFER_INFO_WIDTH, 8},
                              {BUFFER_INFO_HEIGHT, 16},       {BUFFER_INFO_PIXELFORMAT, 0x01080001}};
    TLFrameBufferPtr frame;
    ASSERT_TRUE(stream.getNextBuffer(frame, 0));
    uint32_t bytes = 0;
    EXPECT_TRUE(frame->getImageSize(bytes));
    EXPECT_EQ(bytes, 8U * 16U);
    uint8_t* data = nullptr;
    EXPECT_TRUE(frame->getImageBuffer(data));
    EXPECT_NE(data, nullptr);
    EXPECT_TRUE(stream.queueBuffer(frame));
}
