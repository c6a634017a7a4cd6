/*
 * Checks on a simulated Camera Link rig that a camera opened with IQX_FG_OpenDeviceEx carries its
 * settings over to the capture card, while one opened with IQX_FG_OpenDevice leaves the card as it
 * was. Each test calls open() first, then changes the camera through the API or directly in its
 * simulated registers, and reads the result back from the card. Where the order of copying
 * matters, the card's command log is compared as well. TearDown closes the handles while the rig
 * still exists.
 */
#include "CameraLinkRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The card and its camera, the camera opened to keep the card in step, or not.
struct InStep : testing::Test {
    explicit InStep(bool colour = false) : rig(colour) {}

    void open(bool inStep)
    {
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CL, &cards), IQX_OK);
        ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CL, &cameras), IQX_OK);
        // The key is taken from the camera's own record, so the card opened here is the one that
        // this camera is connected to.
        ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cameras.deviceInfoList[0].interfaceInfo.interfaceKey, &card),
                  IQX_OK);
        const uint32_t index = 0;
        ASSERT_EQ((inStep ? IQX_FG_OpenDeviceEx : IQX_FG_OpenDevice)(IQX_FG_BY_INDEX, &index, &camera), IQX_OK);
    }

    // Null handles are skipped, so after an open() that stopped halfway only what was opened gets
    // closed. The camera is closed before its card.
    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    int64_t cardInteger(const char* name) const
    {
        // EXPECT_EQ does not leave the function, so after a failed read the caller may get this
        // -1, which matches no size expected here.
        int64_t value = -1;
        EXPECT_EQ(IQX_FG_GetIntFeatureValue(card, name, &value), IQX_OK) << name;
        return value;
    }

    std::string cardSymbol(const char* name) const
    {
        char symbol[IQX_TEXT_SIZE] = {};
        EXPECT_EQ(IQX_FG_GetEnumFeatureSymbol(card, name, symbol), IQX_OK) << name;
        return symbol;
    }

    /// The card's registers that have been written since `from`, in order.
    std::vector<uint64_t> writtenSince(size_t from) const
    {
        std::vector<uint64_t> addresses;
        const std::vector<Sim::ClCardCommand> commands = rig.card->commands();
        for (size_t i = from; i < commands.size(); ++i) {
            // Reads are left out, and so are writes below 0x61000000, where the card's registers
            // begin.
            if (commands[i].write && commands[i].address >= 0x61000000)
                addresses.push_back(commands[i].address);
        }
        return addresses;
    }

    CameraLinkRig rig;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

TEST_F(InStep, TheCardTakesTheCamerasWidthOnItsOwnGrid)
{
    open(true);
    EXPECT_EQ(cardSymbol("ColorType"), "Monochrome");
    struct Case {
        int64_t camera;
        int64_t card;
    };
    // The card's width runs from 16 to 4096 in steps of 16; half a step rounds down.
    for (const Case& c : {Case{1000, 992}, Case{1001, 1008}, Case{4090, 4096}, Case{8, 16}}) {
        // 1000 / 16 is 62.5, which rounds down to 62 steps or 992, while 1001 is just past the
        // half and gives 63 steps or 1008. 8 is half a step and would round down to 0, so the
        // minimum of 16 applies.
        ASSERT_EQ(IQX_FG_SetIntFeatureValue(camera, "Width", c.camera), IQX_OK) << c.camera;
        EXPECT_EQ(cardInteger("Width"), c.card) << c.camera;
    }
    // Rounded down past the maximum, which the card refuses: the camera keeps it, the card its width.
    EXPECT_EQ(IQX_FG_SetIntFeatureValue(camera, "Width", 5000), IQX_OK);
    // 5000 / 16 is 312.5, so the copy would be 312 * 16 = 4992, above 4096. The 16 is left from
    // the last case of the loop.
    EXPECT_EQ(cardInteger("Width"), 16);

    EXPECT_EQ(IQX_FG_SetEnumFeatureValue(camera, "PixelFormat", 0x01100007), IQX_OK);
    EXPECT_EQ(cardSymbol("PixelFormat"), "Mono8") << "a value is not copied, a symbol is";
    EXPECT_EQ(IQX_FG_SetEnumFeatureSymbol(camera, "PixelFormat", "Mono16"), IQX_OK);
    EXPECT_EQ(cardSymbol("PixelFormat"), "Mono16");

    // The tap geometry brings the camera's height and width along, height first.
    ASSERT_EQ(IQX_FG_SetIntFeatureValue(camera, "Height", 7), IQX_OK);
    // Written behind the API, so no setter copies this width. The card can only get 640 if setting
    // the tap geometry reads the camera afresh.
    rig.camera.setU32(Sim::SerialCamera::WidthAddress, 640);
    const size_t before = rig.card->commands().size();
    ASSERT_EQ(IQX_FG_SetEnumFeatureSymbol(camera, "DeviceTapGeometry", "Geometry_1X2"), IQX_OK);
    // In order: tap geometry, height, width.
    EXPECT_EQ(writtenSince(before), (std::vector<uint64_t>{0x61000018, 0x61000004, 0x61000000}));
    EXPECT_EQ(cardSymbol("DeviceTapGeometry"), "Geometry_1X2");
    EXPECT_EQ(cardInteger("Width"), 640);
}

