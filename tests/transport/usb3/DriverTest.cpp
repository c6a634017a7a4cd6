/*
 * Tests the USB3 Vision client and its built-in driver from end to end on a simulated bus:
 * opening, control exchanges, plug notices, frame streams, event messages and closing. The base
 * fixture installs the bus and owns one camera and one handle; two derived ones put a driver
 * around the built-in one, to record its requests or to hold its fetches. A stream needs its
 * transfer sizes both in the camera's registers and in the host's configuration, and the two must
 * agree. Frames begin when the test writes the acquisition register, and their pixels follow from
 * block id and position, so they can be checked byte by byte.
 */
#include "qxsdk/driver/u3v_.h"

#include "foundation/utils/ByteReader.h"
#include "sim/usb/U3vCamera.h"
#include "support/Collected.h"
#include "support/Environment.h"
#include "support/RecordingDriver.h"
#include "transport/usb3/DriverControlLink.h"
#include "transport/usb3/StreamPacket.h"
#include "transport/usb3/driver/StreamEngine.h"
#include "transport/usb3/driver/U3vClient.h"
#include "transport/usb3/driver/Usb3VisionDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

// The camera is found by the instance id, which ends in its serial number, while the port path
// says only where it is plugged. Tests move it between ports and open it by the same id.
constexpr char place[] = "2-3.1";
constexpr char second[] = "2-3.2"; ///< where the second cable of a camera of two cables is plugged
constexpr char instanceId[] = "USB\\VID_1234&PID_0001\\U3V00001";

// Reads a little-endian word out of a recorded ring. The offset must lie within the bytes, as
// subspan does not check it.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return ByteReader(Bytes(bytes).subspan(offset)).le32();
}

uint64_t u64At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return ByteReader(Bytes(bytes).subspan(offset)).le64();
}

/// The statuses that the driver's status callback told, in order.
struct Statuses : Collected<uint32_t> {
    // Static, so that it fits the plain function pointer of the interface; the user pointer leads
    // back to the object. The tests that use it remove the callback before they end, since the
    // object dies with the test body, earlier than the fixture closes the handle.
    static void record(uint64_t, const U3VStatusEvent* event, void* user)
    {
        static_cast<Statuses*>(user)->add(event->status);
    }
};

// The bus is installed for the whole process in the constructor and taken away in the destructor,
// after the handle is closed. A handle of 0 means that nothing is open, so a test that closes the
// camera itself sets it to 0.
class U3vDriverTest : public testing::Test {
protected:
    U3vDriverTest() { Platform::installUsbHost(bus); }
    ~U3vDriverTest() override
    {
        if (handle)
            U3V_closeDevice(handle);
        Platform::installUsbHost(nullptr);
    }

    uint64_t open(const char* id = instanceId)
    {
        const U3VOpenParam param{{0, 0}, id};
        handle = U3V_openDevice(&param);
        // Remembered even when the open failed, as 0. A second open overwrites the first handle,
        // so that one must be closed before.
        return handle;
    }

    std::string readText(CControlExchange& exchange, uint64_t address)
    {
        const auto answer = exchange.readMemory(address, 64);
        EXPECT_TRUE(answer.ok());
        return ByteReader(answer.data).text(64);
    }

    uint64_t read64(CControlExchange& exchange, uint64_t address)
    {
        return ByteReader(exchange.readMemory(address, 8).data).le64();
    }

    static void writeRegister(CControlExchange& exchange, uint64_t address, uint32_t value)
    {
        // A fatal failure here leaves only this helper, not the test that called it; the test goes
        // on and is marked as failed. The value goes out in the byte order of the host.
        ASSERT_TRUE(exchange.writeMemory(address, Bytes(reinterpret_cast<const uint8_t*>(&value), 4)).ok());
    }

    /// Plugs the camera in, opens it and switches its events on.
    void openWithEventsOn()
    {
        bus->plug(place, camera);
        ASSERT_NE(open(), 0u);
        // The link and the exchange are needed for one write alone: what they changed stays in the
        // camera.
        CDriverControlLink link(handle);
        CControlExchange exchange(link);
        writeRegister(exchange, Sim::U3vCamera::Eirm, 1);
    }

    /// Tells the camera to send 64 x 32 Mono8 frames in one final transfer, and switches its stream on.
    static void streamOneTransferFrames(CControlExchange& exchange)
    {
        // No payload transfers, only the final transfer of 2048 bytes, which holds 64 x 32 pixels.
        // The write at 0x04 comes last because it switches the stream on, and the camera has to
        // know its sizes by then.
        for (const auto& [offset, value] :
             {std::pair<uint64_t, uint32_t>{0x1C, 0x344000}, {0x20, 0}, {0x24, 2048}, {0x28, 0}, {0x04, 1}})
            writeRegister(exchange, Sim::U3vCamera::Sirm + offset, value);
    }

    /// Streams one-transfer frames into a ring built for two buffers, which has four more, and starts the camera's
    /// acquisition.
    void streamIntoTwoBuffers(CControlExchange& exchange)
    {
        streamOneTransferFrames(exchange);
        const U3VStreamConfig config{.bufferCount = 2, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
        // The host's ring is started before the camera, so that transfers are waiting when the
        // first frame is sent.
        ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
        writeRegister(exchange, 0x51000100, 1);
    }

    /// Plugs the camera in by both of its cables, and gives the half of the second one.
    std::shared_ptr<Sim::U3vCamera> plugBothCables()
    {
        // To the bus the second cable is a device of its own, with its own product number and
        // port, so it can be pulled out while the first stays.
        auto aux =
            std::make_shared<Sim::U3vCamera>(*bus, second, Sim::U3vCameraConfig{.model = "U3vSim#Aux", .productId = 2});
        bus->plug(place, camera);
        bus->plug(second, aux);
        return aux;
    }

    /// Streams one-transfer frames over both of the camera's cables.
    void streamOverBothCables()
    {
        CDriverControlLink link(handle);
        CControlExchange exchange(link);
        streamOneTransferFrames(exchange);
        // Grab models 2 and 3 stream over two cables, 0 and 1 over one. The odd ones take payloads
        // of varying length, the even ones a fixed length.
        const U3VStreamConfig config{
            .bufferCount = 4, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048, .grabModel = 2};
        ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
    }

    /// Streams with a fault on the stream endpoint and fetches for about 250 ms, getting nothing.
    void streamWithoutFrames(Sim::UsbFaults faults)
    {
        // Set before the start, so that the first transfers already meet the fault.
        bus->setFaults(place, Sim::U3vCamera::StreamIn, faults);
        const U3VStreamConfig config{.bufferCount = 2, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
        ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
        EXPECT_EQ(U3V_startStream(handle, &config, 0), -1) << "it streams already";
        U3VBufferRecord* record = nullptr;
        // Five fetches of 50 ms make the 250 ms on which the callers base their bounds for
        // refusals and failures.
        for (int attempt = 0; attempt < 5; ++attempt)
            EXPECT_EQ(U3V_getBuffer(handle, &record, 50), -1);
        EXPECT_EQ(record, nullptr);
    }

    /// Streams frames of 32 MiB from `count` cameras at once on one hub, and checks three of each, byte by byte.
    void streamLargeFrames(size_t count)
    {
        constexpr uint32_t width = 4096;
        constexpr uint32_t height = 8192;
        // 4096 x 8192 is 33,554,432 bytes. The geometry cuts this into transfers, and the same
        // four numbers go to the host's configuration and to each camera's registers.
        constexpr uint32_t frameSize = width * height;
        const auto geometry = U3vStream::transferGeometry(frameSize, 10);
        ASSERT_TRUE(geometry);
        const U3VStreamConfig config{.bufferCount = 2,
                                     .payloadTransferSize = geometry->transferSize,
                                     .payloadTransferCount = geometry->transferCount,
                                     .finalTransfer1Size = geometry->finalTransfer1,
                                     .finalTransfer2Size = geometry->finalTransfer2};
        // These handles are not the fixture's, so its destructor does not close them; the last
        // loop here does.
        std::vector<uint64_t> handles;
        for (size_t index = 0; index < count; ++index) {
            // Index 0 gives the port 2-3.1 and the serial U3V00001, index 1 the port 2-3.2 and
            // U3V00002. Different serials keep the instance ids apart, by which the cameras are
            // opened.
            const std::string where = "2-3." + std::to_string(index + 1);
            const std::string serial = "U3V0000" + std::to_string(index + 1);
            bus->plug(where, std::make_shared<Sim::U3vCamera>(
                                 *bus, where,
                                 Sim::U3vCameraConfig{.serialNumber = serial,
                                                      .width = width,
                                                      .height = height,
                                                      .frameInterval = std::chrono::milliseconds(50)}));
            const std::string id = "USB\\VID_1234&PID_0001\\" + serial;
            const U3VOpenParam param{{0, 0}, id.c_str()};
            handles.push_back(U3V_openDevice(&param));
            ASSERT_NE(handles.back(), 0u);
            CDriverControlLink link(handles.back());
            CControlExchange exchange(link);
            for (const auto& [offset, value] : {std::pair<uint64_t, uint32_t>{0x1C, geometry->transferSize},
                                                {0x20, geometry->transferCount},
                                                {0x24, geometry->finalTransfer1},
                                                {0x28, geometry->finalTransfer2},
                                                {0x04, 1}})
                writeRegister(exchange, Sim::U3vCamera::Sirm + offset, value);
            ASSERT_EQ(U3V_startStream(handles.back(), &config, 0), 0);
            writeRegister(exchange, 0x51000100, 1);
        }
        // One frame of each camera in turn, so that the streams run side by side and share the
        // memory for transfers throughout.
        for (int round = 0; round < 3; ++round) {
            for (const uint64_t each : handles) {
                U3VBufferRecord* record = nullptr;
                // A frame takes about 3 s under the thread sanitizer, made and checked byte by byte, and several
                // times that on a loaded machine.
                ASSERT_EQ(U3V_getBuffer(each, &record, 60000), 0) << "round " << round;
                EXPECT_EQ(record->payloadSize, frameSize);
                const uint8_t* pixels = reinterpret_cast<const uint8_t*>(record) + record->payloadOffset;
                // Mismatches are summed and checked once: a check for each of 33 million bytes
                // would be slow and could flood the output.
                size_t wrong = 0;
                for (size_t i = 0; i < frameSize; ++i)
                    wrong += pixels[i] != Sim::U3vCamera::pixel(record->blockId, i);
                EXPECT_EQ(wrong, 0u);
                ASSERT_EQ(U3V_queueBuffer(each, reinterpret_cast<uintptr_t>(record)), 0);
            }
        }
        for (const uint64_t each : handles) {
            // First the camera stops sending, then the host's stream ends, then the handle closes.
            CDriverControlLink link(each);
            CControlExchange exchange(link);
            writeRegister(exchange, 0x51000104, 1);
            EXPECT_EQ(U3V_stopStream(each), 0);
            EXPECT_EQ(U3V_closeDevice(each), 0);
        }
    }

    /// How often the log holds `word` in the lines that this test wrote, whichever tests ran before it.
    size_t countInLog(const std::string& word) const
    {
        // The log belongs to the process and may hold lines of earlier tests. If it was 5000 bytes
        // long at the start and is 300 now, it has been rotated and is kept whole; otherwise the
        // first 5000 are cut off.
        std::string text = readFile(logPath);
        // A log that has been rotated since holds this test's lines alone.
        text.erase(0, text.size() < logStart ? 0 : logStart);
        size_t count = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++count;
        return count;
    }

    static constexpr const char* logPath = "state/qxsdk/qxsdk.log";
    // Measured while the fixture is constructed, so before the test body writes its first line.
    const size_t logStart = readFile(logPath).size();

    // The camera is made from the bus, so the bus must stay declared before it.
    const std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    const std::shared_ptr<Sim::U3vCamera> camera = std::make_shared<Sim::U3vCamera>(*bus, place);
    uint64_t handle = 0;
};

} // namespace

// The id is the same on port 2-3.1 and on port 4-2, as it is built from the vendor, the product
// and the serial number. A program that stored it finds the camera after it was moved.
TEST_F(U3vDriverTest, ListsTheCameraByItsSerialNumberWhereverItIsPlugged)
{
    EXPECT_TRUE(usb3VisionDriver()->list().empty());
    bus->plug(place, camera);
    EXPECT_EQ(usb3VisionDriver()->list(), std::vector<std::string>{instanceId});
    bus->unplug(place);
    bus->plug("4-2", camera);
    EXPECT_EQ(usb3VisionDriver()->list(), std::vector<std::string>{instanceId});
    EXPECT_EQ(U3V_isDriverInstalled(), 0);
    EXPECT_STREQ(U3V_getDriverVersion(), "simulated");
    EXPECT_STREQ(U3V_getVersion(), "2.0.0.377133");
}

// Follows the addresses as a real client would: a pointer to the manifest, from there the address
// and size of the description file, then the file itself, and at the end a write that the camera's
// own register confirms.
TEST_F(U3vDriverTest, ReadsTheBootstrapAndTheDescriptionOverTheControlInterface)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    EXPECT_EQ(readText(exchange, 0x0004), "QXSDK");
    EXPECT_EQ(readText(exchange, 0x0144), "U3V00001");
    EXPECT_EQ(read64(exchange, 0x01D8), Sim::U3vCamera::Sbrm);

