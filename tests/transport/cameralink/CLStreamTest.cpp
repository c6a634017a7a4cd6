/*
 * Checks how the Camera Link stream, frame buffer and interface answer for different board type
 * strings, with no grabber attached. Small helpers build an interface from a two-entry record and
 * put a stream or a frame buffer on it, so the board type is the input that varies between them.
 * The stream tests go from settings and ring capacities to a transfer handed in by a direct call,
 * and the frame buffer tests cover who owns the pixel memory and how chunks are found in it. The
 * last test goes through the component factories instead of the constructors.
 */
#include "transport/cameralink/CLStream.h"
#include "qxsdk/component/Component.h"
#include "transport/cameralink/CLFrameBuffer.h"
#include "transport/cameralink/CLInterface.h"
#include "transport/cameralink/CLSystem.h"

#include <gtest/gtest.h>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

TLInterfacePtr interfaceOf(const std::string& boardType)
{
    return TLInterfacePtr(new CCLInterface({{"Port ID", "clserVsp#cam0"}, {"board type", boardType}}));
}

Component::TComPtr<CCLStream> streamOn(const std::string& boardType)
{
    Component::TComPtr<CCLStream> stream(new CCLStream(0));
    // The interface is in place before init(), so the board type is known by the time the stream
    // initialises. The device is null, so the answers below cannot come from one.
    stream->setDevice(nullptr, interfaceOf(boardType));
    stream->init();
    return stream;
}

TLFrameBufferPtr frameFor(const std::string& boardType)
{
    return TLFrameBufferPtr(new CCLFrameBuffer(interfaceOf(boardType)));
}

} // namespace

TEST(CLStream, TheBoardFamilyDecidesEachAnswer)
{
    struct Case {
        const char* boardType;
        int32_t number;
        uint64_t payloadSize;
        bool configures;
    };
    // The two types numbered 255 refuse both configuration calls. The Matrox row has text on both
    // sides of the name, so a board is recognised by a part of the string and not by the whole.
    const Case cases[] = {
        {"CameraLink", 255, 77, false},       {"Silicon_CL", 255, 77, false},     {"Euresys_CL_GRABLINK", 0, 10, true},
        {"x Matrox_CL_SOLIOS y", 6, 0, true}, {"Dalsa_CL_Xtium_CL", 10, 0, true}, {"ITek_Vulcan_CL", 20, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardType);
        auto stream = streamOn(c.boardType);
        EXPECT_EQ(stream->boardType(), c.number);
        // 77 is set for each board but comes back only from the two rows numbered 255. Euresys
        // answers 10 and the other three answer 0, whatever was set.
        stream->setPayLoadSize(77);
        EXPECT_EQ(stream->getPayLoadSize(), c.payloadSize);
        EXPECT_EQ(stream->setBoardConfig(1, 2, Infra::CString("f")), c.configures);
        EXPECT_EQ(stream->setBoardConfigEx(0, nullptr), c.configures);
        uint32_t value = 5;
        // True does not mean that a value was written: the 5 put in beforehand is still there
        // afterwards.
        EXPECT_TRUE(stream->getParamValue(1, value));
        EXPECT_EQ(value, 5u);
        EXPECT_TRUE(stream->acquisitionStart(0));
        TLFrameBufferPtr frame;
        EXPECT_FALSE(stream->getNextBuffer(frame, 0));
        EXPECT_TRUE(stream->acquisitionStop());
    }
}

