#include "qxsdk/genicam/System.h"
#include "qxsdk/genicam_tables.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <barrier>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

/// One camera opened through two front ends at the same moment: one of them makes the connection, the other finds
/// the camera open, and closing the one that found it leaves the other's camera open and grabbing.
namespace {

using namespace Korva::GenICam;

constexpr uint32_t FrameWaitMs = 3000;
constexpr int Rounds = 10;

/// A front end that opens, grabs from and closes the camera of a key.
class Front {
public:
    virtual ~Front() = default;
    /// Whether the open answers that the camera was open already. The classes answer success whoever connected.
    virtual bool tellsWhoConnected() const { return true; }
    /// IQX_OK, or the front end's failure: its code, or -1 where it answers false.
    virtual int open() = 0;
    virtual int close() = 0;
    /// What close() answers after an open that found the camera open.
    virtual int closeOfACameraFoundOpen() const = 0;
    virtual bool isOpen() = 0;
    /// Whether a frame comes within the wait; none where the front end does not grab this camera.
    virtual std::optional<bool> grabs() = 0;
};

/// The grab calls of a C front end.
struct GrabCalls {
    int (*start)(void* handle);
    int (*get)(void* handle, IQX_Frame* frame, uint32_t timeoutMs);
    int (*release)(void* handle, IQX_Frame* frame);
    int (*stop)(void* handle);
};
constexpr GrabCalls MainGrab{IQX_StartGrabbing, IQX_GetFrame, IQX_ReleaseFrame, IQX_StopGrabbing};
constexpr GrabCalls GrabberGrab{IQX_FG_StartGrabbing, IQX_FG_GetFrame, IQX_FG_ReleaseFrame, IQX_FG_StopGrabbing};

/// Whether a grab brings a frame within the wait.
bool grabsOne(void* handle, const GrabCalls& calls)
{
    if (calls.start(handle) != IQX_OK)
        return false;
    IQX_Frame frame{};
    const bool came = calls.get(handle, &frame, FrameWaitMs) == IQX_OK;
    if (came)
        calls.release(handle, &frame);
    calls.stop(handle);
    return came;
}

class MainFront : public Front {
public:
    explicit MainFront(const std::string& key)
    {
        if (IQX_CreateHandle(&m_handle, IQX_BY_CAMERA_KEY, key.c_str()) != IQX_OK)
            throw std::runtime_error("no handle of " + key);
    }
    ~MainFront() override { IQX_DestroyHandle(m_handle); }

    int open() override { return IQX_Open(m_handle); }
    int close() override { return IQX_Close(m_handle); }
    int closeOfACameraFoundOpen() const override { return IQX_ERR_OBJECT_MISSING; }
    bool isOpen() override { return IQX_IsOpen(m_handle); }
    std::optional<bool> grabs() override { return grabsOne(m_handle, MainGrab); }

private:
    IQX_HANDLE m_handle = nullptr;
};

class GrabberFront : public Front {
public:
    /// `streams`: the camera has a stream of its own, as one behind a GigE card.
    GrabberFront(std::string key, bool streams) : m_key(std::move(key)), m_streams(streams) {}
    ~GrabberFront() override
    {
        if (m_handle)
            IQX_FG_CloseDevice(m_handle);
    }

    int open() override { return IQX_FG_OpenDevice(IQX_FG_BY_KEY, m_key.c_str(), &m_handle); }
    int close() override { return IQX_FG_CloseDevice(std::exchange(m_handle, nullptr)); }
    int closeOfACameraFoundOpen() const override { return IQX_OK; }
    bool isOpen() override { return IQX_FG_IsDeviceOpen(m_handle); }
    std::optional<bool> grabs() override
    {
        return m_streams ? std::optional(grabsOne(m_handle, GrabberGrab)) : std::nullopt;
    }

private:
    const std::string m_key;
    const bool m_streams;
    IQX_FG_DEV_HANDLE m_handle = nullptr;
};

class ClassesFront : public Front {
public:
    explicit ClassesFront(const std::string& key) : m_camera(CSystem::getInstance().getCameraPtr(key.c_str()))
    {
        if (!m_camera)
            throw std::runtime_error("the classes have no camera " + key);
    }

