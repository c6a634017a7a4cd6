#include "e2e/HeldConnection.h"
#include "e2e/CardRigs.h"
#include "e2e/ConnectionFronts.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

/// A front end that holds a connection, beside another that closes the camera under it and connects it again, or
/// connects it first: the holder's close gives up only what its own open made, and answers as its front end does.
namespace {

using namespace Korva::GenICam;
using namespace Connection;
using namespace Held;
using namespace Cards;

enum class Place { gigeVision, behindGigECard, gigeCard, cameraLinkCard, coaXPressCard };
enum class Kind { main, grabber, cardByIndex, cardByKey, classes, tables };

const char* nameOf(Place place)
{
    switch (place) {
    case Place::gigeVision: return "GigEVision";
    case Place::behindGigECard: return "BehindGigECard";
    case Place::gigeCard: return "GigECard";
    case Place::cameraLinkCard: return "CameraLinkCard";
    case Place::coaXPressCard: return "CoaXPressCard";
    }
    return "";
}

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::main: return "Main";
    case Kind::grabber: return "FrameGrabber";
    case Kind::cardByIndex: return "CardByIndex";
    case Kind::cardByKey: return "CardByKey";
    case Kind::classes: return "Classes";
    case Kind::tables: return "Tables";
    }
    return "";
}

const CardKind& cardKindOf(Place place)
{
    return Kinds[place == Place::gigeCard ? 0 : place == Place::cameraLinkCard ? 1 : 2];
}

struct Row {
    Place place;
    Kind holder;
    Kind other;
    Sequence sequence;
};

class HeldConnection : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        const Place place = GetParam().place;
        if (place == Place::gigeVision) {
            rig.emplace().addCamera();
            key = "QXSDK:SIM0001";
            IQX_DeviceList devices{};
            ASSERT_TRUE(eventually(
                [&] { return IQX_EnumDevices(&devices, IQX_INTERFACE_GIGE) == IQX_OK && devices.count > 0; }));
        } else if (place == Place::behindGigECard) {
            ASSERT_NO_FATAL_FAILURE(listCards(Kinds[0]));
            key = "CaptureCard_QXSDK:SIM0001";
            // The card of the camera, open as an application of the frame-grabber interface opens it first.
            ASSERT_EQ(IQX_FG_OpenInterface(cardIndex, &card), IQX_OK);
        } else {
            ASSERT_NO_FATAL_FAILURE(listCards(cardKindOf(place)));
            key = cardKey;
        }
    }

    void TearDown() override
    {
        // What a failed row leaves connected is closed, for the tests that follow in the process.
        if (const ICameraPtr device = key.empty() ? nullptr : CSystem::getInstance().getCameraPtr(key.c_str());
            device && device->isConnected())
            device->disConnect();
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    /// Lists the cards of the kind and the cameras behind them, and keeps the first camera's card and its place.
    void listCards(const CardKind& kind)
    {
        ASSERT_NO_THROW(cardRig = kind.makeRig());
        IQX_FG_InterfaceList found{};
        IQX_FG_DeviceList cameras{};
        IQX_DeviceList devices{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(kind.grabberKind, &found) == IQX_OK && found.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(kind.grabberKind, &cameras) == IQX_OK && cameras.deviceNum > 0 &&
                   IQX_EnumDevices(&devices, kind.iqxBits) == IQX_OK && devices.count > 1;
        }));
        cardKey = cameras.deviceInfoList[0].interfaceInfo.interfaceKey;
        while (cardIndex < found.interfaceNum && found.interfaceInfoList[cardIndex].interfaceKey != cardKey)
            ++cardIndex;
        ASSERT_LT(cardIndex, found.interfaceNum);
    }

    std::unique_ptr<Front> make(Kind kind) const
    {
        switch (kind) {
        case Kind::main: return std::make_unique<MainFront>(key);
        case Kind::grabber: return std::make_unique<GrabberFront>(key, GetParam().place == Place::behindGigECard);
        case Kind::cardByIndex: return std::make_unique<CardFront>(CardFront::byIndex(cardIndex));
        case Kind::cardByKey: return std::make_unique<CardFront>(CardFront::byKey(key));
        case Kind::classes: return std::make_unique<ClassesFront>(key);
        case Kind::tables: return std::make_unique<TablesFront>(key);
        }
        return nullptr;
    }

    std::optional<Sim::Rig> rig;
    std::shared_ptr<CardRig> cardRig;
    std::string cardKey;
    uint32_t cardIndex = 0;
    std::string key;
    IQX_FG_IF_HANDLE card = nullptr;
};

