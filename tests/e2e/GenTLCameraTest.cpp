#include "GenTLFixture.h"
#include "e2e/IqxFixture.h"
#include "qxsdk/iqx.h"
#include "support/PrintedLines.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>

#include "qxsdk/genicam/Nodes.h"

using testing::HasSubstr;
using testing::Not;

using namespace SimKeys;

namespace {

/// A camera of the simulated producer, opened through the C interface.
class GenTLCameraTest : public GenTLFixture {
protected:
    IQX_HANDLE openHandle(const char* key)
    {
        discover();
        IQX_HANDLE handle = nullptr;
        if (IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key) != IQX_OK || IQX_Open(handle) != IQX_OK)
            throw std::runtime_error(std::string("the handle of ") + key + " did not open");
        handles.push_back(handle);
        return handle;
    }

    ~GenTLCameraTest() override
    {
        for (IQX_HANDLE handle : handles)
            IQX_DestroyHandle(handle);
    }

    std::vector<IQX_HANDLE> handles;
};

/// The frame is the simulated producer's picture for its block id, byte for byte.
void expectPicture(const SimProducerControls& sim, const IQX_Frame& frame)
{
    const IQX_FrameInfo& info = frame.frameInfo;
    ASSERT_EQ(info.imageSize, info.imageWidth * info.imageHeight);
    size_t wrong = 0;
    for (uint32_t y = 0; y < info.imageHeight; ++y) {
        for (uint32_t x = 0; x < info.imageWidth; ++x)
            wrong += frame.pData[y * info.imageWidth + x] != sim.pixel(info.blockID, x, y);
    }
    EXPECT_EQ(wrong, 0U) << "block " << info.blockID;
}

/// Starts, and the first frame is the producer's picture.
void expectStartsAndGrabs(const SimProducerControls& sim, IQX_HANDLE handle)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
    expectPicture(sim, frame);
    IQX_ReleaseFrame(handle, &frame);
}

/// Writes the sides of the camera's picture past their features' limits, as the producer has them: its payload follows.
int64_t setSides(IQX_HANDLE handle, int64_t width, int64_t height)
{
    int64_t payload = -1;
    if (IQX_SetIntFeatureValue(handle, "WidthReg", width) != IQX_OK ||
        IQX_SetIntFeatureValue(handle, "HeightReg", height) != IQX_OK ||
        IQX_GetIntFeatureValue(handle, "PayloadSize", &payload) != IQX_OK)
        throw std::runtime_error("the sides were not written");
    return payload;
}

} // namespace

TEST_F(GenTLCameraTest, ReadsAndWritesFeaturesOfEachType)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    int64_t width = 0;
    ASSERT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(IQX_SetIntFeatureValue(handle, "Width", 128), IQX_OK);
    EXPECT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(IQX_SetIntFeatureValue(handle, "Width", 129), IQX_ERR_RANGE);

    EXPECT_EQ(IQX_SetDoubleFeatureValue(handle, "Gain", 2.5), IQX_OK);
    double gain = 0;
    EXPECT_EQ(IQX_GetDoubleFeatureValue(handle, "Gain", &gain), IQX_OK);
    EXPECT_DOUBLE_EQ(gain, 2.5);

    bool reverse = true;
    EXPECT_EQ(IQX_SetBoolFeatureValue(handle, "ReverseX", true), IQX_OK);
    EXPECT_EQ(IQX_GetBoolFeatureValue(handle, "ReverseX", &reverse), IQX_OK);
    EXPECT_TRUE(reverse);

    EXPECT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono16"), IQX_OK);
    uint64_t format = 0;
    EXPECT_EQ(IQX_GetEnumFeatureValue(handle, "PixelFormat", &format), IQX_OK);
    EXPECT_EQ(format, 0x01100007U);

    EXPECT_EQ(IQX_SetStringFeatureValue(handle, "DeviceUserID", "line 3"), IQX_OK);
    char name[256] = {};
    EXPECT_EQ(IQX_GetStringFeatureValue(handle, "DeviceUserID", name), IQX_OK);
    EXPECT_STREQ(name, "line 3");
    EXPECT_EQ(IQX_ExecuteCommandFeature(handle, "AcquisitionStart"), IQX_OK);

    // Registers of the device port: Width lies at 0 in little-endian order.
    uint64_t value = 0;
    uint32_t length = 4;
    EXPECT_EQ(IQX_InternalReadReg(handle, 0, &value, &length), IQX_OK);
    EXPECT_EQ(value, 128U);
    length = 16;
    EXPECT_NE(IQX_InternalReadReg(handle, 0, &value, &length), IQX_OK);
}