TEST(CLStream, BufferCountsGrowTheRingsWithinTheBoardsLimits)
{
    auto stream = streamOn("CameraLink");
    // A count of 0 is accepted and still gives room for 8 frames, which is why the ninth
    // queueBuffer() below is refused.
    EXPECT_TRUE(stream->setBufferCount(0));
    EXPECT_EQ(stream->queueCapacity(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(stream->queueBuffer(frameFor("CameraLink")));
    EXPECT_FALSE(stream->queueBuffer(frameFor("CameraLink")));
    uint32_t count = 0;
    EXPECT_TRUE(stream->getRecommendBufferCount(count));
    EXPECT_EQ(count, 200u);
    // This reads 0 although eight frames were accepted above, so it cannot serve as the number of
    // frames handed to queueBuffer().
    EXPECT_EQ(stream->queuedCount(), 0u);
    // 500 is cut to the recommended 200. The later request for 5 succeeds too but does not shrink
    // the ring, so capacity grows or stays.
    EXPECT_TRUE(stream->setBufferCount(500));
    EXPECT_EQ(stream->queueCapacity(), 200u);
    EXPECT_TRUE(stream->setBufferCount(5));
    EXPECT_EQ(stream->queueCapacity(), 200u);

    auto dalsa = streamOn("Dalsa_CL_Xtium_CL");
    // This board stops at 50 instead of 200. A fresh stream is needed to see the lower bound of 8,
    // because this one keeps its 50 when asked for 1.
    dalsa->setBufferCount(120);
    EXPECT_EQ(dalsa->queueCapacity(), 50u);
    dalsa->setBufferCount(1);
    EXPECT_EQ(dalsa->queueCapacity(), 50u);
    auto small = streamOn("Dalsa_CL_Xtium_CL");
    small->setBufferCount(1);
    EXPECT_EQ(small->queueCapacity(), 8u);
}

TEST(CLStream, ADalsaTransferFillsTheHeadFrameWithinItsMemoryAndMakesItReady)
{
    auto stream = streamOn("Dalsa_CL_Xtium_CL");
    TLFrameBufferPtr frame = frameFor("Dalsa_CL_Xtium_CL");
    ASSERT_TRUE(frame->allocDataMem(16));
    ASSERT_TRUE(stream->queueBuffer(frame));
    stream->setPayLoadSize(64); // larger than the frame's memory
    stream->setBoardImage(4, 4, 0x01010800);
    const std::vector<uint8_t> image(64, 0xAB);
    stream->acquisitionStart(0);
    // The direct call takes the place of a board's transfer. The payload is 64 bytes and the frame
    // holds 16, so the copy has to end at index 15, the last byte checked below.
    stream->parseStreamInfoDalsa(image.data());
    TLFrameBufferPtr ready;
    ASSERT_TRUE(stream->getNextBuffer(ready, 100));
    uint32_t format = 0;
    ready->getImageFormat(format);
    EXPECT_EQ(format, 0x01080001u);
    uint8_t* data = nullptr;
    ASSERT_TRUE(ready->getImageBuffer(data));
    EXPECT_EQ(data[15], 0xAB);
    uint32_t size = 0;
    ASSERT_TRUE(ready->getImageSize(size));
    EXPECT_EQ(size, 16u) << "the frame records only the bytes that it holds";
}

TEST(CLStream, ImageFormatCodesOfBothFamilies)
{
    SFrameInfo info;
    EXPECT_EQ(CCLStream::convertImageFormatEuresys(1, info), 3);
    EXPECT_EQ(info.pixelFormat, 0x02180015u);
    // Cleared so that the next check can tell an untouched format from one left by code 1. Code 61
    // returns 2 without setting a format, so the return value and the format have to be looked at
    // separately.
    info.pixelFormat = 0;
    EXPECT_EQ(CCLStream::convertImageFormatEuresys(61, info), 2);
    EXPECT_EQ(info.pixelFormat, 0u);
    EXPECT_EQ(CCLStream::convertImageFormatEuresys(2, info), 0);
    EXPECT_EQ(CCLStream::convertImageFormatDalsa(0x61092000, info), 4);
    EXPECT_EQ(info.pixelFormat, 0x01080009u);
    EXPECT_EQ(CCLStream::convertImageFormatDalsa(7, info), 0);
}

TEST(CLFrameBuffer, BorrowsTheGrabbersMemoryOnlyForTheEuresysFamily)
{
    auto own = Component::TComPtr<CCLFrameBuffer>(new CCLFrameBuffer(interfaceOf("Silicon_CL")));
    uint32_t value = 0;
    uint8_t* data = nullptr;
    // Before any frame information is set, the width is refused, while the payload type succeeds
    // and gives 0.
    EXPECT_FALSE(own->getImageWidth(value));
    EXPECT_TRUE(own->getPayLoadType(value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(own->getImageBuffer(data));
    EXPECT_FALSE(own->getChunkCount(value));
    EXPECT_TRUE(own->allocDataMem(4096));
    EXPECT_NE(own->data(), nullptr);

    auto borrowed = Component::TComPtr<CCLFrameBuffer>(new CCLFrameBuffer(interfaceOf("Euresys_CL_GRABLINK")));
    EXPECT_TRUE(borrowed->borrowsMemory());
    EXPECT_TRUE(borrowed->allocDataMem(4096));
    // A borrowing frame takes the size and reports it as allocated, yet has no memory of its own,
    // so data() can be null after a successful allocDataMem().
    EXPECT_EQ(borrowed->data(), nullptr);
    EXPECT_EQ(borrowed->allocatedSize(), 4096u);
}

TEST(CLFrameBuffer, TheChunkWalkStaysWithinThePayload)
{
    auto frame = Component::TComPtr<CCLFrameBuffer>(new CCLFrameBuffer(interfaceOf("Dalsa_CL_Xtium_CL")));
    ASSERT_TRUE(frame->allocDataMem(24));
    // An image of 8 bytes with its tag, then a tag that claims more than comes before it.
    const uint8_t payload[24] = {1, 2, 3, 4, 5, 6, 7, 8, 0x61, 0x7D, 0x18, 0xDB,
                                 0, 0, 0, 8, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xF0};
    std::copy(std::begin(payload), std::end(payload), frame->data());
    SFrameInfo info;
    info.payloadType = 4;
    info.imageSize = 1000; // more than the memory holds
    frame->setFrameInfo(info);
    EXPECT_FALSE(frame->parseChunkParts());
    uint32_t count = 99;
    ASSERT_TRUE(frame->getChunkCount(count));
    EXPECT_EQ(count, 0u);

    // With 16 bytes the walk starts at the first tag's end: its length field at 12 says 8, so the
    // image is bytes 0 to 7. The second tag, at 16, claims 0xFFFFFFF0 bytes and lies outside this
    // size.
    info.imageSize = 16;
    frame->setFrameInfo(info);
    ASSERT_TRUE(frame->parseChunkParts());
    uint8_t* image = nullptr;
    ASSERT_TRUE(frame->getImageBuffer(image));
    EXPECT_EQ(image, frame->data());
    uint32_t size = 0;
    ASSERT_TRUE(frame->getImageSize(size));
    EXPECT_EQ(size, 8u);
    SPayloadPart part;
    EXPECT_FALSE(frame->getChunkDataByIndex(1, part));

    // This type reads back as 4. No parse follows the new frame information, and no image is given
    // out.
    info.payloadType = 0x4006;
    frame->setFrameInfo(info);
    ASSERT_TRUE(frame->getPayLoadType(size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(frame->getImageBuffer(image));
}

TEST(CLInterface, NamesItsBoardAndIsOneObjectPerRecord)
{
    registerCLFactories();
    // Registering a second time must leave the factories usable, since the lookups below depend on
    // them.
    registerCLFactories();
    const CTLInfo record{{"Port ID", "p"}, {"board type", "CameraLink"}};
    auto first = Component::getComponentInstance<ITLInterface>(record, Component::ClassID("CLVision"), "");
    auto second = Component::getComponentInstance<ITLInterface>(record, Component::ClassID("CLVision"), "");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->getName(), "CameraLink");
    first->setInformation({{"Port ID", "p"}, {"board type", "Dalsa_CL_Xtium_CL"}});
    EXPECT_EQ(first->getName(), "Dalsa_CL_Xtium_CL");
    first->setInformation({{"Port ID", "p"}});
    // Without a board type the name falls back to a fixed text, with two spaces in it.
    EXPECT_EQ(first->getName(), "CameraLink  CameraLink");

    auto system = Component::getComponentInstance<ITLSystem>(Component::ClassID("CLVision"), "");
    ASSERT_TRUE(system);
    system->destroy();
    EXPECT_TRUE(system->initSystem());
    auto stream = Component::getComponentInstance<ITLStream>(uint16_t{0}, Component::ClassID("CLVision"), "");
    auto other = Component::getComponentInstance<ITLStream>(uint16_t{0}, Component::ClassID("CLVision"), "");
    ASSERT_TRUE(stream);
    // Unlike interfaces, streams are not shared: the same index gives two separate objects.
    EXPECT_NE(stream.get(), other.get());
}