    // The pointer at 0x01D0 leads to the table. In its first entry the file's address lies 0x10
    // and its size 0x18 bytes from the start.
    const uint64_t manifest = read64(exchange, 0x01D0);
    const uint64_t fileAddress = read64(exchange, manifest + 0x10);
    const uint64_t fileSize = read64(exchange, manifest + 0x18);
    std::string description;
    // One acknowledge cannot carry the whole file, so it is read in pieces of 1000 bytes; a file
    // of 2500 bytes would come as 1000, 1000 and 500. The smaller last piece keeps the read within
    // the file.
    for (uint64_t offset = 0; offset < fileSize; offset += 1000) {
        const auto piece = exchange.readMemory(fileAddress + offset,
                                               static_cast<uint16_t>(std::min<uint64_t>(1000, fileSize - offset)));
        ASSERT_TRUE(piece.ok());
        description.append(piece.data.begin(), piece.data.end());
    }
    EXPECT_NE(description.find("ModelName=\"U3vSim\""), std::string::npos);

    // 128 in little-endian order.
    const uint8_t width[] = {0x80, 0, 0, 0};
    EXPECT_TRUE(exchange.writeMemory(0x51000000, width).ok());
    EXPECT_EQ(camera->readRegister(0x51000000), 0x80u);
    const auto sent = camera->requests().back();
    // 12 bytes of header, 8 of address and the 4 of data; the command lies at byte 6 of the
    // header.
    EXPECT_EQ(sent.size(), 24u);
    EXPECT_EQ(ByteReader(Bytes(sent).subspan(6)).le16(), 0x0802) << "WRITEMEM";
}

TEST_F(U3vDriverTest, PendingRefusedAndShortAnswersReachTheCaller)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    // The camera first asks for more time and then answers. The exchange waits for the real
    // answer, so the caller notices nothing but the delay.
    camera->setFaults({.pendingMs = 50});
    EXPECT_EQ(readText(exchange, 0x0004), "QXSDK");

    camera->setFaults({.statusOnce = 0x8006});
    EXPECT_EQ(exchange.readMemory(0x0004, 4).status, 0x8006);
    // Three bytes arrive where four were asked for. They are passed on as they are, so a caller
    // must look at the size before it decodes the data.
    camera->setFaults({.shortReadOnce = true});
    EXPECT_EQ(exchange.readMemory(0x0004, 4).data.size(), 3u) << "the caller sees that it was short";
}

// An open that fails gives the handle 0, whether the camera is absent, the parameters are null or
// the system does not permit it. Listing needs no permission and still shows such a camera.
TEST_F(U3vDriverTest, OpeningNeedsPermissionAndAPresentCamera)
{
    EXPECT_EQ(open(), 0u);
    const U3VOpenParam empty{{0, 0}, ""};
    EXPECT_EQ(U3V_openDevice(&empty), 0u);
    EXPECT_EQ(U3V_openDevice(nullptr), 0u);

    // A camera of the test's own takes the port in place of the fixture's, which is not plugged in
    // here.
    auto locked = std::make_shared<Sim::U3vCamera>(*bus, place, Sim::U3vCameraConfig{.mayOpen = false});
    bus->plug(place, locked);
    EXPECT_EQ(usb3VisionDriver()->list().size(), 1u) << "listed although it cannot be opened";
    EXPECT_EQ(open(), 0u);

    uint8_t data[1025] = {};
    U3VControlBuffer tooLong{1025, 100, data};
    EXPECT_EQ(U3V_controlSendData(0, &tooLong), -1);
    EXPECT_EQ(U3V_closeDevice(12345), -1);
}

TEST_F(U3vDriverTest, UnplugAndReplugReachTheStatusCallback)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    Statuses seen;
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, Statuses::record, &seen), 0);
    bus->unplug(place);
    // Another port than before: the camera is recognised by its identity, so its return is told to
    // the handle that was opened at the old place.
    bus->plug("2-4", camera);
    EXPECT_EQ(seen.atLeast(2), (std::vector<uint32_t>{0, 1}));

    // The handle survives the pull but not the connection: exchanges on it fail even though the
    // camera is back. It still has to be closed, and a new open is needed to talk to the camera
    // again.
    CDriverControlLink stale(handle);
    CControlExchange exchange(stale);
    EXPECT_FALSE(exchange.readMemory(0x0004, 4).ok()) << "the old handle is dead";
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, nullptr, nullptr), 0);
    // Set to 0 along with the close, so that the fixture does not close the same handle a second
    // time.
    ASSERT_EQ(U3V_closeDevice(std::exchange(handle, 0)), 0);
    ASSERT_NE(open(), 0u) << "the camera reopens by its instance id at its new place";
}

/// The bus, whose notices of plugs wait until the test hands them on: as from a host's thread that has fallen behind.
class LateNotices final : public Platform::UsbHost {
public:
    explicit LateNotices(std::shared_ptr<Sim::UsbBus> bus) : m_bus(std::move(bus)) {}
    // The bus holds a callback that points to this object, so it must be taken back before the
    // object goes.
    ~LateNotices() override { m_bus->watch(nullptr); }

    std::vector<Platform::UsbDeviceRecord> list() override { return m_bus->list(); }
    std::unique_ptr<Platform::UsbDevice> open(const std::string& portPath, Platform::UsbOpenFailure& failure) override
    {
        return m_bus->open(portPath, failure);
    }
    void watch(Watcher watcher) override
    {
        {
            // The lock ends before the bus is told to watch, because the callback given to it
            // takes the same mutex, which cannot be locked twice by one thread.
            const std::lock_guard lock(m_mutex);
            m_watcher = std::move(watcher);
        }
        m_bus->watch([this](const std::string& portPath, bool arrived) {
            const std::lock_guard lock(m_mutex);
            m_held.emplace_back(portPath, arrived);
        });
    }

    /// Waits for `count` notices of the bus, and hands them on.
    bool handOn(size_t count)
    {
        const auto held = [&] {
            const std::lock_guard lock(m_mutex);
            return m_held.size() >= count;
        };
        if (!eventually(held))
            return false;
        std::unique_lock lock(m_mutex);
        // The held notices and the watcher are taken out under the lock and used without it, so
        // that the bus can add new notices while the watcher runs.
        const auto notices = std::exchange(m_held, {});
        const Watcher watcher = m_watcher;
        lock.unlock();
        for (const auto& [portPath, arrived] : notices)
            watcher(portPath, arrived);
        return true;
    }

private:
    const std::shared_ptr<Sim::UsbBus> m_bus;
    std::mutex m_mutex;
    Watcher m_watcher;
    std::vector<std::pair<std::string, bool>> m_held;
};