TEST_F(GenTLCameraTest, DownloadsEachDescriptionFormAsTheProducerHasIt)
{
    const struct {
        const char* key;
        int interfaceIndex;
        int deviceIndex;
        bool plain;
    } cases[] = {{GevKey, 0, 0, true}, {ZippedKey, 0, 1, false}, {PlainKey, 1, 0, true}};
    for (const auto& form : cases) {
        const IQX_HANDLE handle = openHandle(form.key);
        const std::string file = std::filesystem::temp_directory_path() / "description";
        ASSERT_EQ(IQX_DownLoadGenICamXML(handle, file.c_str()), IQX_OK) << form.key;
        size_t size = 0;
        const auto* bytes = static_cast<const char*>(sim.descriptionOf(form.interfaceIndex, form.deviceIndex, &size));
        std::string expected(bytes, size);
        // A plain file whose size counts its terminating NUL is written without it.
        if (form.plain && !expected.empty() && expected.back() == '\0')
            expected.pop_back();
        EXPECT_TRUE(readFile(file) == expected) << form.key;
    }
}

TEST_F(GenTLCameraTest, DeliversTheProducersOwnBuffersByteExact)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    uint64_t lastBlock = 0;
    for (int index = 0; index < 20; ++index) {
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << index;
        EXPECT_TRUE(sim.isBufferBase(frame.pData)) << "the frame was copied";
        EXPECT_GT(frame.frameInfo.blockID, lastBlock);
        lastBlock = frame.frameInfo.blockID;
        EXPECT_EQ(frame.frameInfo.imageWidth, 64U);
        EXPECT_EQ(frame.frameInfo.imagePixelFormat, 0x01080001U);
        expectPicture(sim, frame);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_EQ(sim.openCount("BUFFER"), 0) << "every announced buffer is revoked";
    EXPECT_EQ(sim.openCount("DS"), 0);
    EXPECT_EQ(sim.openCount("DEV"), 0);
    EXPECT_EQ(sim.staleHandleCount(), 0);
}

