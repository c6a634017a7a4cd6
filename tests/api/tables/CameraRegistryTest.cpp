#include "api/tables/Cameras.h"
#include "qxsdk/genicam_tables.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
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
    explicit SlowCamera(Gate& gate, std::string key = "TEST:SLOW") : m_gate(gate), m_key(std::move(key)) {}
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
    const std::string m_key;
};

/// The key of a camera of the simulated producer, longer than a string keeps in itself.
constexpr char KnownKey[] = "SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0";

/// The gate at which a camera table's key waits once it has been read, so that discoveries can run before the caller
/// looks at it.
Gate* keyGate = nullptr;

/// The camera table's own getKey, then a wait at keyGate.
const char* keyThenWait(GENICAM_Camera* thiz)
{
    GENICAM_Camera plain{};
    TKind<GENICAM_Camera>::fill(plain);
    const char* key = plain.getKey(thiz);
    keyGate->enterAndWait();
    keyGate->leave();
    return key;
}

/// The entry, as a table whose key is read before discoveries run.
GENICAM_Camera keyReadEarly(const GENICAM_Camera& entry)
{
    GENICAM_Camera table = entry;
    table.getKey = &keyThenWait;
    return table;
}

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
// connect or a serial read that began before them still runs on that camera, which must live until it ends; so does the
// camera whose key a factory has read and looks up.
TEST(CameraRegistry, AnOperationThatSpansTwoDiscoveriesWithoutItsCameraRunsOnALiveCamera)
{
    // A camera that the system knows, so that a factory's lookup compares its key and goes on to make its table.
    {
        CSystem::CameraList known;
        ASSERT_TRUE(CSystem::getInstance().discoveryByGenTL(known, buildPath("sim/SimProducer.cti").c_str()));
        ASSERT_TRUE(CSystem::getInstance().getCameraPtr(KnownKey));
    }
    const struct {
        const char* name;
        void (*call)(GENICAM_Camera& entry);
    } operations[] = {
        {"connect", [](GENICAM_Camera& entry) { EXPECT_EQ(entry.connect(&entry, 0), 0); }},
        {"serial read",
         [](GENICAM_Camera& entry) {
             char bytes[4];
             EXPECT_EQ(entry.readUARTData(&entry, bytes, sizeof bytes), std::strlen(KnownKey));
         }},
        {"create a node",
         [](GENICAM_Camera& entry) {
             GENICAM_Camera table = keyReadEarly(entry);
             GENICAM_IntNodeInfo info{};
             info.pCamera = &table;
             std::strcpy(info.attrName, "Width");
             GENICAM_IntNode* node = nullptr;
             ASSERT_EQ(GENICAM_createIntNode(&info, &node), 0);
             node->release(node);
         }},
        {"create a stream source",
         [](GENICAM_Camera& entry) {
             GENICAM_Camera table = keyReadEarly(entry);
             GENICAM_StreamSourceInfo info{};
             info.pCamera = &table;
             GENICAM_StreamSource* stream = nullptr;
             ASSERT_EQ(GENICAM_createStreamSource(&info, &stream), 0);
             stream->release(stream);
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
        keyGate = &gate;
        GENICAM_Camera* entries = discover(Memory::makeShared<SlowCamera>(gate, KnownKey));
        std::thread caller([&] { operation.call(entries[0]); });
        gate.waitEntered();
        const ICameraPtr other = Memory::makeShared<NoCamera>();
        discover(other);
        discover(other);
        gate.release();
        caller.join();
        keyGate = nullptr;
        EXPECT_FALSE(gate.goneDuringCall) << "the camera went while its " << operation.name << " ran";
    }
}