    bool tellsWhoConnected() const override { return false; }
    int open() override { return m_camera->connect() ? IQX_OK : -1; }
    int close() override { return m_camera->disConnect() ? IQX_OK : -1; }
    int closeOfACameraFoundOpen() const override { return IQX_OK; }
    bool isOpen() override { return m_camera->isConnected(); }
    std::optional<bool> grabs() override
    {
        const IStreamSourcePtr stream = CSystem::getInstance().createStreamSource(m_camera);
        if (!stream || !stream->startGrabbing())
            return false;
        CFrame frame;
        const bool came = stream->getFrame(frame, FrameWaitMs);
        stream->stopGrabbing();
        return came;
    }

private:
    const ICameraPtr m_camera;
};

class TablesFront : public Front {
public:
    explicit TablesFront(const std::string& key)
    {
        // The tables know the cameras of their own discovery, which reaches no camera behind a GigE card.
        GENICAM_System* system = nullptr;
        GENICAM_Camera* cameras = nullptr;
        uint32_t count = 0;
        if (GENICAM_getSystemInstance(&system) != 0 ||
            system->discovery(system, &cameras, &count, GENICAM_INTERFACE_GIGE) != 0 ||
            !(m_camera = system->getCamera(system, key.c_str())))
            throw std::runtime_error("the tables have no camera " + key);
    }

    bool tellsWhoConnected() const override { return false; }
    int open() override { return m_camera->connect(m_camera, GENICAM_ACCESS_CONTROL) == 0 ? IQX_OK : -1; }
    int close() override { return m_camera->disConnect(m_camera) == 0 ? IQX_OK : -1; }
    int closeOfACameraFoundOpen() const override { return IQX_OK; }
    bool isOpen() override { return m_camera->isConnected(m_camera) == 0; }
    std::optional<bool> grabs() override { return std::nullopt; }

private:
    GENICAM_Camera* m_camera = nullptr;
};

enum class Place { gigeVision, behindGigECard };
enum class Kind { main, grabber, classes, tables };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::main: return "Main";
    case Kind::grabber: return "FrameGrabber";
    case Kind::classes: return "Classes";
    case Kind::tables: return "Tables";
    }
    return "";
}

using Row = std::tuple<Place, Kind, Kind>;

class OpenedAtOnce : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (std::get<Place>(GetParam()) == Place::gigeVision) {
            rig.emplace().addCamera();
            key = "QXSDK:SIM0001";
            IQX_DeviceList devices{};
            ASSERT_TRUE(eventually(
                [&] { return IQX_EnumDevices(&devices, IQX_INTERFACE_GIGE) == IQX_OK && devices.count > 0; }));
            return;
        }
        module.emplace(SimDriverModule::allFamilies);
        ASSERT_EQ(module->plug("GigECard", path.c_str()), 0);
        key = "CaptureCard_QXSDK:SIM0001";
        IQX_DeviceList devices{};
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_EnumDevices(&devices, IQX_INTERFACE_GIGE_CARD | IQX_INTERFACE_BEHIND_GIGE_CARD) == IQX_OK &&
                   devices.count > 1 && IQX_FG_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards) == IQX_OK &&
                   cards.interfaceNum > 0 && IQX_FG_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras) == IQX_OK &&
                   cameras.deviceNum > 0;
        }));
        ASSERT_EQ(IQX_FG_OpenInterface(0, &card), IQX_OK);
    }

    void TearDown() override
    {
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    std::unique_ptr<Front> make(Kind kind) const
    {
        switch (kind) {
        case Kind::main: return std::make_unique<MainFront>(key);
        case Kind::grabber: return std::make_unique<GrabberFront>(key, module.has_value());
        case Kind::classes: return std::make_unique<ClassesFront>(key);
        case Kind::tables: return std::make_unique<TablesFront>(key);
        }
        return nullptr;
    }

    std::optional<Sim::Rig> rig;
    std::optional<SimDriverModule> module;
    const std::string path = Sim::CardConfig().path;
    std::string key;
    IQX_FG_IF_HANDLE card = nullptr;
};

