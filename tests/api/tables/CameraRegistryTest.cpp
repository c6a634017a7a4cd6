#include "api/tables/Cameras.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

namespace {

/// A camera of nothing.
class NoCamera : public ICamera {
public:
    ECameraType getType() override { return typeGige; }
    const char* getName() override { return "asked"; }
    const char* getKey() override { return "TEST:ASKED"; }
    bool connect(ECameraAccessPermission) override { return true; }
    bool disConnect() override { return true; }
    bool isConnected() override { return false; }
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

/// An open camera of nothing, which runs `onAsked` when a discovery asks whether it is open.
class AskedCamera final : public NoCamera {
public:
    std::function<void()> onAsked;

    bool isConnected() override
    {
        if (onAsked)
            std::exchange(onAsked, nullptr)();
        return true;
    }
};

/// Where a slow operation of a camera stands, and whether the camera went while it ran.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool goneDuringCall = false;
    bool inCall = false;

    void enterAndWait()
    {
        std::unique_lock lock(mutex);
        entered = inCall = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void leave()
    {
        const std::lock_guard lock(mutex);
        inCall = false;
    }
    void waitEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

/// A closed camera whose connect and serial read wait at the gate, and which tells the gate when it goes.
class SlowCamera final : public NoCamera {
public:
    explicit SlowCamera(Gate& gate) : m_gate(gate) {}
    ~SlowCamera() override
    {
        const std::lock_guard lock(m_gate.mutex);
        m_gate.goneDuringCall = m_gate.goneDuringCall || m_gate.inCall;
    }
    const char* getKey() override { return m_key.c_str(); }
    bool connect(ECameraAccessPermission) override { return wait() != 0; }
    uint64_t readUARTData(void*, uint64_t) override { return wait(); }

private:
    uint64_t wait()
    {
        m_gate.enterAndWait();
        const uint64_t answer = m_key.size();
        m_gate.leave();
        return answer;
    }

    Gate& m_gate;
    std::string m_key = "TEST:SLOW";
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

// The entry of a camera that two discoveries leave out names, after the first, a body that nothing else refers to. A
// connect or a serial read that began before them still runs on that camera, which must live until it ends.
TEST(CameraRegistry, AnOperationThatSpansTwoDiscoveriesWithoutItsCameraRunsOnALiveCamera)
{
    const struct {
        const char* name;
        void (*call)(GENICAM_Camera& entry);
    } operations[] = {
        {"connect", [](GENICAM_Camera& entry) { EXPECT_EQ(entry.connect(&entry, 0), 0); }},
        {"serial read",
         [](GENICAM_Camera& entry) {
             char bytes[4];
             EXPECT_EQ(entry.readUARTData(&entry, bytes, sizeof bytes), 9u);
         }},
    };
    CCameraRegistry& registry = CCameraRegistry::getInstance();
    const auto discover = [&](const ICameraPtr& camera) {
        uint32_t count = 0;
        GENICAM_Camera* entries = registry.discover(
            [&](CSystem::CameraList& cameras) {
                cameras.push_back(camera);
                return true;
            },
            count);
        EXPECT_EQ(count, 1u);
        return entries;
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        Gate gate;
        GENICAM_Camera* entries = discover(Memory::makeShared<SlowCamera>(gate));
        std::thread caller([&] { operation.call(entries[0]); });
        gate.waitEntered();
        const ICameraPtr other = Memory::makeShared<NoCamera>();
        discover(other);
        discover(other);
        gate.release();
        caller.join();
        EXPECT_FALSE(gate.goneDuringCall) << "the camera went while its " << operation.name << " ran";
    }
}
