#include "e2e/HeldConnection.h"
#include "e2e/ConnectionFronts.h"
#include "e2e/ConnectionPlaces.h"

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

struct Row {
    Place place;
    Kind holder;
    Kind other;
    Sequence sequence;
};

class HeldConnection : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(device.setUp(GetParam().place)); }
    void TearDown() override { device.tearDown(); }

    DevicePlace device;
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
    ASSERT_NO_THROW(holder = device.make(row.holder));
    ASSERT_NO_THROW(other = device.make(row.other));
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