// A handle must be told of the pulls and plugs that came after it was opened, however late, and of
// none that came before. The same two notices are therefore news to the first handle here and not
// to the second.
TEST_F(U3vDriverTest, ALateNoticeOfAnEarlierPlugLeavesACameraOpenedOnALaterOneAlone)
{
    const auto late = std::make_shared<LateNotices>(bus);
    // Replaces the host that the fixture installed; the fixture's destructor removes this one in
    // the same way.
    Platform::installUsbHost(late);
    bus->plug(place, camera);
    Statuses seen;

    // Opened before the camera was pulled out and plugged back: it is told both, however late.
    ASSERT_NE(open(), 0u);
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, Statuses::record, &seen), 0);
    bus->unplug(place);
    bus->plug(place, camera);
    ASSERT_TRUE(late->handOn(2));
    EXPECT_EQ(seen.atLeast(2), (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, nullptr, nullptr), 0);
    ASSERT_EQ(U3V_closeDevice(std::exchange(handle, 0)), 0);

    // Opened after both, before their notices came: the camera it holds has neither left nor come back.
    Statuses later;
    bus->unplug(place);
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, Statuses::record, &later), 0);
    ASSERT_TRUE(late->handOn(2));
    // Only the next pull is news to it.
    bus->unplug(place);
    ASSERT_TRUE(late->handOn(1));
    // Had the two old notices been passed on, they would stand before this 0, as notices keep
    // their order.
    EXPECT_EQ(later.atLeast(1), (std::vector<uint32_t>{0}));
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, nullptr, nullptr), 0);
}

// Opening and starting a stream over two cables both take the second cable as it is plugged at
// that moment. Notices of what happened to it earlier must not end the stream, though the camera
// was already open for some of it.
TEST_F(U3vDriverTest, ALateNoticeOfAnEarlierPlugOfTheSecondCableLeavesAStreamOverBothAlone)
{
    const auto late = std::make_shared<LateNotices>(bus);
    Platform::installUsbHost(late);
    const auto aux = plugBothCables();
    ASSERT_NE(open(), 0u);
    ASSERT_EQ(U3V_closeDevice(std::exchange(handle, 0)), 0);
    // The second cable pulled out and plugged back before the camera was opened, and again before a stream over both
    // started on its new plug, each before the notices came.
    bus->unplug(second);
    bus->plug(second, aux);
    ASSERT_NE(open(), 0u);
    Statuses seen;
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, Statuses::record, &seen), 0);
    ASSERT_TRUE(late->handOn(2));
    bus->unplug(second);
    bus->plug(second, aux);
    ASSERT_NO_FATAL_FAILURE(streamOverBothCables());
    ASSERT_TRUE(late->handOn(2));
    // Only the next pull is news: the second cable's, ending the stream over both.
    bus->unplug(second);
    ASSERT_TRUE(late->handOn(1));
    // A single entry, which belongs to the last pull: neither of the two earlier pairs reached the
    // callback.
    EXPECT_EQ(seen.atLeast(1), (std::vector<uint32_t>{0}));
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, nullptr, nullptr), 0);
}

// The status alone cannot say which cable moved, so the event also names the slave, the stream's
// mode and whether a stream was ended by it. Three steps are compared as whole records.
TEST_F(U3vDriverTest, TheSecondCableComingAndGoingReachesTheStatusCallbackAsTheSlave)
{
    const auto aux = plugBothCables();
    ASSERT_NE(open(), 0u);
    // The callback runs on another thread than the test, so the list has a mutex, which the
    // counting lambda and the final comparison take too.
    struct Seen {
        std::mutex mutex;
        std::vector<std::array<uint32_t, 4>> events; ///< status, slave, mode, flag
    } seen;
    const auto callback = [](uint64_t, const U3VStatusEvent* event, void* user) {
        auto& record = *static_cast<Seen*>(user);
        const std::lock_guard lock(record.mutex);
        record.events.push_back({event->status, event->slave, event->mode, event->flag});
    };
    const auto count = [&] {
        const std::lock_guard lock(seen.mutex);
        return seen.events.size();
    };
    ASSERT_EQ(U3V_setDeviceStatusCallback(handle, callback, &seen), 0);
    bus->unplug(second);
    // Each step waits for its event before the next begins, so the order in the list is certain.
    ASSERT_TRUE(eventually([&] { return count() == 1; }));
    bus->plug(second, aux);
    ASSERT_TRUE(eventually([&] { return count() == 2; }));

    // Streaming over both cables, the second one's loss ends the stream: the flag says so.
    ASSERT_NO_FATAL_FAILURE(streamOverBothCables());
    bus->unplug(second);
    ASSERT_TRUE(eventually([&] { return count() == 3; }));
    const std::lock_guard lock(seen.mutex);
    // Gone and back without a stream give mode 0 and flag 0. The last one, during the stream,
    // carries the grab model 2 and the flag 1.
    EXPECT_EQ(seen.events, (std::vector<std::array<uint32_t, 4>>{{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 1, 2, 1}}));
}

// Grab model 3 asks for both cables while only one is plugged in. The start fails as a whole, and
// the one-cable start after it shows that neither the ring nor the endpoint stayed occupied.
TEST_F(U3vDriverTest, AStreamOverTwoCablesNeedsTheSecondOne)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    const U3VStreamConfig config{
        .bufferCount = 4, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048, .grabModel = 3};
    EXPECT_EQ(U3V_startStream(handle, &config, 0), -1);
    const U3VStreamConfig oneCable{.bufferCount = 4, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
    EXPECT_EQ(U3V_startStream(handle, &oneCable, 0), 0) << "nothing was left half started";
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

// The fetches last about 250 ms and a new try comes after 100, so about three are expected: at 0,
// 100 and 200 ms. The bound of 4 leaves room for a slow machine, and a second log line would break
// the count of one.
TEST_F(U3vDriverTest, ARefusedSubmissionIsLoggedOnceAndTriedAgainLater)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    streamWithoutFrames({.refuseSubmissions = true});
    // Tried again only every 100 ms, not in a loop.
    EXPECT_GE(bus->refusals(), 1u);
    EXPECT_LE(bus->refusals(), 4u);
    EXPECT_EQ(countInLog("usbfs_memory_mb"), 1u);
    EXPECT_EQ(U3V_stopStream(handle), 0);
    // A second stop has nothing to end and says so.
    EXPECT_EQ(U3V_stopStream(handle), -1);
}

// Frames of 33.5 MB must pass through a limit of 16 MB that two streams share. That works only if
// each stream keeps part of its transfers back and submits them as others finish. The peak shows
// that the two together never had more under way than their budgets and a small remainder.
TEST_F(U3vDriverTest, FramesLargerThanTheKernelsMemoryForTransfersStreamWithinIt)
{
    // The kernel's default usbfs_memory_mb, and two cameras whose frames are twice as large each.
    bus->limitMemory(16'000'000);
    streamLargeFrames(2);
    EXPECT_EQ(bus->refusals(), 0u) << "each stream kept to its share";
    EXPECT_LE(bus->peakInFlight(), 2 * CStreamEngine::InFlightBudget + 4096);
}

// With 5 MB the stream's own budget is more than the kernel gives, so refusals must come. They
// make the stream slower but do not end it, and they are logged once however many there are.
TEST_F(U3vDriverTest, WhereTheKernelLendsLessThanAStreamsShareTheFramesStillStream)
{
    bus->limitMemory(5'000'000);
    streamLargeFrames(1);
    EXPECT_GE(bus->refusals(), 1u) << "a second payload transfer does not fit";
    EXPECT_EQ(countInLog("usbfs_memory_mb"), 1u);
}

