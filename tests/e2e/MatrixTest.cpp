#include "e2e/MatrixFrontEnds.h"
#include "e2e/MatrixJava.h"
#include "qxsdk/iqx_types.h"

#include <gtest/gtest.h>

#include <tuple>

/// Every technology that has a simulated device, through every front end that reaches it: discover and open, a
/// feature of each type that the device has, frames by call and by callback, an event, the device lost and back,
/// and close. Each cell is a test of its own. The loose cells take the same devices, leaving 0 what loose firmware
/// leaves 0, through the frames alone.
namespace Matrix {
namespace {

const char* nameOf(Technology technology)
{
    switch (technology) {
    case Technology::gigeVision: return "GigEVision";
    case Technology::genTL: return "GenTL";
    case Technology::cameraLinkSerial: return "CameraLinkSerial";
    case Technology::coaXPress: return "CoaXPress";
    case Technology::pcie: return "Pcie";
    case Technology::gigeCard: return "GigECard";
    case Technology::cameraLinkCard: return "CameraLinkCard";
    case Technology::cameraLinkCardCamera: return "CameraLinkCardCamera";
    case Technology::usb3Vision: return "Usb3Vision";
    }
    return "?";
}

const char* nameOf(Front front)
{
    switch (front) {
    case Front::iqx: return "Iqx";
    case Front::frameGrabber: return "FrameGrabber";
    case Front::classes: return "Classes";
    case Front::integrated: return "Integrated";
    case Front::tables: return "Tables";
    case Front::java: return "Java";
    }
    return "?";
}

/// The cells that the front end cannot reach, and why.
struct Unreachable {
    Technology technology;
    Front front;
    const char* why;
};

constexpr char TablesDiscover[] =
    "the function tables discover GigE Vision, USB3 Vision, CameraLink serial and PCIe cameras and CameraLink card "
    "ports only";
constexpr char JavaDiscovers[] =
    "the Java binding discovers GigE Vision, USB3 Vision, CameraLink serial and PCIe cameras and CameraLink card "
    "ports only";

constexpr char FrameGrabberFinds[] =
    "the frame-grabber enumeration never reaches a GenTL producer's devices, which only the producer's own discovery "
    "finds";
constexpr char FrameGrabberCards[] =
    "the frame-grabber interface opens a CameraLink card's port as a card only, for the camera behind it, and gives "
    "no card its connection events: the CameraLinkCardCamera row opens the port in that way, with its camera";

constexpr Unreachable Unreachables[] = {
    {.technology = Technology::genTL, .front = Front::frameGrabber, .why = FrameGrabberFinds},
    {.technology = Technology::genTL, .front = Front::tables, .why = TablesDiscover},
    {.technology = Technology::coaXPress, .front = Front::tables, .why = TablesDiscover},
    {.technology = Technology::gigeCard, .front = Front::tables, .why = TablesDiscover},
    {.technology = Technology::genTL, .front = Front::java, .why = JavaDiscovers},
    {.technology = Technology::coaXPress, .front = Front::java, .why = JavaDiscovers},
    {.technology = Technology::gigeCard, .front = Front::java, .why = JavaDiscovers},
    {.technology = Technology::cameraLinkCard, .front = Front::frameGrabber, .why = FrameGrabberCards},
    {.technology = Technology::cameraLinkCardCamera, .front = Front::tables, .why = TablesDiscover},
    {.technology = Technology::cameraLinkCardCamera, .front = Front::java, .why = JavaDiscovers},
};

const char* whyUnreachable(Technology technology, Front front)
{
    for (const Unreachable& cell : Unreachables) {
        if (cell.technology == technology && cell.front == front)
            return cell.why;
    }
    return nullptr;
}

class MatrixCell : public testing::TestWithParam<std::tuple<Technology, Front>> {};

TEST_P(MatrixCell, TakesTheDeviceThroughItsLife)
{
    const auto [technology, front] = GetParam();
    if (const char* why = whyUnreachable(technology, front))
        GTEST_SKIP() << why;
    if (const char* why = whyNoJava(); why && front == Front::java)
        GTEST_SKIP() << why;
    const std::unique_ptr<Device> device = start(technology);
    const std::unique_ptr<FrontEnd> frontEnd = make(front);
    device->plugIn(frontEnd->simulators());
    frontEnd->open(*device);

    for (const Feature& feature : device->features())
        EXPECT_TRUE(frontEnd->writesAndReads(feature));

    if (const char* why = frontEnd->noFrames()) {
        std::cout << "No frames: " << why << ".\n";
        if (!device->noStream()) {
            EXPECT_TRUE(frontEnd->refusesGrabbing());
        }
    } else {
        EXPECT_TRUE(frontEnd->grabsByCall(3)) << "by call";
        EXPECT_TRUE(frontEnd->grabsByCallback(3)) << "by callback";
    }

    if (const char* why = device->noMessageChannel())
        std::cout << "No event: " << why << "; its events are those of the loss and return below.\n";
    else if (const char* frontEndWhy = frontEnd->noMessages(*device))
        std::cout << "No event: " << frontEndWhy << ".\n";
    else
        EXPECT_TRUE(frontEnd->getsMessage());

    if (const char* why = device->noLoss())
        std::cout << "Not lost: " << why << ".\n";
    else
        EXPECT_TRUE(frontEnd->losesAndRegains());
    EXPECT_TRUE(frontEnd->closes());
}

/// A device whose firmware, driver or producer leaves 0 the fields of its frames' descriptions that such ones leave 0
/// (sim/: the devices' loose modes): every frame still agrees with its bytes and with the camera's features.
class LooseCell : public testing::TestWithParam<std::tuple<Technology, Front>> {};

TEST_P(LooseCell, FramesAgreeWithTheirBytesAndTheCamera)
{
    const auto [technology, front] = GetParam();
    if (const char* why = whyUnreachable(technology, front))
        GTEST_SKIP() << why;
    if (const char* why = whyNoJava(); why && front == Front::java)
        GTEST_SKIP() << why;
    const std::unique_ptr<Device> device = start(technology, true);
    if (const char* why = device->noStream())
        GTEST_SKIP() << why;
    const std::unique_ptr<FrontEnd> frontEnd = make(front);
    device->plugIn(frontEnd->simulators());
    frontEnd->open(*device);
    if (const char* why = frontEnd->noFrames())
        GTEST_SKIP() << why;

    EXPECT_TRUE(frontEnd->grabsAsTheCameraSays(3));
    EXPECT_TRUE(frontEnd->closes());
}

/// What the camera of a loose device is set to between two grabs. Its frames leave out what they are (GenTL and the
/// CoaXPress card: width, height and pixel format; the CameraLink card: the height; PCIe: the size), which the library
/// takes from the camera, or from the payload that the grab was set up for. The camera starts at 64 x 48 (the
/// CameraLink card's at 64 x 8) in Mono8: a smaller frame and larger ones, since a value of the first grab that is
/// left standing shows in either direction on some stack only.
constexpr Feature GeometryChanges[] = {
    {FeatureType::integer, "Width", "128"},
    {FeatureType::integer, "Height", "24"},
    {FeatureType::integer, "Height", "96"},
    {FeatureType::enumeration, "PixelFormat", "Mono16"},
};

class GeometryCell : public testing::TestWithParam<std::tuple<Technology, Feature>> {};

struct OpenDevice {
    std::unique_ptr<Device> device;
    std::unique_ptr<FrontEnd> frontEnd;
};

/// The loose device, opened through the main interface unless told otherwise.
OpenDevice openLoose(Technology technology, Front front = Front::iqx)
{
    OpenDevice opened{start(technology, true), make(front)};
    opened.device->plugIn(opened.frontEnd->simulators());
    opened.frontEnd->open(*opened.device);
    return opened;
}

TEST_P(GeometryCell, FramesTakeWhatTheCameraIsSetToWhenTheGrabStarts)
{
    const auto [technology, change] = GetParam();
    const OpenDevice opened = openLoose(technology);
    FrontEnd* const frontEnd = opened.frontEnd.get();

    ASSERT_TRUE(frontEnd->grabsAsTheCameraSays(3)) << "before the change";
    ASSERT_TRUE(frontEnd->writesAndReads(change));
    EXPECT_TRUE(frontEnd->grabsAsTheCameraSays(3)) << "after " << change.name << " became " << change.value;
    EXPECT_TRUE(frontEnd->closes());
}

/// While it grabs, the camera holds the geometry that its frames take, as a camera under "TLParamsLocked" does; once
/// the grab has stopped it takes the change, and the next grab's frames have it.
class HeldGeometryCell : public testing::TestWithParam<std::tuple<Technology, Feature>> {};

TEST_P(HeldGeometryCell, IsHeldWhileTheFramesTakeIt)
{
    const auto [technology, change] = GetParam();
    const OpenDevice opened = openLoose(technology);
    FrontEnd* const frontEnd = opened.frontEnd.get();

    EXPECT_TRUE(frontEnd->refusesDuringAGrab(change, 3));
    ASSERT_TRUE(frontEnd->writesAndReads(change)) << "after the grab";
    EXPECT_TRUE(frontEnd->grabsAsTheCameraSays(3)) << "after " << change.name << " became " << change.value;
    EXPECT_TRUE(frontEnd->closes());
}

/// Each front end refuses the held feature as one that cannot be written now.
class HeldGeometryFront : public testing::TestWithParam<Front> {};

TEST_P(HeldGeometryFront, RefusesItAsAnUnwritableFeature)
{
    const OpenDevice opened = openLoose(Technology::genTL, GetParam());
    const Feature height{FeatureType::integer, "Height", "24"};
    EXPECT_TRUE(opened.frontEnd->refusesDuringAGrab(height, 1));
    EXPECT_TRUE(opened.frontEnd->writesAndReads(height)) << "after the grab";
    EXPECT_TRUE(opened.frontEnd->closes());
}

/// A front end that reaches the force of the camera behind the GigE card, and how it refuses a force while the camera
/// grabs (the main interface forces a closed camera only, the frame-grabber interface tells the grab, and the classes
/// set the last error of a grab) and one of an address that is not one.
struct ForcingFront {
    Front front;
    int refusalDuringAGrab;
    int refusalOfANonAddress;
};

void PrintTo(const ForcingFront& row, std::ostream* out)
{
    *out << nameOf(row.front);
}

constexpr ForcingFront ForcingFronts[] = {
    {Front::iqx, IQX_ERR_ALREADY_CONNECTED, IQX_ERR_IP},
    {Front::frameGrabber, IQX_ERR_GRABBING, IQX_ERR_GENERAL},
    {Front::classes, 0x10000009, 3},
};

/// The camera behind the GigE card takes a forced address and grabs on it, through each front end that reaches it:
/// every frame exact, by call and by callback, and every feature written and read. The card's driver hands a handle
/// the frames of the camera's address only, so a frame proves that the camera has moved. A force during a grab is
/// refused, and the grab goes on.
class ForcedAddressFront : public testing::TestWithParam<ForcingFront> {};

TEST_P(ForcedAddressFront, GrabsOnTheNewAddressAndKeepsItsFeatures)
{
    const std::unique_ptr<Device> device = start(Technology::gigeCard);
    const std::unique_ptr<FrontEnd> frontEnd = make(GetParam().front);
    device->plugIn(frontEnd->simulators());
    frontEnd->open(*device);

    // The card takes hosts 1 to 253 of the camera's network, and never the address that the camera leaves.
    constexpr const char* Addresses[] = {"10.200.0.254", "10.201.0.254", "10.200.0.254"};
    // An address that is refused leaves the camera as it was.
    EXPECT_TRUE(frontEnd->forcesAddress("10.200.0", GetParam().refusalOfANonAddress));
    EXPECT_TRUE(frontEnd->grabsByCall(3)) << "after a refused address";
    EXPECT_TRUE(frontEnd->refusesToForceDuringAGrab(Addresses[0], GetParam().refusalDuringAGrab, 3));
    for (const char* address : Addresses) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(frontEnd->forcesAddress(address));
        EXPECT_TRUE(frontEnd->grabsByCall(3)) << "by call";
        EXPECT_TRUE(frontEnd->grabsByCallback(3)) << "by callback";
        for (const Feature& feature : device->features())
            EXPECT_TRUE(frontEnd->writesAndReads(feature));
    }
    EXPECT_TRUE(frontEnd->closes());
}

const auto AllCells = testing::Combine(
    testing::Values(Technology::gigeVision, Technology::usb3Vision, Technology::genTL, Technology::cameraLinkSerial,
                    Technology::coaXPress, Technology::pcie, Technology::gigeCard, Technology::cameraLinkCard,
                    Technology::cameraLinkCardCamera),
    testing::Values(Front::iqx, Front::frameGrabber, Front::classes, Front::integrated, Front::tables, Front::java));

std::string changeName(const testing::TestParamInfo<std::tuple<Technology, Feature>>& test)
{
    const Feature& change = std::get<Feature>(test.param);
    return std::string(nameOf(std::get<Technology>(test.param))) + "_" + change.name + change.value;
}

std::string cellName(const testing::TestParamInfo<std::tuple<Technology, Front>>& test)
{
    return std::string(nameOf(std::get<Technology>(test.param))) + "_" + nameOf(std::get<Front>(test.param));
}

} // namespace

