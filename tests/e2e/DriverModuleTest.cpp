#include "support/DriverModule.h"
#include "qxsdk/iqx.h"
#include "sim/pcie/PcieCamera.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// The serial numbers of the PCIe cameras that the library lists, and the key of the last.
std::vector<std::string> listed(std::string* key = nullptr)
{
    IQX_DeviceList list{};
    EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_PCIE), IQX_OK);
    std::vector<std::string> serials;
    for (uint32_t i = 0; i < list.count; ++i) {
        serials.emplace_back(list.pDevInfo[i].serialNumber);
        if (key != nullptr)
            *key = list.pDevInfo[i].cameraKey;
    }
    return serials;
}

TEST(DriverModule, APcieCameraOfTheNamedModuleIsListedOpenedAndGivesItsFrames)
{
    const SimDriverModule module({"PCIe"});
    EXPECT_EQ(listed(), std::vector<std::string>{}) << "the family's own driver on Linux lists nothing";
    ASSERT_EQ(module.plug("PCIe", R"(\\?\pci#sim-module-1)"), 0);
    std::string key;
    ASSERT_EQ(listed(&key), std::vector<std::string>{"PCIE0001"});

    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame;
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
    const IQX_FrameInfo& info = frame.frameInfo;
    ASSERT_EQ(info.imageSize, info.imageWidth * info.imageHeight);
    for (size_t i = 0; i < info.imageSize; ++i)
        ASSERT_EQ(frame.pData[i], Sim::PcieCamera::pixel(info.blockID, i)) << "byte " << i;
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);

    ASSERT_EQ(module.unplug("PCIe", R"(\\?\pci#sim-module-1)"), 0);
    EXPECT_EQ(listed(), std::vector<std::string>{});
}

} // namespace