TEST_F(GenTLCameraTest, RequeuesAFrameThatCannotBeDeliveredAndGoesOnWithTheNext)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
    const uint64_t first = frame.frameInfo.blockID;
    ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);

    const uint64_t before = sim.framesDelivered();
    for (const int shape : {SimFrameShort, SimFrameIncomplete})
        sim.shapeNextFrame(shape);
    // Frames in flight before the shapes were queued come first; the shaped ones are dropped.
    std::vector<uint64_t> delivered;
    while (sim.framesDelivered() < before + 12) {
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
        expectPicture(sim, frame);
        delivered.push_back(frame.frameInfo.blockID);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    // Two block ids after the first are missing, and everything after them arrives.
    size_t gaps = 0;
    uint64_t last = first;
    for (const uint64_t block : delivered) {
        gaps += block - last - 1;
        last = block;
    }
    EXPECT_EQ(gaps, 2U);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(GenTLCameraTest, AFrameWhoseIdTheProducerCannotTellIsRequeuedAndOneWithoutItsGeometryTakesTheCameras)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
    uint64_t last = frame.frameInfo.blockID;
    ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);

    // The frame id, the width, the height and the pixel format, each failing once: without its id a frame cannot be
    // told for what it is; its geometry is the camera's at the start.
    for (const int command : {16, 10, 11, 20}) {
        sim.failAt(("DSGetBufferInfo:" + std::to_string(command)).c_str(), 1, -1001);
        size_t gaps = 0;
        for (const uint64_t before = sim.framesDelivered(); sim.framesDelivered() < before + 10;) {
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << command;
            EXPECT_EQ(frame.frameInfo.imageWidth, 64U) << command;
            EXPECT_EQ(frame.frameInfo.imageHeight, 48U) << command;
            EXPECT_EQ(frame.frameInfo.imagePixelFormat, 0x01080001U) << command;
            expectPicture(sim, frame);
            gaps += frame.frameInfo.blockID - last - 1;
            last = frame.frameInfo.blockID;
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        EXPECT_EQ(gaps, command == 16 ? 1U : 0U) << command;
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(GenTLCameraTest, AFrameWhoseAddressTheProducerCannotTellIsRequeuedAndTheWaitGoesOn)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    // A producer that keeps its own memory, whose address each delivery asks for.
    sim.failAt("DSAnnounceBuffer", 0, -1003);
    sim.failAt("DSGetBufferInfo:0", 1, -1014);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    for (int index = 0; index < 10; ++index) {
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << index;
        EXPECT_FALSE(sim.isBufferBase(frame.pData)) << "the frame is a copy of the producer's buffer";
        expectPicture(sim, frame);
        EXPECT_EQ(frame.frameInfo.blockID, uint64_t(index) + 2) << "the first went back to the producer";
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(GenTLCameraTest, AProducerThatCannotTellAFrameIdOrItsGeometryAtAllStillDelivers)
{
    // Card producers may have no frame id; such a question is not implemented, or not available, for any buffer.
    const struct {
        int command;
        int32_t error;
    } cases[] = {{16, -1003}, {16, -1014}, {20, -1003}, {10, -1014}};
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    for (const auto& [command, error] : cases) {
        sim.failAt(("DSGetBufferInfo:" + std::to_string(command)).c_str(), 0, error);
        for (int frames = 0; frames < 3; ++frames) {
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << command << " " << error;
            const IQX_FrameInfo info = frame.frameInfo;
            EXPECT_TRUE(sim.isBufferBase(frame.pData));
            EXPECT_EQ(info.imageSize, 64U * 48U);
            EXPECT_EQ(info.blockID == 0, command == 16) << info.blockID;
            // What the producer does not tell is the camera's.
            EXPECT_EQ(info.imagePixelFormat, 0x01080001U);
            EXPECT_EQ(info.imageWidth, 64U);
            EXPECT_EQ(info.imageHeight, 48U);
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        sim.clearFailures();
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(GenTLCameraTest, AFrameWithoutAFillSizeTakesItsSizeFromItsGeometry)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    sim.shapeNextFrame(SimFrameFilledZero);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
    EXPECT_EQ(frame.frameInfo.imageSize, 64U * 48U);
    expectPicture(sim, frame);
    IQX_ReleaseFrame(handle, &frame);
}

TEST_F(GenTLCameraTest, AFrameTakesFromTheCameraWhatItsBufferInformationLeavesZeroOrMakesTooLarge)
{
    // Producers of older firmware leave fields 0 or fill them loosely; every frame's numbers agree with its bytes.
    const struct {
        int shape;
        uint32_t height;
    } cases[] = {{SimFrameGeometryZero, 48},
                 {SimFrameOversized, 48},
                 {SimFrameFilledBeyondBuffer, 48},
                 {SimFrameFilledZero, 48},
                 {SimFrameOverfilled, 24}};
    const IQX_HANDLE handle = openHandle(GevKey);
    for (const auto& each : cases)
        sim.shapeNextFrame(each.shape);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (const auto& [shape, height] : cases) {
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << shape;
        EXPECT_EQ(frame.frameInfo.imageWidth, 64U) << shape;
        EXPECT_EQ(frame.frameInfo.imageHeight, height) << shape;
        EXPECT_EQ(frame.frameInfo.imagePixelFormat, 0x01080001U) << shape;
        EXPECT_EQ(frame.frameInfo.imageSize, 64U * height) << shape;
        expectPicture(sim, frame);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

// A grabber that joins two zones of the camera tells the lines of one zone; the frame has both, and its size, its copy
// and its geometry are those of both. Where the bytes hold less, the frame keeps the whole lines held and says that it
// is incomplete. The camera's Height, which the buffers are made for, is the whole frame's.
TEST_F(GenTLCameraTest, AFrameOfTwoZonesHoldsTheBytesOfBoth)
{
    IQX_HANDLE handle = openHandle(EuresysKey);
    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "DeviceTapGeometry", "Geometry_1X_2YE"), IQX_OK);
    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    for (const bool producerMemory : {false, true}) {
        SCOPED_TRACE(producerMemory ? "the producer's memory" : "the library's memory");
        if (producerMemory)
            sim.failAt("DSAnnounceBuffer", 0, -1003);
        // The grabber's first start and stop takes frames too: each shape serves several, and every frame that comes
        // must agree with its bytes.
        for (const int shape : {SimFrameFilledZero, SimFrameShort, SimFrameOversized, SimFrameNormal}) {
            for (int copies = 0; copies < 12; ++copies)
                sim.shapeNextFrame(shape);
        }
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        size_t cut = 0;
        for (int index = 0; index < 40; ++index) {
            IQX_Frame frame = {};
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << index;
            const IQX_FrameInfo& info = frame.frameInfo;
            EXPECT_EQ(info.imageWidth, 64U);
            if (info.imageHeight == 48U) {
                EXPECT_EQ(info.frameStatus, 0U) << index;
            } else {
                // SIZE_FILLED 2072: 32 whole lines of the two zones' 48.
                EXPECT_EQ(info.imageHeight, 32U) << index;
                EXPECT_NE(info.frameStatus, 0U) << index;
                ++cut;
            }
            EXPECT_EQ(sim.isBufferBase(frame.pData) != 0, !producerMemory);
            expectPicture(sim, frame);
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        EXPECT_GT(cut, 0U) << "no frame was filled short";
        EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
        sim.clearFailures();
    }
}

TEST_F(GenTLCameraTest, AFrameHeldAcrossARestartKeepsItsBytes)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame held = {};
    ASSERT_EQ(IQX_GetFrame(handle, &held, 2000), IQX_OK);
    ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (int index = 0; index < 20; ++index) {
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
        IQX_ReleaseFrame(handle, &frame);
    }
    // The new start revoked the buffers of the last and announced its own; the held one's memory stayed the frame's.
    EXPECT_FALSE(sim.isBufferBase(held.pData));
    expectPicture(sim, held);
    ASSERT_EQ(IQX_ReleaseFrame(handle, &held), IQX_OK);
    EXPECT_EQ(sim.openCount("BUFFER"), 8);
    EXPECT_EQ(sim.staleHandleCount(), 0);
}

TEST_F(GenTLCameraTest, DeliversTheImageOfAFrameWithChunks)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    sim.shapeNextFrame(SimFrameChunk);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK);
    EXPECT_EQ(frame.frameInfo.imageWidth, 64U);
    EXPECT_EQ(frame.frameInfo.imageSize, 64U * 48U) << "the image, without the chunks after it";
    EXPECT_TRUE(sim.isBufferBase(frame.pData));
    for (uint32_t x = 0; x < 64; ++x)
        ASSERT_EQ(frame.pData[x], sim.pixel(frame.frameInfo.blockID, x, 0));
    IQX_ReleaseFrame(handle, &frame);
}

TEST_F(GenTLCameraTest, OpensALostCameraAgainWithoutLeavingItsOldHandle)
{
    discover();
    auto camera = open(GevKey);
    sim.failAt("GCReadPort:Device", 0, -1010);
    ASSERT_TRUE(eventually([&] { return !camera->isConnected(); }, std::chrono::seconds(8)));
    sim.clearFailures();
    // Still open in the producer: the old device is closed before it is opened anew.
    ASSERT_TRUE(camera->connect());
    EXPECT_EQ(sim.openCount("DEV"), 1);
    EXPECT_EQ(sim.staleHandleCount(), 0);
    Korva::GenICam::CIntNode width(camera, "Width");
    int64_t value = 0;
    EXPECT_TRUE(width.getValue(value));
    EXPECT_EQ(value, 64);
}

/// Two sources of one channel: after a reconnection, what the first asks of the stream sets nothing on the one that the
/// second is grabbing on, and the first's buffer count still reaches the stream at its own start.
TEST_F(GenTLCameraTest, AQueryOfOneSourceAfterAReconnectionLeavesTheGrabOfAnotherItsBuffers)
{
    discover();
    const auto camera = open(PlainKey);
    const auto grabsFrames = [](Korva::GenICam::IStreamSource& source, int count) {
        for (int index = 0; index < count; ++index) {
            Korva::GenICam::CFrame frame;
            if (!source.getFrame(frame, 2000))
                return false;
        }
        return true;
    };
    const auto first = system.createStreamSource(camera);
    ASSERT_TRUE(first && first->setBufferCount(16));
    ASSERT_TRUE(camera->disConnect());
    ASSERT_TRUE(camera->connect(Korva::GenICam::ICamera::accessPermissionControl));

    const auto second = system.createStreamSource(camera);
    ASSERT_TRUE(second && second->startGrabbing());
    EXPECT_EQ(sim.openCount("BUFFER"), 8);
    Korva::GenICam::StreamStatisticsInfo statistics{};
    first->getStatisticsInfo(statistics);
    EXPECT_FALSE(first->isGrabbing());
    EXPECT_TRUE(grabsFrames(*second, 5));
    ASSERT_TRUE(second->stopGrabbing());

    ASSERT_TRUE(first->startGrabbing());
    EXPECT_EQ(sim.openCount("BUFFER"), 16);
    EXPECT_TRUE(grabsFrames(*first, 3));
    EXPECT_TRUE(first->stopGrabbing());
}

namespace {

/// The simulated producer under the name of the product's CameraLink producer, which is known by its file name.
std::filesystem::path asCameraLinkProducer(const std::string& producer)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "producers";
    std::filesystem::create_directories(folder);
    const std::filesystem::path named = folder / "RIZIVerazezuZE.cti";
    std::filesystem::remove(named);
    std::filesystem::create_symlink(producer, named);
    return named;
}

} // namespace

TEST_F(GenTLCameraTest, SpeedsUpTheSerialLinkOfACameraLinkCameraWhileItsDescriptionLoads)
{
    const std::filesystem::path named = asCameraLinkProducer(producerPath());
    Korva::GenICam::CSystem::CameraList cameras;
    ASSERT_TRUE(system.discoveryByGenTL(cameras, named.c_str()));
    auto camera = system.getCameraPtr("SimVendor:SN-CL-0:SimIF_CL_SimIF_CL#dev0");
    ASSERT_TRUE(camera);
    // The fastest but one that the camera knows, 460800 baud, and afterwards its own 9600 again.
    const std::string written = journal();
    const size_t raised = written.find("GCWritePort DEV 0x304 4 1073741824 -> 0");
    ASSERT_NE(raised, std::string::npos);
    EXPECT_NE(written.find("GCWritePort DEV 0x304 4 16777216 -> 0", raised), std::string::npos);
    system.discoveryByGenTL(cameras, producerPath().c_str());
}

// The rates that the camera knows and the one that it runs at: a failed read of either ends the description's load.
TEST_F(GenTLCameraTest, AFailedReadOfTheSerialLinksRatesIsPrinted)
{
    const std::filesystem::path named = asCameraLinkProducer(producerPath());
    Korva::GenICam::CSystem::CameraList cameras;
    for (const char* const read : {"GCReadPort DEV 0x300 4", "GCReadPort DEV 0x304 4"}) {
        SCOPED_TRACE(read);
        // Which of the device reads of a discovery that succeeds is this one.
        size_t before = journal().size();
        ASSERT_TRUE(system.discoveryByGenTL(cameras, named.c_str()));
        const std::string reads = journal().substr(before);
        ASSERT_NE(reads.find(read), std::string::npos);
        const size_t nth = countOf(reads.substr(0, reads.find(read) + std::strlen(read)), "GCReadPort DEV");

        sim.failAt("GCReadPort:Device", static_cast<int>(nth), -1010);
        const PrintedLines printed;
        before = journal().size();
        const size_t logged = libraryLog().size();
        system.discoveryByGenTL(cameras, named.c_str());
        EXPECT_THAT(journal().substr(before), HasSubstr(std::string(read) + " -> -1010")) << "another read failed";
        EXPECT_THAT(printed.holding("cameraBaudRateAddr"),
                    testing::ElementsAre(testing::MatchesRegex(
                        "[^\n]* error [^\n]*tid:[0-9]+ camera cameraBaudRateAddr addr fail\\.\n")));
        EXPECT_THAT(libraryLog().substr(logged), Not(HasSubstr("cameraBaudRateAddr addr fail")));
        sim.clearFailures();
    }
    system.discoveryByGenTL(cameras, producerPath().c_str());
}

TEST_F(GenTLCameraTest, ABufferThatTheProducerRefusesFailsTheStart)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    sim.failAt("DSAnnounceBuffer", 3, -1021);
    EXPECT_NE(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_EQ(sim.openCount("BUFFER"), 0) << "the two announced before are revoked";
    EXPECT_EQ(sim.callCount("DSStartAcquisition"), 0);
    expectStartsAndGrabs(sim, handle);
}

// A producer that reckons its payload in 32 bits from sides whose product wraps: the camera's 65537 x 65536 Mono8
// picture is more than any frame can hold, in buffers of 65536 bytes.
TEST_F(GenTLCameraTest, RefusesAStartWhosePictureNoFrameCanHoldAndStartsOnceItFits)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(setSides(handle, 0x10001, 0x10000), 65536);

    EXPECT_EQ(IQX_StartGrabbing(handle), IQX_ERR_GENERAL);
    EXPECT_FALSE(IQX_IsGrabbing(handle));
    EXPECT_EQ(sim.callCount("DSStartAcquisition"), 0);
    EXPECT_THAT(libraryLog(), HasSubstr("the producer's payload of 65536 bytes cannot hold the camera's 65537x65536 "
                                        "picture (pixel format 0x1080001) of 4295032832 bytes"));

    ASSERT_EQ(setSides(handle, 64, 48), 64 * 48);
    expectStartsAndGrabs(sim, handle);
}

// Where the product wraps in bits, 16384 x 16385 Mono16 gives buffers of 32768 bytes for a picture that a frame could
// hold: the start goes on, as for a grabber whose frames are smaller than the camera's picture, and each frame is
// dropped as the producer fills it, at its full speed. Only the first few drops of each grab are errors in the log.
TEST_F(GenTLCameraTest, LogsTheFramesThatAGrabCannotDeliverWithinABudgetOfEachGrab)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono16"), IQX_OK);
    ASSERT_EQ(setSides(handle, 16384, 16385), 32768);

    for (int grab = 1; grab <= 2; ++grab) {
        const uint64_t before = sim.framesDelivered();
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        IQX_Frame frame = {};
        ASSERT_TRUE(eventually([&] {
            EXPECT_EQ(IQX_GetFrame(handle, &frame, 100), IQX_ERR_NO_FRAME);
            return sim.framesDelivered() >= before + 1000;
        }));
        ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
        const std::string log = libraryLog();
        EXPECT_EQ(countOf(log, "error [GenTLStream.cpp"), 10U * grab);
        EXPECT_EQ(countOf(log, "frames of this grab were not delivered"), size_t(grab));
    }
}