TEST_F(InStep, ALoadedConfigurationIsCopiedInTheOrderThatTheCardNeeds)
{
    open(true);
    ASSERT_EQ(IQX_FG_SaveDeviceCfg(camera, "camera.cfg"), IQX_OK);
    // These direct register writes come before the log position is taken, so the card writes
    // compared below stem from the load alone.
    rig.camera.setU32(CameraLinkRig::PixelFormatAddress, 0x01100007);
    rig.camera.setU32(CameraLinkRig::TapGeometryAddress, 1);
    rig.camera.setU32(Sim::SerialCamera::WidthAddress, 320);
    rig.camera.setU32(Sim::SerialCamera::WidthAddress + 4, 200);
    const size_t before = rig.card->commands().size();
    IQX_ErrorList failures{};
    IQX_FG_LoadDeviceCfg(camera, "camera.cfg", &failures);
    // Pixel format first, then tap geometry, height and width. The comparison is exact, so an
    // extra, repeated or reordered write fails too.
    EXPECT_EQ(writtenSince(before), (std::vector<uint64_t>{0x61000008, 0x61000018, 0x61000004, 0x61000000}));
    EXPECT_EQ(cardSymbol("PixelFormat"), "Mono16");
    EXPECT_EQ(cardSymbol("DeviceTapGeometry"), "Geometry_1X2");
    // The file brought back the geometry, which the card takes as the camera now holds it.
    EXPECT_EQ(cardInteger("Height"), 480);
    EXPECT_EQ(cardInteger("Width"), 640);
}

TEST_F(InStep, ACameraOpenedPlainlyLeavesTheCardAlone)
{
    open(false);
    EXPECT_EQ(cardSymbol("ColorType"), "Monochrome") << "as the card started";
    EXPECT_EQ(IQX_FG_SetIntFeatureValue(camera, "Width", 1000), IQX_OK);
    EXPECT_EQ(cardInteger("Width"), CameraLinkRig::CardWidth);
    // 1000 is off the card's grid of 16. Copying from a camera in step would round it to 992, but
    // a direct write is refused.
    EXPECT_EQ(IQX_FG_SetIntFeatureValue(card, "Width", 1000), IQX_ERR_RANGE) << "the card's own write is checked";
}

// TEST_F constructs its fixture without arguments, so the colour rig needs a type of its own to
// pass the flag.
struct ColourInStep : InStep {
    ColourInStep() : InStep(true) {}
};

TEST_F(ColourInStep, AColourCameraMakesTheCardAColourCard)
{
    open(true);
    EXPECT_EQ(cardSymbol("ColorType"), "Color");
}

} // namespace