// An incomplete frame must show up in four places: the fetch fails, the event tells its block id,
// the error counter rises and the lost-frame count includes it. Frames after it arrive as usual.
TEST_F(U3vDriverTest, AFrameThatHoldsLessThanItShouldIsCountedAndToldNotHandedOut)
{
    struct Case {
        const char* what;
        Sim::U3vStreamFaults faults;
        // The same fault is met in two ways: a fixed size is compared with what the trailer
        // claims, while a varying one depends on how the transfers arrived.
        uint8_t grabModel;
    };
    const Case cases[] = {
        {"a frame of a fixed size whose trailer gives less", {.shortFrame = true}, 0},
        {"a variable frame whose first transfer came short", {.cutTransfer = true}, 1},
    };
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    // 64 x 32 Mono8 in two payload transfers of 1024 bytes.
    for (const auto& [offset, value] :
         {std::pair<uint64_t, uint32_t>{0x1C, 1024}, {0x20, 2}, {0x24, 0}, {0x28, 0}, {0x04, 1}})
        writeRegister(exchange, Sim::U3vCamera::Sirm + offset, value);
    std::vector<std::pair<uint32_t, uint64_t>> told; ///< code, block id
    const auto tell = [](uint64_t, const U3VStreamEvent* event, void* user) {
        static_cast<decltype(told)*>(user)->emplace_back(event->code, event->blockId);
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const U3VStreamConfig config{
            .bufferCount = 3, .payloadTransferSize = 1024, .payloadTransferCount = 2, .grabModel = each.grabModel};
        ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
        ASSERT_EQ(U3V_setStreamEventCallback(handle, tell, &told), 0);
        // Puts the counters at 0 for each case, so that each can expect exactly one error.
        ASSERT_EQ(U3V_resetStreamStatistics(handle), 0);
        // The first frame of the acquisition.
        camera->setStreamFaults(each.faults);
        // Read before the acquisition starts; the wait below then ends only when a frame of this
        // case has gone out. Before that, the number of the faulty block would be an old one.
        const uint64_t sent = camera->framesSent();
        writeRegister(exchange, 0x51000100, 1);
        ASSERT_TRUE(eventually([&] { return camera->framesSent() > sent; }));
        const uint64_t faulty = camera->lastFaultyBlock();
        uint64_t last = 0;
        // Fetches until a block after the faulty one has come. The fetch that meets the faulty
        // frame fails and is passed over, and 50 attempts keep the loop finite if nothing more
        // arrives.
        for (int attempt = 0; attempt < 50 && last <= faulty; ++attempt) {
            U3VBufferRecord* record = nullptr;
            if (U3V_getBuffer(handle, &record, 1000) != 0)
                continue;
            last = record->blockId;
            EXPECT_NE(last, faulty) << "handed out as whole";
            ASSERT_EQ(U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record)), 0);
        }
        EXPECT_GT(last, faulty) << "the frames after it came";
        // The event must name the very block that the camera spoiled, not just the right code.
        EXPECT_NE(std::ranges::find(told, std::pair<uint32_t, uint64_t>{U3vDriver::IncompleteFrame, faulty}),
                  told.end());
        U3VStreamStats statistics{};
        ASSERT_EQ(U3V_getStreamStatistics(handle, &statistics), 0);
        EXPECT_EQ(statistics.errorImage, 1u);
        uint32_t lost = 0;
        ASSERT_EQ(U3V_getLostFrameCount(handle, &lost), 0);
        EXPECT_EQ(lost, 1u);
        writeRegister(exchange, 0x51000104, 1);
        // The callback is taken off before the list is cleared for the next case.
        ASSERT_EQ(U3V_setStreamEventCallback(handle, nullptr, nullptr), 0);
        EXPECT_EQ(U3V_stopStream(handle), 0);
        told.clear();
    }
}

TEST_F(U3vDriverTest, AFrameWhoseTrailerLeavesItsSizeAndHeightEmptyIsHandedOutWhole)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    // Zeros in the trailer count as "not given". The frame's size then comes from the bytes that
    // arrived, and the frame is whole, while the trailer itself is handed out as the camera sent
    // it.
    camera->setStreamFaults({.trailerHeight = 0, .trailerValidPayload = 0});
    streamIntoTwoBuffers(exchange);
    U3VBufferRecord* record = nullptr;
    ASSERT_EQ(U3V_getBuffer(handle, &record, 5000), 0);
    // The offsets in a record count from the record's own start, so header, payload and trailer
    // are all found from one address.
    const auto* base = reinterpret_cast<const uint8_t*>(record);
    const auto trailer = U3vStream::parseTrailer(Bytes(base + record->trailerOffset, record->trailerSize));
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->validPayloadSize, 0u);
    EXPECT_EQ(record->status, 0u);
    ASSERT_EQ(record->payloadSize, 64u * 32);
    size_t wrong = 0;
    // All 2048 pixels are compared, since a size taken from the wrong place would show at the end
    // of the frame.
    for (size_t i = 0; i < record->payloadSize; ++i)
        wrong += base[record->payloadOffset + i] != Sim::U3vCamera::pixel(record->blockId, i);
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record)), 0);
    writeRegister(exchange, 0x51000104, 1);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

TEST_F(U3vDriverTest, TheStatisticsTellTheRatesOfTheLastSecond)
{
    // The record is part of a binary interface. Its doubles lie at 20 and 28, where normal
    // alignment would not put them, so a changed field or packing has to stop the build.
    static_assert(sizeof(U3VStreamStats) == 64);
    static_assert(offsetof(U3VStreamStats, fps) == 20 && offsetof(U3VStreamStats, bandwidth) == 28);
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    streamIntoTwoBuffers(exchange);
    U3VStreamStats statistics{};
    // Buffers are fetched and returned all the while, so that the ring does not run dry before the
    // first rate is there.
    ASSERT_TRUE(eventually([&] {
        U3VBufferRecord* record = nullptr;
        if (U3V_getBuffer(handle, &record, 1000) == 0)
            U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record));
        return U3V_getStreamStatistics(handle, &statistics) == 0 && statistics.fps > 0;
    }));
    // Frames of 2048 bytes, in megabits. The doubles lie unaligned in the record, so they are read by value.
    const double fps = statistics.fps;
    const double bandwidth = statistics.bandwidth;
    // At 100 frames a second this is 100 x 2048 x 8 / 1,000,000, or 1.6384 megabits. One part in a
    // hundred is allowed, as the two rates are rounded separately.
    EXPECT_NEAR(bandwidth, fps * 2048 * 8 / 1e6, bandwidth * 0.01);
    // When the camera stops, so do the rates, where a mean since the start would not.
    writeRegister(exchange, 0x51000104, 1);
    ASSERT_TRUE(eventually([&] { return U3V_getStreamStatistics(handle, &statistics) == 0 && statistics.fps == 0; }));
    EXPECT_TRUE(statistics.bandwidth == 0);
    // The rates fall back to 0 but the count of frames stays.
    EXPECT_GT(statistics.imageReceived, 0u);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

// A failing transfer ends at once, unlike one that waits for data, so trying again without a pause
// would keep a thread fully busy. The bounds are those of the refused submissions: about three
// tries in 250 ms.
TEST_F(U3vDriverTest, TransfersThatKeepFailingAreTriedAgainOnlyAfterAPause)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    streamWithoutFrames({.failTransfers = true});
    // About 250 ms with a pause of 100 ms after each failed frame; a loop would fail thousands.
    EXPECT_GE(bus->failures(), 1u);
    EXPECT_LE(bus->failures(), 4u);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

namespace {

/// The event packet of a message buffer that U3V_getMsgEventBuffer handed out.
Bytes packetOf(uint64_t record)
{
    // The handle that the client gives out is the address of a record, and the packet lies at an
    // offset from it. The result points into the ring's buffer and is valid until that is queued
    // back or the ring is freed.
    const auto* header = reinterpret_cast<const U3VMsgRecord*>(record);
    return Bytes(reinterpret_cast<const uint8_t*>(header) + header->packetOffset, header->packetLength);
}

uint16_t eventIdOf(Bytes packet)
{
    ByteReader event(packet);
    // Behind the 12-byte header the event data begin with two more bytes; the event id follows at
    // byte 14.
    event.skip(14);
    return event.le16();
}

} // namespace

