#include "transport/coaxpress/CXPCardStream.h"
#include "log/Log.h"
#include "transport/ProducerStream.h"
#include "transport/coaxpress/CXPCardDevice.h"
#include "transport/coaxpress/CXPFrameBuffers.h"
#include "transport/coaxpress/CXPProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::Testing;
using namespace GenTL;

namespace {

/// The proxy, which does not look for the SDK library: every entry that the stream needs is the test's.
CXPCaptureCardProxy& unloadedProxy()
{
    ::unsetenv("QX_GENICAM_64");
    return CXPCaptureCardProxy::getInstance();
}

/// A card's stream on port 0 of a card whose port the card stack holds open, started with two buffers of 256 bytes.
class CXPCardStreamFrames : public testing::Test {
protected:
    CXPCardStreamFrames() : m_saved(proxy)
    {
        DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
        // The SDK's data stream of the port.
        playProducerStream(proxy);
        SDevHandleInfo held;
        held.ports[0].hDS = &producerStream.handle;
        held.ports[0].evt = &producerStream.event;
        proxy.setDevHandleInfo(&m_interface, held);
        proxy.addHandle(Key, &m_interface);

        CTLInfo info;
        info.addMeta("Interface And Port ID", Key);
        m_device = std::make_unique<CXPCaptureCardDevice>(info, nullptr);
        stream.setDevice(m_device.get());
        stream.setPayLoadSize(256);
        for (int index = 0; index < 2; ++index)
            EXPECT_TRUE(stream.queueBuffer(TLFrameBufferPtr(new CXPCaptureCardFrameBuffer(nullptr))));
        EXPECT_TRUE(stream.acquisitionStart(0));
        producerStream.queued = 0;
    }

    ~CXPCardStreamFrames() override
    {
        stream.acquisitionStop();
        stream.setDevice(nullptr);
        proxy.deleteIFHandle(Key);
        proxy.deleteDevHandleInfo(&m_interface);
        static_cast<CXPEntries&>(proxy) = m_saved;
    }

    static constexpr char Key[] = "IF0#0";
    CXPCaptureCardProxy& proxy = unloadedProxy();
    CXPCaptureCardStream stream{0};

    std::unique_ptr<CXPCaptureCardDevice> m_device;

private:
    const CXPEntries m_saved;
    int m_interface = 0;
};

} // namespace