// What a failing cell's parameters print.
void PrintTo(Technology technology, std::ostream* out)
{
    *out << nameOf(technology);
}

void PrintTo(const Feature& feature, std::ostream* out)
{
    *out << feature.name << " " << feature.value;
}

namespace {

INSTANTIATE_TEST_SUITE_P(, MatrixCell, AllCells, cellName);
INSTANTIATE_TEST_SUITE_P(, LooseCell, AllCells, cellName);

// The stacks whose frames take what their devices leave out from the camera. The camera behind the CameraLink card
// streams through the card's port, whose row this is.
INSTANTIATE_TEST_SUITE_P(, GeometryCell,
                         testing::Combine(testing::Values(Technology::genTL, Technology::coaXPress, Technology::pcie,
                                                          Technology::cameraLinkCard),
                                          testing::ValuesIn(GeometryChanges)),
                         changeName);

// Of those, the stacks that take the geometry itself from the camera. PCIe frames tell theirs, and take only their
// size from the payload.
INSTANTIATE_TEST_SUITE_P(, HeldGeometryCell,
                         testing::Combine(testing::Values(Technology::genTL, Technology::coaXPress,
                                                          Technology::cameraLinkCard),
                                          testing::ValuesIn(GeometryChanges)),
                         changeName);

INSTANTIATE_TEST_SUITE_P(, HeldGeometryFront, testing::Values(Front::iqx, Front::classes),
                         [](const testing::TestParamInfo<Front>& test) { return std::string(nameOf(test.param)); });

// The function tables and the Java binding do not discover the camera behind the GigE card, and the integrated camera
// has a GigE view of a GigE Vision camera only.
INSTANTIATE_TEST_SUITE_P(, ForcedAddressFront, testing::ValuesIn(ForcingFronts),
                         [](const testing::TestParamInfo<ForcingFront>& test) {
                             return std::string(nameOf(test.param.front));
                         });

} // namespace
} // namespace Matrix