// Goes once through the life of a message ring: before it exists, running, out of buffers, and
// freed. The client keeps track of which buffers are out, so a buffer can be queued back once and
// only to the ring that it came from.
TEST_F(U3vDriverTest, EventPacketsAreHandedOutInTheRingsBuffersCountedAndQueuedBackOnce)
{
    openWithEventsOn();
    U3VMsgStats statistics{};
    EXPECT_EQ(U3V_getMsgEventStatistics(handle, &statistics), -1) << "no ring yet";
    uint64_t record = 0;
    EXPECT_EQ(U3V_getMsgEventBuffer(handle, &record, 0), -1);

    // One buffer of 1000 bytes is asked for, and two of 2048 are made. The start writes the real
    // numbers back, so a caller has to read them from the record afterwards.
    U3VMsgConfig config{1, 1000};
    ASSERT_EQ(U3V_startMsgEvent(handle, &config), 0);
    EXPECT_EQ(config.bufferCount, 2u);
    EXPECT_EQ(config.bufferSize, 2048u);
    EXPECT_EQ(U3V_startMsgEvent(handle, &config), -1) << "it runs already";
    EXPECT_EQ(config.bufferCount, 2u);
    EXPECT_EQ(config.bufferSize, 2048u) << "a ring that was not built leaves the record as it was";
    U3VMsgConfig unknown{1, 1000};
    // The handle is one that no open gave out, and the record must again stay as the caller filled
    // it.
    EXPECT_EQ(U3V_startMsgEvent(handle + 1, &unknown), -1);
    EXPECT_EQ(unknown.bufferSize, 1000u);

    ASSERT_TRUE(camera->sendEvent(0x9001));
    // Two packets and two buffers: both fill without any being queued back.
    ASSERT_TRUE(camera->sendEvent(0x9002));
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_EQ(U3V_getMsgEventBuffer(handle, &first, 1000), 0);
    ASSERT_EQ(U3V_getMsgEventBuffer(handle, &second, 1000), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(eventIdOf(packetOf(first)), 0x9001);
    EXPECT_EQ(eventIdOf(packetOf(second)), 0x9002);
    // Both buffers are out: a third packet waits in the camera until one is queued again.
    ASSERT_TRUE(camera->sendEvent(0x9003));
    EXPECT_EQ(U3V_getMsgEventBuffer(handle, &record, 100), -1);
    EXPECT_EQ(record, 0u) << "written only on success";
    ASSERT_EQ(U3V_queueMsgEventBuffer(handle, first), 0);
    EXPECT_EQ(U3V_queueMsgEventBuffer(handle, first), -1) << "not out any more";
    ASSERT_EQ(U3V_getMsgEventBuffer(handle, &record, 1000), 0);
    EXPECT_EQ(record, first) << "the same buffer took the next packet";
    EXPECT_EQ(eventIdOf(packetOf(record)), 0x9003);

    ASSERT_EQ(U3V_getMsgEventStatistics(handle, &statistics), 0);
    EXPECT_EQ(statistics.eventReceived, 3u);
    EXPECT_EQ(statistics.lostPacketEvent, 0u);
    ASSERT_EQ(U3V_resetMsgEventStatistics(handle), 0);
    ASSERT_EQ(U3V_getMsgEventStatistics(handle, &statistics), 0);
    EXPECT_EQ(statistics.eventReceived, 0u);

    EXPECT_EQ(U3V_stopMsgEvent(handle), 0);
    EXPECT_EQ(U3V_getMsgEventStatistics(handle, &statistics), -1) << "the ring is gone";
    EXPECT_EQ(U3V_resetMsgEventStatistics(handle), -1);
    // Still out when the ring was stopped. The address is unknown from then on, so it is refused
    // and not looked at.
    EXPECT_EQ(U3V_queueMsgEventBuffer(handle, second), -1) << "a buffer of the freed ring";
}

// The limits are 200 buffers and 64 KiB each. The cases lie one above these limits or so far above
// that a size in 32 bits would wrap and seem small. The refusal comes before any memory is taken,
// and the largest permitted ring is built at the end.
TEST_F(U3vDriverTest, AMessageRingTooLargeForItsSizesIsRefusedBeforeAnythingIsBuilt)
{
    openWithEventsOn();
    // 38,347,923 entries of 112 bytes would wrap a 32-bit ring size to 280 bytes.
    for (const auto& [count, size] : {std::pair<uint32_t, uint32_t>{38'347'923, 1024},
                                      {201, 1024},
                                      {UINT32_MAX, 1024},
                                      {128, 64 * 1024 + 1},
                                      {128, UINT32_MAX - 100}}) {
        U3VMsgConfig config{count, size};
        EXPECT_EQ(U3V_startMsgEvent(handle, &config), -1) << count << " x " << size;
        EXPECT_EQ(config.bufferCount, count) << "the record stays as it was";
        EXPECT_EQ(config.bufferSize, size);
        U3VMsgStats statistics{};
        EXPECT_EQ(U3V_getMsgEventStatistics(handle, &statistics), -1) << "no ring was built";
    }
    U3VMsgConfig largest{200, 64 * 1024};
    ASSERT_EQ(U3V_startMsgEvent(handle, &largest), 0);
    // 64 KiB asked for and 65 KiB made: the buffers have 1024 bytes beyond the packet.
    EXPECT_EQ(largest.bufferSize, 65 * 1024u);
    ASSERT_TRUE(camera->sendEvent(0x9001));
    uint64_t record = 0;
    ASSERT_EQ(U3V_getMsgEventBuffer(handle, &record, 1000), 0);
    EXPECT_EQ(eventIdOf(packetOf(record)), 0x9001);
    EXPECT_EQ(U3V_stopMsgEvent(handle), 0);
}

// Transfers that failed are not submitted again by themselves, but by the next fetch. That bounds
// the work: with no fetch there is no new try, and a device that keeps failing costs a few
// transfers per fetch.
TEST_F(U3vDriverTest, EventTransfersThatFailOrStallAreTakenBackByTheNextFetchAndNotInALoop)
{
    openWithEventsOn();
    U3VMsgConfig config{2, 1024};
    ASSERT_EQ(U3V_startMsgEvent(handle, &config), 0);
    uint64_t record = 0;

    bus->setFaults(place, Sim::U3vCamera::EventIn, {.failTransfers = true});
    EXPECT_EQ(U3V_getMsgEventBuffer(handle, &record, 100), -1);
    // Each of the two transfers failed once at the start and once more when the fetch took it back.
    EXPECT_GE(bus->failures(), 2u);
    EXPECT_LE(bus->failures(), 4u);
    U3VMsgStats statistics{};
    ASSERT_EQ(U3V_getMsgEventStatistics(handle, &statistics), 0);
    // Each failed transfer is counted as a lost packet, so the ring's counter must agree with the
    // bus.
    EXPECT_EQ(statistics.lostPacketEvent, bus->failures());

    bus->setFaults(place, Sim::U3vCamera::EventIn, {.stallNext = true});
    // The stalled transfer halts the endpoint, and this fetch leaves it so. A halted endpoint
    // delivers nothing until the halt is cleared.
    EXPECT_EQ(U3V_getMsgEventBuffer(handle, &record, 100), -1);
    EXPECT_TRUE(bus->halted(place, Sim::U3vCamera::EventIn));
    // The next fetch clears the halt first, which empties the endpoint as on a real device.
    EXPECT_EQ(U3V_getMsgEventBuffer(handle, &record, 100), -1);
    EXPECT_FALSE(bus->halted(place, Sim::U3vCamera::EventIn));
    // Sent only after the halt is cleared, since the clearing would have dropped it.
    ASSERT_TRUE(camera->sendEvent(0x9001));
    ASSERT_EQ(U3V_getMsgEventBuffer(handle, &record, 1000), 0) << "the transfers are taken back";
    EXPECT_EQ(eventIdOf(packetOf(record)), 0x9001);
    EXPECT_EQ(U3V_queueMsgEventBuffer(handle, record), 0);
    EXPECT_EQ(U3V_stopMsgEvent(handle), 0);
}

// A halt outlives the stream that caused it and even the handle. Without a clear at the start,
// every transfer of the new stream would fail although the camera works.
TEST_F(U3vDriverTest, AStreamEndpointLeftHaltedIsClearedAtTheStart)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    bus->setFaults(place, Sim::U3vCamera::StreamIn, {.stallNext = true});
    // As a stream that ended with the camera's removal leaves it.
    Platform::UsbOpenFailure failure{};
    // A second opening of the same port reads the endpoint once, which sets off the stall behind
    // the client's back.
    const auto other = bus->open(place, failure);
    uint8_t probe[1024];
    other->transfer(Sim::U3vCamera::StreamIn, probe, std::chrono::milliseconds(100));
    ASSERT_TRUE(bus->halted(place, Sim::U3vCamera::StreamIn));
    const U3VStreamConfig config{.bufferCount = 2, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
    ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
    EXPECT_FALSE(bus->halted(place, Sim::U3vCamera::StreamIn));
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

// A million transfers of no bytes add up to a harmless total of 2048 with the final one, so a
// check of the total alone would let them pass. A usual start follows, to show that the refusal
// left nothing behind.
TEST_F(U3vDriverTest, AStreamOfEmptyTransfersIsRefused)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    const U3VStreamConfig empty{
        .bufferCount = 2, .payloadTransferSize = 0, .payloadTransferCount = 1000000, .finalTransfer1Size = 2048};
    EXPECT_EQ(U3V_startStream(handle, &empty, 0), -1);
    const U3VStreamConfig config{.bufferCount = 2, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
    ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

// The camera sends 640 bytes in its final transfer 2 but fills the packet up to 1024, as
// SuperSpeed bulk packets are that large. A transfer of exactly 640 would overflow, so the host
// has to leave room for a whole packet.
TEST_F(U3vDriverTest, ALastTransferPaddedToAWholePacketDoesNotOverflow)
{
    // 64 x 26 Mono8: 1664 bytes, a final transfer 1 of 1024 and a final transfer 2 of 640.
    const auto padding = std::make_shared<Sim::U3vCamera>(*bus, place, Sim::U3vCameraConfig{.height = 26});
    padding->setStreamFaults({.padLastTransfer = true});
    bus->plug(place, padding);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    for (const auto& [offset, value] :
         {std::pair<uint64_t, uint32_t>{0x1C, 0x344000}, {0x20, 0}, {0x24, 1024}, {0x28, 640}, {0x04, 1}})
        writeRegister(exchange, Sim::U3vCamera::Sirm + offset, value);
    const U3VStreamConfig config{
        .bufferCount = 3, .payloadTransferSize = 0x344000, .finalTransfer1Size = 1024, .finalTransfer2Size = 640};
    ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
    writeRegister(exchange, 0x51000100, 1);
    for (int count = 0; count < 3; ++count) {
        U3VBufferRecord* record = nullptr;
        ASSERT_EQ(U3V_getBuffer(handle, &record, 5000), 0);
        // The record may report the padding too, so the size is at least 1664; only the first 1664
        // bytes are pixels and are compared.
        EXPECT_GE(record->payloadSize, 1664u) << "the padded packet arrived whole";
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(record) + record->payloadOffset;
        for (size_t i = 0; i < 1664; ++i)
            ASSERT_EQ(pixels[i], Sim::U3vCamera::pixel(record->blockId, i)) << i;
        ASSERT_EQ(U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record)), 0);
    }
    writeRegister(exchange, 0x51000104, 1);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

/// The built-in driver in place of the family's, with the ring requests that its client makes, and a copy of each ring
/// that a start carries.
class U3vRingTest : public U3vDriverTest {
protected:
    struct Request {
        uint32_t code;
        std::vector<uint8_t> in;
        // The copy shows what the ring held at the start, while the address leads to the live ring
        // that the client keeps.
        const uint8_t* at; ///< where the input lay
    };

    U3vRingTest() { Platform::installDriver(Platform::DriverFamily::usb3Vision, driver); }
    ~U3vRingTest() override
    {
        if (handle)
            U3V_closeDevice(std::exchange(handle, 0));
        Platform::installDriver(Platform::DriverFamily::usb3Vision, nullptr);
    }

    /// In order: starts, releases and stops.
    std::vector<Request> ringRequests()
    {
        // The driver adds to the list on other threads under this mutex, so a copy is taken and
        // looked at in peace.
        const std::lock_guard lock(driver->mutex);
        return requests;
    }

    std::vector<Request> requestsOf(uint32_t code)
    {
        std::vector<Request> found;
        // The loop walks over a copy, so moving out of it leaves the recorded list whole.
        for (Request& each : ringRequests())
            if (each.code == code)
                found.push_back(std::move(each));
        return found;
    }

    std::vector<Request> requests; ///< under the driver's mutex
    // Declared after the list that it fills, so the list is ready first and goes last. The
    // observer gives no answer of its own, which lets the request go on to the built-in driver.
    const std::shared_ptr<RecordingDriver> driver = std::make_shared<RecordingDriver>(
        makeUsb3VisionDriver(bus), [this](uint32_t code, std::span<const uint8_t> in) {
            if (code == U3vDriver::Code::StartStream || code == U3vDriver::Code::ReleaseStreamRing ||
                code == U3vDriver::Code::StopStream)
                requests.push_back({code, {in.begin(), in.end()}, in.data()});
            return std::optional<Platform::RequestResult>();
        });
};

TEST_F(U3vRingTest, AReceiveLengthThatWouldWrapIsRefusedBeforeTheDriverIsAsked)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    // Discards the requests that the open made.
    static_cast<void>(driver->takeCodes());
    uint8_t answer[1036] = {};
    // A receive needs room for a header besides the data. With 8 bytes added, UINT32_MAX - 7
    // becomes 0, and a tiny buffer would be made for a huge answer. 1037 is the first length above
    // the limit.
    for (const uint32_t length : {UINT32_MAX, UINT32_MAX - 7, 1037u}) {
        U3VControlBuffer wrapping{length, 0, answer};
        EXPECT_EQ(U3V_controlRecvData(handle, &wrapping), -1) << length;
        EXPECT_EQ(wrapping.length, length);
    }
    EXPECT_EQ(driver->takeCodes(), std::vector<uint32_t>()) << "no request of a wrapped size";
    // 1036 is the largest length and goes through. The call fails only because the camera has
    // nothing to say, and the recorded request proves that the driver was asked.
    U3VControlBuffer largest{1036, 50, answer};
    EXPECT_EQ(U3V_controlRecvData(handle, &largest), -1) << "nothing to receive";
    EXPECT_EQ(driver->takeCodes(), std::vector<uint32_t>{U3vDriver::Code::ReceiveControl});
}

// The driver speaks for its cameras through one listener, so the client has to sort notices by
// handle. It must also pass over one that is too short to be read whole.
TEST_F(U3vRingTest, TheDriversStreamNoticesReachTheStreamEventCallbackOfTheirCamera)
{
    struct Notices : Collected<std::array<uint64_t, 4>> {
        static void record(uint64_t, const U3VStreamEvent* event, void* user)
        {
            static_cast<Notices*>(user)->add({event->code, event->channel, event->blockId, event->timeStamp});
        }
    } notices;
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    ASSERT_EQ(U3V_setStreamEventCallback(handle, &Notices::record, &notices), 0);
    // Takes the notice by value and hands over its bytes, less the number to be cut from the end.
    // The listener is called as the driver would call it.
    const auto post = [&](U3vDriver::StreamNotification notice, size_t cut = 0) {
        const std::lock_guard lock(driver->mutex);
        driver->listener(Bytes(reinterpret_cast<const uint8_t*>(&notice), sizeof notice - cut));
    };
    using U3vDriver::NotificationKind;
    post({NotificationKind::stream, 3, handle, 1, 0, 77, 7700});
    post({NotificationKind::stream, 4, handle + 1, 1, 0, 78, 7800}); // another camera's
    post({NotificationKind::stream, 4, handle, 1, 0, 79, 7900}, 8);  // cut short
    post({NotificationKind::stream, 5, handle, 1, 0, 80, 8000});
    // In order on one thread: once the last has come, those between were passed over.
    EXPECT_EQ(notices.atLeast(2), (std::vector<std::array<uint64_t, 4>>{{3, 1, 77, 7700}, {5, 1, 80, 8000}}));
    EXPECT_EQ(U3V_setStreamEventCallback(handle, nullptr, nullptr), 0);
}

// The ring is a block of memory shared with the driver, so its layout is a contract: a header of
// 1104 bytes and then one entry of 112 bytes for each buffer. The test reads the block as raw
// bytes and does not use the library's own types, which could be wrong in the same way.
TEST_F(U3vRingTest, TheStreamRingCarriesTheGeometryAndABufferPerEntryWithRoomBeyondThePayload)
{
    struct Case {
        U3VStreamConfig config;
        uint32_t grabStrategy;
        uint32_t entries; ///< four more than the buffers, unless the payload's length varies
    };
    const Case cases[] = {
        {{.bufferCount = 8, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048}, 0, 12},
        {{.bufferCount = 8,
          .payloadTransferSize = 1024,
          .payloadTransferCount = 2,
          .finalTransfer1Size = 1024,
          .finalTransfer2Size = 12,
          .extraSize = 64,
          .grabModel = 1,
          .reserved0 = {7},
          .reserved1 = 0x55},
         2,
         8},
        {{.bufferCount = 3, .payloadTransferSize = 1024, .payloadTransferCount = 2, .grabModel = 2}, 1, 7},
        {{.bufferCount = 3, .payloadTransferSize = 1024, .payloadTransferCount = 2, .grabModel = 3}, 1, 3},
    };
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    for (const Case& each : cases) {
        const U3VStreamConfig& config = each.config;
        SCOPED_TRACE(testing::Message() << "grab model " << int(config.grabModel));
        // Over two cables the start fails, as there is no second one, but the ring was handed over first.
        if (U3V_startStream(handle, &config, each.grabStrategy) == 0) {
            ASSERT_EQ(U3V_stopStream(handle), 0);
        }
        const auto starts = requestsOf(U3vDriver::Code::StartStream);
        ASSERT_FALSE(starts.empty());
        const std::vector<uint8_t>& ring = starts.back().in;
        // For the second case 1024 x 2 + 1024 + 12, or 3084 bytes.
        const uint32_t payload = config.payloadTransferSize * config.payloadTransferCount + config.finalTransfer1Size +
                                 config.finalTransfer2Size;
        // With 12 entries this is 1104 + 1344 = 2448 bytes, with 8 it is 2000.
        ASSERT_EQ(ring.size(), 1104 + 112 * each.entries);
        // Each pair is an offset and the word expected there. The transfer count has 2 added for
        // the final transfers, and the buffer size has 16384 bytes more than the payload, which
        // leaves room for what goes around it.
        const std::pair<size_t, uint32_t> words[] = {
            {8, payload},
            {12, each.entries},
            {16, 0},
            {20, config.payloadTransferSize},
            {24, config.payloadTransferCount + 2},
            {28, config.finalTransfer1Size},
            {32, config.finalTransfer2Size},
            {36, payload + 16384},
            {40, config.extraSize},
            {48, config.reserved1},
            {52, 4},
            {112, static_cast<uint32_t>(ring.size())},
            {116, 2},
            {124, each.grabStrategy},
        };
        for (const auto& [offset, value] : words)
            EXPECT_EQ(u32At(ring, offset), value) << "at " << offset;
        EXPECT_EQ(u64At(ring, 0), handle);
        EXPECT_EQ(ring[44], config.grabModel);
        EXPECT_EQ(ring[45], config.reserved0[0]);
        EXPECT_EQ(u64At(ring, 104), reinterpret_cast<uintptr_t>(starts.back().at)) << "the ring itself is passed";
        std::set<uint64_t> buffers;
        // An entry begins with the address of its buffer. As many different addresses as entries
        // means that no two share memory.
        for (uint32_t index = 0; index < each.entries; ++index) {
            const size_t entry = 1104 + 112 * index;
            buffers.insert(u64At(ring, entry));
            EXPECT_EQ(u32At(ring, entry + 32), payload + 16384);
        }
        EXPECT_EQ(buffers.size(), each.entries);
        EXPECT_FALSE(buffers.contains(0));
    }
    // Both belong to the rings of the first two cases, which did start and then gave way to
    // another geometry. The rings of the last two never started, so the driver holds nothing of
    // them and is not asked to release any.
    EXPECT_EQ(requestsOf(U3vDriver::Code::ReleaseStreamRing).size(), 2u)
        << "a ring that did not start is freed at once";
}

// Two promises meet here. A stream started again with the same numbers keeps its ring and buffers,
// and a frame that someone still holds keeps its memory even when the ring around it is replaced.
TEST_F(U3vRingTest, AStartWithTheSameGeometryUsesTheRingAgainWhileAFrameIsHeldAndAnotherBuildsItAnew)
{
    struct Case {
        const char* what;
        U3VStreamConfig config;
        bool reused;
    };
    const U3VStreamConfig first{.bufferCount = 3, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
    U3VStreamConfig variable = first;
    variable.grabModel = 1;
    U3VStreamConfig fewer = first;
    fewer.bufferCount = 2;
    const Case cases[] = {
        {"the same geometry", first, true},
        {"another buffer count", fewer, false},
        {"another grab model", variable, false},
    };
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    const auto write = [&](uint64_t address, uint32_t value) { writeRegister(exchange, address, value); };
    streamOneTransferFrames(exchange);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_EQ(U3V_startStream(handle, &first, 0), 0);
        write(0x51000100, 1);
        U3VBufferRecord* held = nullptr;
        ASSERT_EQ(U3V_getBuffer(handle, &held, 5000), 0);
        const auto address = reinterpret_cast<uintptr_t>(held);
        // The keeper shares ownership of the buffer. It stands for a user of the frame, and lives
        // to the end of the case.
        const std::shared_ptr<void> keeper = u3vBufferKeeper(handle, address);
        ASSERT_NE(keeper, nullptr);
        const uint64_t block = held->blockId;
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(held) + held->payloadOffset;
        write(0x51000104, 1);
        ASSERT_EQ(U3V_stopStream(handle), 0);
        // Counted after the stop and before the second start, so the difference below belongs to
        // that start alone.
        const size_t releases = requestsOf(U3vDriver::Code::ReleaseStreamRing).size();

        ASSERT_EQ(U3V_startStream(handle, &each.config, 0), 0);
        const auto made = ringRequests();
        const std::vector<uint8_t>& ring = made.back().in;
        bool holdsIt = false;
        // Looks through the entries of the new ring for the address of the held buffer.
        for (size_t entry = 1104; entry < ring.size(); entry += 112)
            holdsIt = holdsIt || u64At(ring, entry) == address;
        EXPECT_EQ(holdsIt, each.reused) << "the held buffer is one of the ring's";
        EXPECT_EQ(requestsOf(U3vDriver::Code::ReleaseStreamRing).size(), releases + (each.reused ? 0 : 1));
        if (!each.reused) {
            EXPECT_EQ(made[made.size() - 2].code, U3vDriver::Code::ReleaseStreamRing) << "before the start";
        }
        write(0x51000100, 1);
        // The other buffers take the new frames; the held one is not written.
        for (int frame = 0; frame < 8; ++frame) {
            U3VBufferRecord* record = nullptr;
            ASSERT_EQ(U3V_getBuffer(handle, &record, 5000), 0);
            EXPECT_NE(record, held);
            ASSERT_EQ(U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record)), 0);
        }
        EXPECT_EQ(held->blockId, block);
        // The first byte, one further on and the last of the 2048.
        for (const size_t at : {size_t{0}, size_t{5}, size_t{2047}})
            EXPECT_EQ(pixels[at], Sim::U3vCamera::pixel(block, at)) << "whoever holds the frame keeps its memory";
        // A buffer of the same ring goes back to it; one of a ring built anew is unknown there.
        EXPECT_EQ(U3V_queueBuffer(handle, address), each.reused ? 0 : -1);
        EXPECT_EQ(U3V_queueBuffer(handle, address), -1) << "queued twice";
        write(0x51000104, 1);
        ASSERT_EQ(U3V_stopStream(handle), 0);
    }
}