TEST_F(GenTLCameraTest, StreamsFromAProducerThatAnswersOnlyTheEssentialQuestions)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    // No payload size of the stream, no fill size, payload type, time stamp, paddings or completeness of a buffer.
    sim.failAt("DSGetInfo", 0, -1003);
    for (const int command : {7, 9, 14, 15, 19, 27, 28})
        sim.failAt(("DSGetBufferInfo:" + std::to_string(command)).c_str(), 0, -1003);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (int index = 0; index < 5; ++index) {
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 2000), IQX_OK) << index;
        EXPECT_EQ(frame.frameInfo.imageSize, 64U * 48U);
        expectPicture(sim, frame);
        IQX_ReleaseFrame(handle, &frame);
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(GenTLCameraTest, AsksAgainWithALargerBufferForALongDescriptionUrl)
{
    sim.clearLayout();
    const int interface = sim.addInterface("SimIF_Long", "GEV");
    sim.addDevice(interface, "SN-LONG-0", SimDescriptionLongUrl);
    const IQX_HANDLE handle = openHandle("SimVendor:SN-LONG-0:SimIF_Long_SimIF_Long#dev0");
    int64_t width = 0;
    EXPECT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 64);
    // The device's URL twice (once too small, once with the size that the producer named), the stream's and the
    // interface's once each.
    EXPECT_EQ(sim.callCount("GCGetPortURLInfo"), 4);
}

TEST_F(GenTLCameraTest, AStopEndsAWaitForAFrameThatTheProducerCannotKill)
{
    const IQX_HANDLE handle = openHandle(GevKey);
    sim.failAt("EventKill", 0, -1003);
    sim.setFrameInterval(600'000'000);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    auto waiter = std::async(std::launch::async, [&] {
        IQX_Frame frame = {};
        return IQX_GetFrame(handle, &frame, 30000);
    });
    ASSERT_TRUE(eventually([&] { return sim.callCount("EventGetData") > 0; }, std::chrono::seconds(5)));
    auto stop = std::async(std::launch::async, [&] { return IQX_StopGrabbing(handle); });
    // Far less than the wait's own time-out.
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop waits for the frame";
    EXPECT_EQ(stop.get(), IQX_OK);
    EXPECT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(waiter.get(), IQX_OK);
}