int answerOf(Front& front, Action action)
{
    switch (action) {
    case Action::open: return front.open();
    case Action::close: return front.close();
    case Action::destroy: ADD_FAILURE() << "no row here destroys a handle"; return -1;
    case Action::isOpen: break;
    }
    return front.isOpen() ? 1 : 0;
}

TEST_P(HeldConnection, TheHoldersCloseLeavesTheOthersConnection)
{
    const Row row = GetParam();
    std::unique_ptr<Front> holder;
    std::unique_ptr<Front> other;
    ASSERT_NO_THROW(holder = make(row.holder));
    ASSERT_NO_THROW(other = make(row.other));
    const HolderAnswers answers{holder->openOfAConnectedCamera(), holder->closeOfACameraFoundOpen(),
                                holder->closeOfAClosedCamera()};
    std::ostringstream told;
    int wrong = 0;
    for (const Step& step : stepsOf(row.sequence)) {
        const int answer = answerOf(step.actor == Actor::holder ? *holder : *other, step.action);
        told << " " << describe(step) << "=" << answer;
        wrong += answer != expected(step, answers);
        EXPECT_EQ(answer, expected(step, answers)) << describe(step) << ", the answers so far:" << told.str();
    }
    std::cout << "answers:" << told.str() << "; " << wrong << " not as they must be\n";
}

std::vector<Row> rows()
{
    std::vector<Row> rows;
    const auto add = [&rows](Place place, Kind holder, std::initializer_list<Kind> cutters,
                             std::optional<Kind> another) {
        for (Kind other : cutters) {
            for (Sequence sequence : {Sequence::cutAndConnectedAgain, Sequence::failedCloseThenFoundOpen,
                                      Sequence::foundOpen, Sequence::cutAndClosedTwice})
                rows.push_back({place, holder, other, sequence});
        }
        // A C front end closes only what it made, and so cuts no other's connection.
        if (another)
            rows.push_back({place, holder, *another, Sequence::foundOpen});
    };
    // The tables' discovery reaches no camera behind a GigE card, and no card. The main interface refuses the GigE
    // card, whose address it takes for one of another subnet, and the frame-grabber interface has one handle of a
    // card, whichever way it was opened.
    add(Place::gigeVision, Kind::main, {Kind::classes, Kind::tables}, Kind::grabber);
    add(Place::gigeVision, Kind::grabber, {Kind::classes, Kind::tables}, Kind::main);
    add(Place::behindGigECard, Kind::main, {Kind::classes}, Kind::grabber);
    add(Place::behindGigECard, Kind::grabber, {Kind::classes}, Kind::main);
    add(Place::gigeCard, Kind::cardByIndex, {Kind::classes}, std::nullopt);
    add(Place::gigeCard, Kind::cardByKey, {Kind::classes}, std::nullopt);
    for (Place card : {Place::cameraLinkCard, Place::coaXPressCard}) {
        add(card, Kind::cardByIndex, {Kind::classes}, Kind::main);
        add(card, Kind::cardByKey, {Kind::classes}, Kind::main);
        add(card, Kind::main, {Kind::classes}, Kind::cardByIndex);
    }
    return rows;
}

std::string rowName(const testing::TestParamInfo<Row>& info)
{
    const Row& row = info.param;
    return std::string(nameOf(row.place)) + "_" + nameOf(row.holder) + "BesideThe" + nameOf(row.other) + "_" +
           Held::nameOf(row.sequence);
}

INSTANTIATE_TEST_SUITE_P(, HeldConnection, testing::ValuesIn(rows()), rowName);

} // namespace