TEST_F(U3vRingTest, TheStatisticsAreTheRingsCountersAndTheResetZeroesThem)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    U3VStreamStats statistics{};
    // A value that must not survive: a failed call still clears the record.
    statistics.imageReceived = 9;
    uint32_t lost = 0;
    EXPECT_EQ(U3V_getStreamStatistics(handle, &statistics), -1) << "no ring yet";
    EXPECT_EQ(statistics.imageReceived, 0u) << "zero-filled";
    EXPECT_EQ(U3V_getLostFrameCount(handle, &lost), -1);
    EXPECT_EQ(U3V_resetStreamStatistics(handle), -1);

    const U3VStreamConfig config{.bufferCount = 2, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
    ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
    ASSERT_EQ(U3V_stopStream(handle), 0);
    // Stopped, the driver writes nothing more: the counters are as the test writes them, as the driver would.
    auto* const ring = const_cast<uint8_t*>(requestsOf(U3vDriver::Code::StartStream).back().at);
    const uint32_t counters[] = {1, 2, 3, 4, 5};
    const uint64_t rates[] = {2500, 100'000'000}; // 25 frames and 1 MB a second
    // Five counters of 4 bytes fill 308 to 328 and two rates of 8 bytes fill 328 to 344. The 8
    // bytes on each side are marked with 0xEE, so that a reset that went too far would be seen.
    std::memcpy(ring + 308, counters, sizeof counters);
    std::memcpy(ring + 328, rates, sizeof rates);
    std::memset(ring + 300, 0xEE, 8);
    std::memset(ring + 344, 0xEE, 8);

    ASSERT_EQ(U3V_getStreamStatistics(handle, &statistics), 0);
    EXPECT_EQ(statistics.errorImage, 1u);
    EXPECT_EQ(statistics.lostPacketImage, 2u);
    EXPECT_EQ(statistics.overrideImage, 3u);
    EXPECT_EQ(statistics.missingBlock, 4u);
    EXPECT_EQ(statistics.imageReceived, 5u);
    const double fps = statistics.fps;
    const double bandwidth = statistics.bandwidth;
    EXPECT_DOUBLE_EQ(fps, 25.0);
    // The ring holds hundredths: 2500 is 25 frames a second, and 100,000,000 is 1,000,000 bytes or
    // 8 megabits.
    EXPECT_DOUBLE_EQ(bandwidth, 8.0);
    ASSERT_EQ(U3V_getLostFrameCount(handle, &lost), 0);
    // Failed images, lost packets and missing blocks make 7. Overridden images are left out,
    // though they have a counter.
    EXPECT_EQ(lost, 1u + 2u + 4u);

    ASSERT_EQ(U3V_resetStreamStatistics(handle), 0);
    EXPECT_EQ(std::vector<uint8_t>(ring + 308, ring + 344), std::vector<uint8_t>(36, 0));
    EXPECT_EQ(std::vector<uint8_t>(ring + 300, ring + 308), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(ring + 344, ring + 352), std::vector<uint8_t>(8, 0xEE));
    ASSERT_EQ(U3V_getStreamStatistics(handle, &statistics), 0);
    EXPECT_EQ(statistics.imageReceived, 0u);
}

