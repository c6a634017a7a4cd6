#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "support/Environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using testing::HasSubstr;

namespace {

using Korva::GenICam::CSystem;

/// The controls of the simulated CoaXPress SDK library, found in the file that the library loads.
struct SimCoaXPress {
    explicit SimCoaXPress(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            throw std::runtime_error("the simulated CoaXPress library does not load");
    }
    ~SimCoaXPress() { ::dlclose(m_handle); }
    SimCoaXPress(const SimCoaXPress&) = delete;
    SimCoaXPress& operator=(const SimCoaXPress&) = delete;

    template <class Function>
    Function* control(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(::dlsym(m_handle, name));
        if (!function)
            throw std::runtime_error(std::string("no control ") + name);
        return function;
    }

    int openCount(const char* kind) const { return control<int(const char*)>("SimProducer_openCount")(kind); }
    int stale() const { return control<int()>("SimProducer_staleHandleCount")(); }
    void failAt(const char* function, int nth, int32_t error) const
    {
        control<void(const char*, int, int32_t)>("SimProducer_failAt")(function, nth, error);
    }
    void clearFailures() const { control<void()>("SimProducer_clearFailures")(); }
    uint8_t pixel(uint64_t frame, uint32_t x, uint32_t y) const
    {
        return control<uint8_t(uint64_t, uint32_t, uint32_t)>("SimProducer_pixel")(frame, x, y);
    }
    int isBufferBase(const void* address) const
    {
        return control<int(const void*)>("SimProducer_isBufferBase")(address);
    }
    int raise(int device, int type, int online) const
    {
        return control<int(int, int, int, int)>("SimProducer_raiseLinkEvent")(0, device, type, online);
    }
    void setCrcErrors(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const
    {
        control<void(int, uint32_t, uint32_t, uint32_t, uint32_t)>("SimProducer_setCrcErrors")(0, a, b, c, d);
    }
    int64_t cameraInteger(int device, const char* name) const
    {
        return control<int64_t(int, int, const char*)>("SimProducer_cameraInteger")(0, device, name);
    }
    void setJournal(const char* path) const { control<void(const char*)>("SimProducer_setJournal")(path); }

private:
    void* m_handle;
};

/// The library finds the simulated SDK through the folder that "QX_GENICAM_64" names; each test is a process of its
/// own, so the folder holds for the test's whole life.
class CoaXPressTest : public testing::Test {
protected:
    explicit CoaXPressTest(const char* folder = "sim/cxp", const char* file = "libDEZEDAZAdo.so")
        : folderPath(buildPath(folder)), sim(folderPath + "/" + file),
          journalPath(std::filesystem::temp_directory_path() / "cxp-journal.txt")
    {
        ::setenv("QX_GENICAM_64", folderPath.c_str(), 1);
        std::filesystem::remove(journalPath);
        sim.setJournal(journalPath.c_str());
    }

    ~CoaXPressTest() override
    {
        for (IQX_HANDLE handle : handles)
            IQX_DestroyHandle(handle);
        sim.setJournal(nullptr);
    }

    CSystem::CameraList discover(uint32_t type)
    {
        CSystem::CameraList cameras;
        if (!CSystem::getInstance().discoveryByAnyInterfaceType(cameras, 1 << type))
            throw std::runtime_error("the discovery failed");
        return cameras;
    }

    IQX_HANDLE openHandle(const std::string& key)
    {
        IQX_HANDLE handle = nullptr;
        if (IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()) != IQX_OK || IQX_Open(handle) != IQX_OK)
            throw std::runtime_error("the handle of " + key + " did not open");
        handles.push_back(handle);
        return handle;
    }

    void expectPicture(const IQX_Frame& frame)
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

    void expectAllClosed()
    {
        for (const char* kind : {"DEV", "DS", "EVENT", "BUFFER", "SIM", "LINK"})
            EXPECT_EQ(sim.openCount(kind), 0) << kind;
        EXPECT_EQ(sim.stale(), 0);
    }

    std::string journal() const { return readFile(journalPath); }

    const std::string folderPath;
    SimCoaXPress sim;
    const std::string journalPath;
    std::vector<IQX_HANDLE> handles;
};

} // namespace

TEST_F(CoaXPressTest, ListsTheCardsPortsAndTheCamerasBehindThem)
{
    const CSystem::CameraList cards = discover(CSystem::typeCXPCaptureCard);
    ASSERT_EQ(cards.size(), 2U);
    for (const auto& card : cards)
        std::cout << "card " << card->getKey() << "\n";
    const CSystem::CameraList cameras = discover(CSystem::typeCXPCamera);
    ASSERT_EQ(cameras.size(), 2U);
    for (const auto& camera : cameras)
        std::cout << "camera " << camera->getKey() << " " << camera->getSerialNumber() << "\n";
}

TEST_F(CoaXPressTest, EachPortAndItsCameraOpenAndFramesArriveByteExactThroughTheCard)
{
    const CSystem::CameraList cards = discover(CSystem::typeCXPCaptureCard);
    const CSystem::CameraList cameras = discover(CSystem::typeCXPCamera);
    ASSERT_EQ(cards.size(), 2U);
    ASSERT_EQ(cameras.size(), 2U);
    for (size_t port = 0; port < cards.size(); ++port) {
        const IQX_HANDLE card = openHandle(cards[port]->getKey());
        const IQX_HANDLE camera = openHandle(cameras[port]->getKey());
        int64_t width = 0;
        ASSERT_EQ(IQX_GetIntFeatureValue(camera, "Width", &width), IQX_OK);
        EXPECT_EQ(width, 64);
        ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
        for (int index = 0; index < 10; ++index) {
            IQX_Frame frame = {};
            ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK) << index;
            EXPECT_TRUE(sim.isBufferBase(frame.pData)) << "the frame was copied";
            expectPicture(frame);
            ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
        }
        EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
        EXPECT_EQ(IQX_Close(camera), IQX_OK);
        EXPECT_EQ(IQX_Close(card), IQX_OK);
    }
    expectAllClosed();
}
