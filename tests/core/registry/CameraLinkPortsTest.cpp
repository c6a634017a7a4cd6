/*
 * Checks how Camera Link ports are listed from the settings and how the listings log.
 * useSettings() writes a settings file with two serial ports and points the SDK to it; the
 * enumerations called after it then work from that file. The switches in the text that a test adds
 * decide which of the ports are listed.
 */
#include "core/registry/CameraLinkPorts.h"
#include "core/LoggedLines.h"
#include "core/registry/CaptureBoards.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace Korva::GenICam;
using Korva::KRGenTL::CTLInfo;

namespace {

// The given text follows the ports section, so it has to begin with a section header of its own;
// otherwise its lines would count as further ports.
void useSettings(const std::string& text)
{
    // An absolute path still leads to the file if the working directory changes.
    const std::string path = std::filesystem::absolute("ports.conf");
    writeFile(path,
              "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = /dev/null\nQX Virtual Serial(COM3) = /dev/null\n" +
                  text);
    ::setenv("QXSDK_SETTINGS", path.c_str(), 1);
    Korva::KRGenTL::ClserProxy::setLibraryFolder(buildPath("lib"));
}

} // namespace

TEST(CameraLinkPorts, ThePortsOfTheProtocolLayerAreListedAsTheSwitchesAllow)
{
    std::vector<CTLInfo> interfaces;
    useSettings("");
    // Without the CLPortConfig section no port is listed, although two are configured.
    EXPECT_EQ(getCLInterfaceInfo(interfaces), 0u);

    // The bare section is enough: a switch that is not there counts as on.
    useSettings("[Software/BQX/CameraLink/CLPortConfig]\n");
    ASSERT_EQ(getCLInterfaceInfo(interfaces), 2u);
    const CTLInfo expected{{"Description", "clserVsp#cam0"}, {"Port ID", "clserVsp#cam0"},
                           {"Vendor Name", "clserVsp"},      {"Port Name", "cam0"},
                           {"board type", "CameraLink"},     {"euresys board topology", ""}};
    EXPECT_EQ(interfaces[0], expected);

    // Emptied first, so that the returned size can be 0 again.
    interfaces.clear();
    useSettings("[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 0\n");
    EXPECT_EQ(getCLInterfaceInfo(interfaces), 0u);

    // Any 7 is as good as a 1 for the main switch. The second section is named after one port's ID
    // and turns off that port alone.
    useSettings("[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 7\n"
                "[Software/BQX/CameraLink/CLPortConfig/clserVsp#cam0/]\nPortEnable = 0\n");
    ASSERT_EQ(getCLInterfaceInfo(interfaces), 1u);
    EXPECT_EQ(interfaces[0].value("Port Name"), "QX Virtual Serial(COM3)");
}

TEST(CameraLinkPorts, TheCardCamerasPortsAreThoseOfTheVirtualSerialPorts)
{
    useSettings("");
    // The stale record must be gone afterwards: this enumeration replaces the list's contents.
    std::vector<CTLInfo> interfaces{{{"stale", "record"}}};
    ASSERT_EQ(getCLCardCameraInterfaceInfo(interfaces, {}), 1u);
    // The name is split at its opening parenthesis: "QX Virtual Serial" is the vendor, and the
    // rest, closing parenthesis included, is the description. The port cam0 has no such name and
    // yields no record.
    const CTLInfo expected{{"Device ID", "QX Virtual Serial(COM3)"},
                           {"Description", "COM3)"},
                           {"Port ID", "1"},
                           {"Vendor Name", "QX Virtual Serial"}};
    EXPECT_EQ(interfaces[0], expected);
}

TEST(CameraLinkPorts, TheEnumerationsLogTheirLinesAtTheirOwnLevels)
{
    useSettings("");
    const std::string board = R"(\\?\pci#ven_10ee&dev_7025&subsys_0001#4&77&0&0010#{78a1c341})";
    CInternalSystem::_IdentifierInfo card{.mask = 0, .identifier = "card-7"};
    const struct {
        int level;
        std::function<void(std::vector<CTLInfo>&)> enumerate;
        std::string line;
    } cases[] = {
        {300,
         [&](auto& interfaces) {
             // The same board is given twice, as the repetition is what causes the line.
             enumCaptureBoards(interfaces, {board, board}, CLCaptureBoard);
         },
         "Repeated devicePortIDs! [" + board + "]"},
        {800, [&](auto& interfaces) { getCLCardCameraInterfaceInfo(interfaces, card); },
         "Filtering identifier = [card-7]."},
    };
    for (const auto& [level, enumerate, line] : cases) {
        std::vector<CTLInfo> interfaces;
        // Each listing runs inside logWhile, because only what is logged during the call at that
        // row's level counts.
        EXPECT_NE(logWhile(level, [&] { enumerate(interfaces); }).find(line), std::string::npos) << line;
    }
}