// The close forgets its loans, so the address can no longer be looked up, but it does not free
// memory that a keeper still shares. Reading a pixel afterwards would show freed memory under an
// address sanitizer.
TEST_F(U3vDriverTest, AFrameHeldAtTheCloseKeepsItsMemoryAndTheClientForgetsIt)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    streamIntoTwoBuffers(exchange);
    U3VBufferRecord* record = nullptr;
    ASSERT_EQ(U3V_getBuffer(handle, &record, 5000), 0);
    const auto address = reinterpret_cast<uintptr_t>(record);
    const std::shared_ptr<void> keeper = u3vBufferKeeper(handle, address);
    ASSERT_NE(keeper, nullptr);
    const uint64_t block = record->blockId;
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(record) + record->payloadOffset;
    writeRegister(exchange, 0x51000104, 1);

    const uint64_t closed = std::exchange(handle, 0);
    ASSERT_EQ(U3V_closeDevice(closed), 0);
    EXPECT_EQ(u3vBufferKeeper(closed, address), nullptr) << "nothing of the closed handle stays out";
    EXPECT_EQ(pixels[7], Sim::U3vCamera::pixel(block, 7)) << "the frame's own loan keeps its memory";
}

/// The moment that a close returns, as a fetch or a callback that the close has to wait for sees it.
class CloseWatch {
public:
    /// The fetch, or the callback, is under way.
    void begin()
    {
        const std::lock_guard lock(m_mutex);
        m_underWay = true;
        m_changed.notify_all();
    }
    bool waitForBegin()
    {
        std::unique_lock lock(m_mutex);
        // The limit of 20 s turns a fetch that never began into a failed check instead of a test
        // that hangs.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_underWay; });
    }
    /// Holds the caller until the close has returned, or for a second; then notes whether it had returned.
    void holdAcrossClose()
    {
        std::unique_lock lock(m_mutex);
        // A close that waits as it should cannot return while this thread is held, so the second
        // runs out and the flag stays false. A close that returned early ends the wait at once and
        // sets it.
        m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_closeReturned; });
        m_endedAfterClose = m_closeReturned;
    }
    void closeReturned()
    {
        const std::lock_guard lock(m_mutex);
        m_closeReturned = true;
        m_changed.notify_all();
    }
    bool endedAfterClose()
    {
        const std::lock_guard lock(m_mutex);
        return m_endedAfterClose;
    }

    static void holdCallback(uint64_t, const U3VStreamEvent*, void* user)
    {
        auto& self = *static_cast<CloseWatch*>(user);
        self.begin();
        self.holdAcrossClose();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_underWay = false;
    bool m_closeReturned = false;
    bool m_endedAfterClose = false;
};

/// The built-in driver, whose get-buffer requests tell a watch when they are under way, or hold a frame that they got
/// until the close has returned.
class HeldFetchDriver final : public Platform::Driver {
public:
    // Tells before the request starts, or after it has brought a frame. The first catches a fetch
    // that is still waiting, the second one that is already done inside the driver but not yet
    // with the client.
    enum class Mode { pass, tellOnEntry, holdFrames };

    explicit HeldFetchDriver(std::shared_ptr<Platform::Driver> wrapped) : m_inner(std::move(wrapped)) {}

    std::vector<std::string> list() override { return m_inner->list(); }
    std::unique_ptr<Platform::Device> open(const std::string& name) override
    {
        std::unique_ptr<Platform::Device> device = m_inner->open(name);
        return device ? std::make_unique<Held>(*this, std::move(device)) : nullptr;
    }
    void listen(Listener heard) override { m_inner->listen(std::move(heard)); }
    std::optional<std::string> version() override { return m_inner->version(); }

    // Atomic because the test sets them while requests run on other threads.
    std::atomic<Mode> mode = Mode::pass;
    std::atomic<CloseWatch*> watch = nullptr;
    /// How the last get-buffer request ended.
    std::atomic<Platform::RequestResult> lastFetch = Platform::RequestResult::done;

private:
    // Wraps one opened device and looks up the mode and the watch in its owner at each request, so
    // the owner must outlive it. Requests other than get-buffer pass straight through.
    struct Held final : Platform::Device {
        Held(HeldFetchDriver& owner, std::unique_ptr<Platform::Device> inner) : driver(owner), device(std::move(inner))
        {}
        Platform::RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                        std::chrono::milliseconds timeout) override
        {
            // Read once, so that the whole request uses the same watch even if the test takes it
            // away meanwhile.
            CloseWatch* const watch = driver.watch;
            if (code != U3vDriver::Code::GetStreamBuffer || !watch)
                return device->request(code, in, out, timeout);
            if (driver.mode == Mode::tellOnEntry)
                watch->begin();
            const Platform::RequestResult result = device->request(code, in, out, timeout);
            driver.lastFetch = result;
            if (driver.mode == Mode::holdFrames && result == Platform::RequestResult::done) {
                watch->begin();
                watch->holdAcrossClose();
            }
            return result;
        }
        // Passed on, so that the memory that the inner device lends keeps its owner through the
        // wrapper.
        std::shared_ptr<const void> lentMemory() override { return device->lentMemory(); }

        HeldFetchDriver& driver;
        const std::unique_ptr<Platform::Device> device;
    };

    const std::shared_ptr<Platform::Driver> m_inner;
};