// Of two C opens, exactly one makes the connection and the other answers that the camera is open; with the classes,
// whose connect is true either way, the C open answers one or the other. The front end that found the camera open
// closes, and the camera stays open and grabbing for the one whose connection it is, until that one closes it.
TEST_P(OpenedAtOnce, OneMakesTheConnectionAndTheOtherFindsItOpenAndItsCloseLeavesItSo)
{
    const auto [place, firstKind, secondKind] = GetParam();
    int bothMadeIt = 0;
    int cutByTheOther = 0;
    int foundOpen = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<Front> first;
        std::unique_ptr<Front> second;
        ASSERT_NO_THROW(first = make(firstKind));
        ASSERT_NO_THROW(second = make(secondKind));
        std::barrier start(2);
        int secondAnswer = 0;
        std::thread beside([&] {
            start.arrive_and_wait();
            secondAnswer = second->open();
        });
        start.arrive_and_wait();
        const int firstAnswer = first->open();
        beside.join();

        Front* owner = nullptr;
        Front* finder = nullptr;
        for (auto [front, answer, other] : {std::tuple{first.get(), firstAnswer, second.get()},
                                            std::tuple{second.get(), secondAnswer, first.get()}}) {
            if (front->tellsWhoConnected()) {
                EXPECT_TRUE(answer == IQX_OK || answer == IQX_ERR_ALREADY_CONNECTED) << answer;
                if (answer == IQX_ERR_ALREADY_CONNECTED) {
                    finder = front;
                    owner = other;
                }
            } else {
                EXPECT_EQ(answer, IQX_OK);
            }
        }
        const bool bothTell = first->tellsWhoConnected() && second->tellsWhoConnected();
        const bool both = bothTell && firstAnswer == IQX_OK && secondAnswer == IQX_OK;
        if (both) {
            ++bothMadeIt;
            finder = second.get();
            owner = first.get();
        }
        if (!finder) {
            // A C open made the connection, which the classes' connect found: it is the C front end's to close.
            Front* made = first->tellsWhoConnected() ? first.get() : second.get();
            EXPECT_EQ(made->close(), IQX_OK);
            EXPECT_FALSE(made->isOpen());
            continue;
        }
        ++foundOpen;
        const int closed = finder->close();
        if (!both) {
            EXPECT_EQ(closed, finder->closeOfACameraFoundOpen());
        }
        if (!owner->isOpen())
            ++cutByTheOther;
        EXPECT_TRUE(owner->isOpen());
        if (const std::optional<bool> grabbed = owner->grabs()) {
            EXPECT_TRUE(*grabbed) << "no frame came within " << FrameWaitMs << " ms";
        }
        EXPECT_EQ(owner->close(), IQX_OK);
        EXPECT_FALSE(owner->isOpen());
    }
    std::cout << "Of " << Rounds << " rounds, " << foundOpen << " had one open find the camera open, " << bothMadeIt
              << " had both C opens answer 0, and in " << cutByTheOther
              << " the close of the front end that found it open closed the other's camera.\n";
    EXPECT_EQ(bothMadeIt, 0);
    EXPECT_EQ(cutByTheOther, 0);
}

std::vector<Row> rows()
{
    std::vector<Row> rows;
    for (Place place : {Place::gigeVision, Place::behindGigECard}) {
        for (auto [first, second] : {std::pair{Kind::main, Kind::grabber}, std::pair{Kind::main, Kind::classes},
                                     std::pair{Kind::grabber, Kind::classes}})
            rows.emplace_back(place, first, second);
    }
    rows.emplace_back(Place::gigeVision, Kind::tables, Kind::main);
    return rows;
}

std::string rowName(const testing::TestParamInfo<Row>& row)
{
    const auto& [place, first, second] = row.param;
    return std::string(place == Place::gigeVision ? "GigEVision" : "BehindGigECard") + "_" + nameOf(first) + "And" +
           nameOf(second);
}

INSTANTIATE_TEST_SUITE_P(, OpenedAtOnce, testing::ValuesIn(rows()), rowName);

} // namespace
