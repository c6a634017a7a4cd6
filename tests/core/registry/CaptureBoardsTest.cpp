/*
 * Checks that enumCaptureBoards picks the boards of one kind from a list of device paths and lists
 * a repeated path once.
 */
#include "core/registry/CaptureBoards.h"

#include <gtest/gtest.h>

namespace Korva::GenICam {
namespace {

const std::string gigeBoard = R"(\\?\pci#ven_10ee&dev_5085&subsys_0001#4&1a2b3c4d&0&0008#{78a1c341})";
const std::string cameraLinkBoard = R"(\\?\pci#ven_10ee&dev_7025&subsys_0001#4&77&0&0010#{78a1c341})";

TEST(CaptureBoards, ListEachBoardOfTheirKindOnce)
{
    for (const CaptureBoardKind& kind : {GigECaptureBoard, GigECardCameraBoard}) {
        std::vector<KRGenTL::CTLInfo> interfaces;
        EXPECT_EQ(enumCaptureBoards(interfaces, {gigeBoard, cameraLinkBoard, gigeBoard}, kind), 1u);
        ASSERT_EQ(interfaces.size(), 1u);
        // The port ID is the part of the path between its second and third "#".
        EXPECT_EQ(interfaces[0].value("Port ID"), "4&1a2b3c4d&0&0008");
        EXPECT_EQ(interfaces[0].value("PcieInfo"), "4&1a2b3c4d&0&0008");
        EXPECT_EQ(interfaces[0].value("Device ID"), gigeBoard);
        EXPECT_EQ(interfaces[0].value("Description"), gigeBoard);
        EXPECT_EQ(interfaces[0].value("board type"), "10GigE CaptureCard");
    }
    // A text without any "#" comes back whole.
    EXPECT_EQ(boardInstanceOf("no marks"), "no marks");
}

} // namespace
} // namespace Korva::GenICam