// The handle is closed here, while the wrapping driver is still a member; the base destructor then
// finds 0 and closes nothing.
class U3vCloseTest : public U3vDriverTest {
protected:
    U3vCloseTest() { Platform::installDriver(Platform::DriverFamily::usb3Vision, driver); }
    ~U3vCloseTest() override
    {
        if (handle)
            U3V_closeDevice(std::exchange(handle, 0));
        Platform::installDriver(Platform::DriverFamily::usb3Vision, nullptr);
    }

    const std::shared_ptr<HeldFetchDriver> driver = std::make_shared<HeldFetchDriver>(makeUsb3VisionDriver(bus));
};

// A close must both hurry and wait: it ends a fetch that would sleep for seconds, yet it returns
// only when no fetch or callback is running. Three cases place the close at different moments of a
// fetch, and in none may a buffer be handed out.
TEST_F(U3vCloseTest, TheCloseEndsAFetchUnderWayAndReturnsOnlyOnceItAndItsCallbackHaveEnded)
{
    struct Case {
        const char* what;
        HeldFetchDriver::Mode mode;
        bool frames;
        bool shortFrame; ///< whose stream event the callback is told, and holds across the close
    };
    const Case cases[] = {
        // Without the stop, the close waits for the fetch's time-out.
        {"a fetch that waits for a frame", HeldFetchDriver::Mode::tellOnEntry, false, false},
        // Without the wait, the close returns while the fetch still holds a buffer that it may hand out.
        {"a fetch whose frame came as the close began", HeldFetchDriver::Mode::holdFrames, true, false},
        {"a fetch whose stream event is being told", HeldFetchDriver::Mode::pass, true, true},
    };
    bus->plug(place, camera);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        CloseWatch watch;
        // Set before the open, so that the first get-buffer request is already seen.
        driver->watch = &watch;
        driver->mode = each.mode;
        ASSERT_NE(open(), 0u);
        ASSERT_EQ(U3V_setStreamEventCallback(handle, &CloseWatch::holdCallback, &watch), 0);
        {
            CDriverControlLink link(handle);
            CControlExchange exchange(link);
            streamOneTransferFrames(exchange);
            const U3VStreamConfig config{.bufferCount = 2, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
            ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
            if (each.frames)
                writeRegister(exchange, 0x51000100, 1);
        }
        if (each.shortFrame)
            camera->setStreamFaults({.shortFrame = true});

        // The threads need the number after the fixture's handle has been set to 0.
        const uint64_t closed = handle;
        U3VBufferRecord* record = nullptr;
        int fetchResult = 0;
        std::thread fetch([&] {
            // Whole frames go back, until the short one's fetch tells of it and fails.
            do {
                if (record)
                    U3V_queueBuffer(closed, reinterpret_cast<uintptr_t>(std::exchange(record, nullptr)));
                fetchResult = U3V_getBuffer(closed, &record, 5000);
            } while (each.shortFrame && fetchResult == 0);
        });
        EXPECT_TRUE(watch.waitForBegin());
        // Begins only when the fetch has reported itself, which puts it in the middle of that
        // fetch or of its callback.
        const int closing = U3V_closeDevice(std::exchange(handle, 0));
        watch.closeReturned();
        // The joined thread makes the two results safe to read; the watch may be taken from the
        // driver only then.
        fetch.join();
        driver->watch = nullptr;

        EXPECT_EQ(closing, 0);
        EXPECT_EQ(fetchResult, -1);
        EXPECT_EQ(record, nullptr);
        if (record) {
            EXPECT_EQ(u3vBufferKeeper(closed, reinterpret_cast<uintptr_t>(record)), nullptr)
                << "a buffer handed out after the close stays out for ever";
        }
        if (each.mode == HeldFetchDriver::Mode::tellOnEntry)
            EXPECT_EQ(driver->lastFetch, Platform::RequestResult::failed) << "ended by the stop, not by its time-out";
        else
            EXPECT_FALSE(watch.endedAfterClose()) << "the close returned while the fetch or its callback went on";
    }
}

// A close waits for running fetches and callbacks, but here the callback runs inside the fetch and
// calls the close itself. Waiting for its own thread would never end, so the close has to leave
// that one out.
TEST_F(U3vDriverTest, AStreamEventCallbackMayCloseTheCameraWhoseFetchTellsIt)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    {
        CDriverControlLink link(handle);
        CControlExchange exchange(link);
        streamIntoTwoBuffers(exchange);
    }
    struct Closing {
        uint64_t handle;
        std::atomic<int> calls = 0;
        // 1 is neither success nor failure of a close, so it shows a callback that never got that
        // far.
        std::atomic<int> closed = 1;
        static void close(uint64_t, const U3VStreamEvent*, void* user)
        {
            auto& self = *static_cast<Closing*>(user);
            // Only the first event closes; a later one would try a handle that is no longer valid.
            if (self.calls++ == 0)
                self.closed = U3V_closeDevice(self.handle);
        }
    } closing{std::exchange(handle, 0)};
    ASSERT_EQ(U3V_setStreamEventCallback(closing.handle, &Closing::close, &closing), 0);
    camera->setStreamFaults({.shortFrame = true});
    std::promise<void> fetched;
    std::thread fetch([&] {
        // Whole frames go back, until the short one's fetch calls the callback.
        for (int count = 0; count < 100 && closing.calls == 0; ++count) {
            U3VBufferRecord* record = nullptr;
            if (U3V_getBuffer(closing.handle, &record, 5000) == 0)
                U3V_queueBuffer(closing.handle, reinterpret_cast<uintptr_t>(record));
        }
        fetched.set_value();
    });
    // Waits on the promise and not on the thread, since a join has no time limit.
    if (fetched.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A thread that waits for itself cannot be joined.
        ADD_FAILURE() << "the close waits for the fetch that called it";
        // _Exit runs no destructors, which would block on the stuck thread, and flushes no
        // streams, so the failure message is written out first.
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }
    fetch.join();
    EXPECT_EQ(closing.calls, 1);
    EXPECT_EQ(closing.closed, 0);
    U3VBufferRecord* record = nullptr;
    EXPECT_EQ(U3V_getBuffer(closing.handle, &record, 0), -1) << "closed";
}

// Clearing throws away frames that are complete but not yet fetched and lets the stream go on. The
// frame that the caller holds is not touched.
TEST_F(U3vDriverTest, ClearingDropsTheFramesNotFetchedAndTheirBuffersTakeNewOnes)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    const auto write = [&](uint64_t address, uint32_t value) { writeRegister(exchange, address, value); };
    streamOneTransferFrames(exchange);
    const U3VStreamConfig config{.bufferCount = 3, .payloadTransferSize = 0x344000, .finalTransfer1Size = 2048};
    EXPECT_EQ(U3V_clearFrameBuffer(handle), -1) << "no stream yet";
    ASSERT_EQ(U3V_startStream(handle, &config, 0), 0);
    write(0x51000100, 1);
    U3VBufferRecord* first = nullptr;
    ASSERT_EQ(U3V_getBuffer(handle, &first, 5000), 0);
    const uint64_t firstBlock = first->blockId;
    // The other two buffers fill and wait.
    ASSERT_TRUE(eventually([&] {
        // Three received: the one that was fetched and two that wait in the ring.
        U3VStreamStats statistics{};
        return U3V_getStreamStatistics(handle, &statistics) == 0 && statistics.imageReceived >= 3;
    }));
    ASSERT_EQ(U3V_clearFrameBuffer(handle), 0);
    U3VBufferRecord* next = nullptr;
    ASSERT_EQ(U3V_getBuffer(handle, &next, 5000), 0);
    // If the first was block 0, blocks 1 and 2 are dropped, and the next one handed out is 3 or
    // later.
    EXPECT_GT(next->blockId, firstBlock + 2) << "the two frames that waited are gone";
    write(0x51000104, 1);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

TEST_F(U3vDriverTest, WaitingForAFrameWhileTheCallerHoldsEveryBufferTakesNoProcessor)
{
    bus->plug(place, camera);
    ASSERT_NE(open(), 0u);
    CDriverControlLink link(handle);
    CControlExchange exchange(link);
    streamIntoTwoBuffers(exchange);
    // A ring asked for with two buffers has six. With every one out, no transfer can be under way,
    // and the fetch has nothing to wait on but time or a returned buffer.
    U3VBufferRecord* held[2 + 4] = {};
    for (auto*& record : held)
        ASSERT_EQ(U3V_getBuffer(handle, &record, 5000), 0);

    const auto threadTime = [] {
        timespec time{};
        // The processor time of this thread alone, so that the simulated camera's threads do not
        // count.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    const auto before = threadTime();
    U3VBufferRecord* none = nullptr;
    EXPECT_EQ(U3V_getBuffer(handle, &none, 300), -1);
    // A waiting thread that spun would take about all of the 300 ms.
    EXPECT_LT(threadTime() - before, std::chrono::milliseconds(100));
    for (auto* record : held)
        EXPECT_EQ(U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record)), 0);
    writeRegister(exchange, 0x51000104, 1);
    EXPECT_EQ(U3V_stopStream(handle), 0);
}

// Exclusive use rests on the claim of the control interface. Another opening of the device is no
// obstacle in itself: only while it holds the claim does the client's open fail.
TEST_F(U3vDriverTest, ACameraThatAnotherProgramHoldsDoesNotOpenTwice)
{
    bus->plug(place, camera);
    Platform::UsbOpenFailure failure{};
    const auto other = bus->open(place, failure);
    ASSERT_TRUE(other->claimInterface(0));
    EXPECT_EQ(open(), 0u) << "its control interface is taken";
    other->releaseInterface(0);
    EXPECT_NE(open(), 0u);
    // The first handle remains the fixture's, which closes it; the second attempt must not disturb
    // it.
    const U3VOpenParam param{{0, 0}, instanceId};
    EXPECT_EQ(U3V_openDevice(&param), 0u) << "nor by this process twice";
}
