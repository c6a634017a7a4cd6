#include "IqxFixture.h"
#include "qxsdk/iqx_fg.h"
#include "sim/clcard/ClCard.h"
#include "support/DriverModule.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

/// What the stacks of the driver module log when a register range of a device fails: the stacks that speak GenCP share
/// its exchanges, and each tells the failure of a range in its own words, once, or not at all.
namespace {

constexpr uint64_t modelName = 0x0044;
constexpr char gigeCardPath[] =
    R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a})";
constexpr char pciePath[] = R"(\\?\pci#sim-lines-1)";

/// A device of one stack, opened through the library, with the read of its model name's register and the close.
struct Opened {
    std::function<int(uint8_t* buffer, uint32_t* length)> read;
    std::function<void()> close;
};

std::string interfaceKey(uint32_t type)
{
    IQX_FG_InterfaceList cards{};
    if (IQX_FG_EnumInterface(type, &cards) != IQX_OK || cards.interfaceNum == 0)
        return {};
    return cards.interfaceInfoList[0].interfaceKey;
}

Opened openCard(uint32_t type)
{
    const std::string key = interfaceKey(type);
    IQX_FG_IF_HANDLE handle = nullptr;
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, key.c_str(), &handle), IQX_OK) << key;
    return {[handle](uint8_t* buffer, uint32_t* length) {
                return IQX_FG_InternalReadMemory(handle, modelName, buffer, length);
            },
            [handle] { IQX_FG_CloseInterface(handle); }};
}

Opened openCamera(uint32_t type)
{
    IQX_DeviceList list{};
    EXPECT_EQ(IQX_EnumDevices(&list, type), IQX_OK);
    IQX_HANDLE handle = nullptr;
    EXPECT_GT(list.count, 0u);
    if (list.count > 0) {
        EXPECT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo[0].cameraKey), IQX_OK);
        EXPECT_EQ(IQX_Open(handle), IQX_OK);
    }
    return {[handle](uint8_t* buffer, uint32_t* length) {
                return IQX_InternalReadMemory(handle, modelName, buffer, length);
            },
            [handle] { IQX_DestroyHandle(handle); }};
}

TEST(RegisterLines, ARangeThatFailsIsToldOnceInItsStacksWordsOrNotAtAll)
{
    const SimDriverModule module(SimDriverModule::allFamilies);
    const std::string clCardPath = Sim::ClCardConfig().path;
    const struct {
        const char* family;
        const char* path;
        std::function<Opened()> open;
        const char* text; ///< of the line that the failure gives
        size_t count;
    } stacks[] = {
        {"CLCard", clCardPath.c_str(), [] { return openCard(IQX_FG_INTERFACE_CL); },
         "read register address=[0x44] failed! result=[", 1},
        {"GigECard", gigeCardPath, [] { return openCard(IQX_FG_INTERFACE_GIGE); },
         "read register address=[0x44] failed! result=[", 1},
        {"PCIe", pciePath, [] { return openCamera(IQX_INTERFACE_PCIE); }, "register address=[", 0},
    };
    for (const auto& stack : stacks) {
        SCOPED_TRACE(stack.family);
        ASSERT_EQ(module.plug(stack.family, stack.path), 0);
        const Opened device = stack.open();
        uint8_t name[64] = {};
        uint32_t length = sizeof name;
        EXPECT_EQ(device.read(name, &length), IQX_OK) << "the register is read while the device is there";

        const size_t before = libraryLog().size();
        ASSERT_EQ(module.unplug(stack.family, stack.path), 0);
        length = sizeof name;
        EXPECT_NE(device.read(name, &length), IQX_OK);
        const std::vector<LoggedLine> told = loggedLines(libraryLog().substr(before), stack.text);
        EXPECT_EQ(told.size(), stack.count);
        for (const LoggedLine& line : told)
            EXPECT_EQ(line.level, "error");
        device.close();
    }
}

} // namespace
