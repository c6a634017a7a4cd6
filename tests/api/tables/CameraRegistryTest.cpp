#include "api/tables/Cameras.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

namespace {

/// An open camera of nothing, which runs `onAsked` when a discovery asks whether it is open.
class AskedCamera final : public ICamera {
public:
    std::function<void()> onAsked;

    ECameraType getType() override { return typeGige; }
    const char* getName() override { return "asked"; }
    const char* getKey() override { return "TEST:ASKED"; }
    bool connect(ECameraAccessPermission) override { return true; }
    bool disConnect() override { return true; }
    bool isConnected() override
    {
        if (onAsked)
            std::exchange(onAsked, nullptr)();
        return true;
    }
    const char* getInterfaceName() override { return ""; }
    int getInterfaceType() override { return 1; }
    bool downLoadGenICamXML(const char*) override { return false; }
    uint64_t readUserPrivateData(void*, uint64_t) override { return 0; }
    uint64_t writeUserPrivateData(const void*, uint64_t) override { return 0; }
    const char* getVendorName() override { return ""; }
    const char* getModelName() override { return ""; }
    const char* getSerialNumber() override { return ""; }
    const char* getDeviceVersion() override { return ""; }
    uint64_t writeUARTData(const void*, uint64_t) override { return 0; }
    uint64_t readUARTData(void*, uint64_t) override { return 0; }
    const char* getManufactureInfo() override { return ""; }
    int saveDeviceCfg(const char*) override { return -1; }
    int loadDeviceCfg(const char*, Infra::TVector<Infra::CString>&) override { return -1; }
    int setTransmissionType(_STRANSMISSION_TYPE) override { return -1; }
    bool getTransmissionType(_STRANSMISSION_TYPE&) override { return false; }
    bool getInternalAccessPermission(ECameraAccessPermission&) override { return false; }
    int loadDeviceCfgEx(const char*, Infra::TVector<Infra::CString>&, bool) override { return -1; }
    void setCameraDiscoveryMethod(ECameraDiscoveryMethod) override {}
    bool getCameraDiscoveryMethod(ECameraDiscoveryMethod&) override { return false; }
};

/// A table as createDevice makes it, recorded in the registry.
GENICAM_Camera* created(const ICameraPtr& camera)
{
    auto body = std::make_unique<CameraBody>();
    body->object = camera;
    GENICAM_Camera* table = TOwners<GENICAM_Camera>::own(TOwners<GENICAM_Camera>::make(), std::move(body));
    CCameraRegistry::getInstance().addCreated(table);
    return table;
}

} // namespace

// A discovery looks for an open camera's kept body among the entries that it copied, while a release on another
// thread may free the body of a created table's copy among them. Here that release runs in the middle of the
// discovery; reading the freed body is what the sanitizers see.
TEST(CameraRegistry, ADiscoveryReadsNoBodyOfACreatedTableReleasedWhileItRuns)
{
    const auto camera = Memory::makeShared<AskedCamera>();
    const ICameraPtr model = camera;
    CCameraRegistry& registry = CCameraRegistry::getInstance();
    GENICAM_Camera* table = created(model);
    camera->onAsked = [&] { EXPECT_EQ(table->release(table), 0); };

    uint32_t count = 0;
    GENICAM_Camera* entries = registry.discover(
        [&](CSystem::CameraList& cameras) {
            cameras.push_back(model);
            return true;
        },
        count);
    ASSERT_EQ(count, 1u);
    ASSERT_NE(entries, nullptr);
    EXPECT_NE(entries[0].priv, nullptr);
    EXPECT_STREQ(entries[0].getKey(&entries[0]), "TEST:ASKED");
    EXPECT_EQ(registry.findByKey("TEST:ASKED"), &entries[0]);
}