// A frame records only the bytes that it holds: its width x height x pixel size is its size, and a frame filled short
// keeps the whole lines that it holds and says that it is incomplete. The lines of a packed format at an odd width end
// within a byte, and only the picture's end is rounded up to one.
TEST_F(CXPCardStreamFrames, AFrameIsDeliveredOnlyWhenItsFillAndItsGeometryLieWithinItsBuffer)
{
    constexpr uint64_t Mono8 = 0x01080001, Mono16 = 0x01100007, Mono10p = 0x010A0046, Mono12Packed = 0x010C0006;
    const struct {
        uint64_t filled, width, height, pixelFormat;
        bool delivered;
        uint32_t imageSize, deliveredHeight;
        bool complete;
    } cases[] = {
        {256, 16, 16, Mono8, true, 256, 16, true},
        {0, 16, 16, Mono8, true, 256, 16, true},     // without a fill size the geometry gives it
        {40, 16, 16, Mono8, true, 32, 2, false},     // filled short: two whole lines
        {200, 8, 8, Mono8, true, 64, 8, true},       // filled beyond the picture, within the buffer
        {10, 16, 16, Mono8, false, 0, 0, false},     // not one line
        {256, 16, 16, Mono16, false, 0, 0, false},   // a picture of 512 bytes
        {10, 4000, 4000, Mono8, false, 0, 0, false}, // filled short, with a picture far larger than the buffer
        {0, 4000, 4000, Mono8, false, 0, 0, false},
        {10, 1u << 31, 1u << 31, Mono8, false, 0, 0, false}, // a picture whose size wraps in 64 bits
        {257, 16, 16, Mono8, false, 0, 0, false},
        {0, 15, 13, Mono10p, true, 244, 13, true},
        {100, 15, 13, Mono10p, true, 94, 5, false},     // five whole lines, the last ending within a byte
        {0, 13, 13, Mono12Packed, true, 254, 13, true}, // the last pixel alone in two bytes
    };
    for (const auto& entry : cases) {
        const std::string label = std::to_string(entry.filled) + " filled, " + std::to_string(entry.width) + "x" +
                                  std::to_string(entry.height) + " of " +
                                  std::to_string(entry.pixelFormat >> 16 & 0xFF) + " bits";
        producerStream.answers = {{BUFFER_INFO_FRAMEID, 1},
                                  {BUFFER_INFO_SIZE_FILLED, entry.filled},
                                  {BUFFER_INFO_WIDTH, entry.width},
                                  {BUFFER_INFO_HEIGHT, entry.height},
                                  {BUFFER_INFO_PIXELFORMAT, entry.pixelFormat}};
        TLFrameBufferPtr frame;
        ASSERT_EQ(stream.getNextBuffer(frame, 0), entry.delivered) << label;
        if (!entry.delivered) {
            EXPECT_EQ(producerStream.queued, 1) << label << ": the buffer goes back to the SDK";
            EXPECT_FALSE(frame) << label;
        } else {
            uint8_t* image = nullptr;
            uint32_t bytes = 0, width = 0, height = 0, status = 0;
            ASSERT_TRUE(frame->getImageBuffer(image) && frame->getImageSize(bytes));
            ASSERT_TRUE(frame->getImageWidth(width) && frame->getImageHeight(height) && frame->getFrameStatus(status));
            EXPECT_EQ(bytes, entry.imageSize) << label;
            EXPECT_EQ(height, entry.deliveredHeight) << label;
            const uint64_t picture = (uint64_t{width} * height * (entry.pixelFormat >> 16 & 0xFF) + 7) / 8;
            EXPECT_EQ(picture, bytes) << label;
            EXPECT_EQ(status == 0, entry.complete) << label;
            // An SDK that takes no memory of the library's has its buffer back at once, and the frame a copy of the
            // bytes that its geometry names.
            EXPECT_EQ(std::memcmp(image, producerStream.buffers.front().data(), picture), 0) << label;
            EXPECT_EQ(producerStream.queued, 1) << label << ": given back when it was copied";
            EXPECT_TRUE(stream.queueBuffer(frame));
            EXPECT_EQ(producerStream.queued, 1) << label;
        }
        producerStream.queued = 0;
    }
}

// The grab thread reads the stream's device and port key on every fetch while the device binds the stream again.
TEST_F(CXPCardStreamFrames, AFetchReadsTheBindingThatTheDeviceChangesOnAnotherThread)
{
    proxy.EventGetData = [](EVENT_HANDLE, void*, size_t*, uint64_t) -> GC_ERROR { return GC_ERR_TIMEOUT; };
    std::atomic<bool> done = false;
    std::thread grab([&] {
        while (!done) {
            TLFrameBufferPtr frame;
            EXPECT_FALSE(stream.getNextBuffer(frame, 0));
        }
    });
    for (int round = 0; round < 500; ++round)
        stream.setDevice(m_device.get());
    done = true;
    grab.join();
}

// A payload size raised while the stream runs does not make its buffers larger: a frame that fills more than its buffer
// was announced with is not delivered, and none of it is read.
TEST_F(CXPCardStreamFrames, AFrameLargerThanItsBufferWasAnnouncedWithIsNotDelivered)
{
    stream.setPayLoadSize(512);
    producerStream.answers = {{BUFFER_INFO_FRAMEID, 1},
                              {BUFFER_INFO_SIZE_FILLED, 300},
                              {BUFFER_INFO_WIDTH, 20},
                              {BUFFER_INFO_HEIGHT, 15},
                              {BUFFER_INFO_PIXELFORMAT, 0x01080001}};
    TLFrameBufferPtr frame;
    EXPECT_FALSE(stream.getNextBuffer(frame, 0));
    EXPECT_FALSE(frame);
    EXPECT_EQ(producerStream.queued, 1) << "the buffer goes back to the SDK";
}
