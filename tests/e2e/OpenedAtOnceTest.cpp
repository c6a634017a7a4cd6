#include "e2e/ConnectionFronts.h"
#include "qxsdk/genicam/System.h"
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
using namespace Connection;

constexpr int Rounds = 10;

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
