#include "transport/usb3/driver/Usb3VisionDriver.h"

#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/common/driver/FamilyDriver.h"
#include "transport/usb3/UsbDescriptors.h"
#include "transport/usb3/driver/DriverProtocol.h"
#include "transport/usb3/driver/MessageEngine.h"
#include "transport/usb3/driver/StreamEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace Korva::KRGenTL {
namespace {

using namespace Platform;
using namespace U3vDriver;
using UsbDescriptors::Usb3VisionInterface;

/// The guide that tells how to let a user open a camera.
constexpr char permissionGuide[] = "docs/usb3-vision.md";

/// The port path of the hub that the device hangs from.
std::string hubOf(const std::string& portPath)
{
    const auto dot = portPath.rfind('.');
    return portPath.substr(0, dot == std::string::npos ? portPath.find('-') : dot);
}

/// The other half of a camera of two cables: a device on the same hub with the same serial number, which streams.
std::optional<UsbDeviceRecord> auxiliaryOf(UsbHost& host, const std::string& portPath, const std::string& serial)
{
    for (UsbDeviceRecord& record : host.list()) {
        const std::string place = usbPortPath(record);
        if (place != portPath && record.serialNumber == serial && hubOf(place) == hubOf(portPath) &&
            UsbDescriptors::findInterface(record.configuration, Usb3VisionInterface::stream))
            return std::move(record);
    }
    return std::nullopt;
}

class Usb3VisionDriver;

/// An open camera. Requests on it may come from any thread; control requests are serialised by their caller.
class DriverDevice final : public Device {
public:
    DriverDevice(std::shared_ptr<Usb3VisionDriver> driver, std::unique_ptr<UsbDevice> usb,
                 UsbDescriptors::Endpoints control, std::optional<UsbDescriptors::Endpoints> stream,
                 std::optional<UsbDescriptors::Endpoints> events, std::string portPath, uint8_t address,
                 std::string instanceId);
    ~DriverDevice() override;

    RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                          std::chrono::milliseconds timeout) override;
    /// The transfers fill the client's own buffers.
    std::shared_ptr<const void> lentMemory() override { return nullptr; }

    const std::string& portPath() const { return m_portPath; }
    const std::string& instanceId() const { return m_instanceId; }
    /// Whether the plug at `portPath` with the bus address `address` is the one that the camera was opened on, or the
    /// one where its second cable was last found. A later plug at the same place has another address, until the bus
    /// has given out all of its addresses since.
    bool isOpenOn(const std::string& portPath, uint8_t address) const
    {
        const std::lock_guard lock(m_mutex);
        return (portPath == m_portPath && address == m_address) ||
               (portPath == m_auxiliaryPortPath && address == m_auxiliaryAddress);
    }
    /// How many cameras the driver had opened before this one.
    uint64_t opening() const { return m_opening; }
    /// The serial number that names the camera, which both halves of a camera of two cables carry.
    std::string serialNumber() const { return m_instanceId.substr(m_instanceId.rfind('\\') + 1); }
    /// Where the camera's second cable was last seen; empty before.
    std::string auxiliaryPortPath() const
    {
        const std::lock_guard lock(m_mutex);
        return m_auxiliaryPortPath;
    }
    void setAuxiliaryPortPath(const std::string& portPath, std::optional<uint8_t> address = std::nullopt)
    {
        const std::lock_guard lock(m_mutex);
        m_auxiliaryPortPath = portPath;
        m_auxiliaryAddress = address;
    }
    /// The grab model while the stream runs over two cables, else 0.
    uint32_t twoCableGrabModel() const { return m_twoCableGrabModel; }
    uint64_t handle() const
    {
        const std::lock_guard lock(m_mutex);
        return m_handle;
    }

private:
    RequestResult sendControl(Bytes in);
    RequestResult receiveControl(Bytes in, MutableBytes out);
    RequestResult stream(uint32_t code, Bytes in, MutableBytes out, std::chrono::milliseconds timeout);
    RequestResult messages(uint32_t code, Bytes in, MutableBytes out, std::chrono::milliseconds timeout);
    RequestResult startStream(Bytes in);
    bool openAuxiliary();
    bool claimOnce(bool& claimed, const UsbDescriptors::Endpoints& interface, const char* what);

    const std::shared_ptr<Usb3VisionDriver> m_driver;
    const std::unique_ptr<UsbDevice> m_usb;
    const UsbDescriptors::Endpoints m_control;
    const std::optional<UsbDescriptors::Endpoints> m_streamInterface;
    // The second cable of a camera of two cables, opened for a stream over both; before the stream, which uses it.
    std::unique_ptr<UsbDevice> m_auxiliary;
    UsbDescriptors::Endpoints m_auxiliaryStream{};
    std::unique_ptr<CFrameStream> m_stream; ///< made at the first start
    bool m_streamClaimed = false;
    std::atomic<uint32_t> m_twoCableGrabModel = 0;
    const std::optional<UsbDescriptors::Endpoints> m_eventInterface;
    std::unique_ptr<CMessageEngine> m_messages; ///< made at the first start
    bool m_eventsClaimed = false;
    std::mutex m_streamMutex; ///< guards the four above
    const std::string m_portPath;
    const uint8_t m_address;
    const std::string m_instanceId;
    uint64_t m_opening = 0; ///< written by the driver under its lock, and read only there
    mutable std::mutex m_mutex;
    uint64_t m_handle = 0;
    std::string m_auxiliaryPortPath;
    std::optional<uint8_t> m_auxiliaryAddress; ///< of the second cable's plug where it was last found
};

class Usb3VisionDriver final : public Driver, public std::enable_shared_from_this<Usb3VisionDriver> {
public:
    explicit Usb3VisionDriver(std::shared_ptr<UsbHost> host) : m_fixedHost(std::move(host)) {}

    std::vector<std::string> list() override
    {
        std::vector<std::string> names;
        for (const UsbDeviceRecord& record : host()->list())
            if (const auto id = usb3VisionInstanceId(record))
                names.push_back(*id);
        return names;
    }

    std::unique_ptr<Device> open(const std::string& name) override;

    void listen(Listener listener) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_listener = std::move(listener);
        }
        watchHost();
    }

    /// Follows the host that is installed now, which tests replace.
    void watchHost()
    {
        const std::shared_ptr<UsbHost> usb = host();
        std::unique_lock lock(m_mutex);
        if (!m_listener || m_watched.lock() == usb)
            return;
        m_watched = usb;
        lock.unlock();
        const std::weak_ptr<Usb3VisionDriver> self = weak_from_this();
        usb->watch([self](const std::string& portPath, bool arrived) {
            if (const auto driver = self.lock())
                driver->plugged(portPath, arrived);
        });
    }

    std::optional<std::string> version() override { return host()->version(); }

    /// Takes the camera in, and tells it how many were opened before it.
    void add(DriverDevice* device, uint64_t& opening)
    {
        const std::lock_guard lock(m_mutex);
        opening = m_openings++;
        m_open.push_back(device);
    }

    void remove(DriverDevice* device)
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_open, device);
    }

    std::shared_ptr<UsbHost> host() const { return m_fixedHost ? m_fixedHost : usbHost(); }

private:
    /// On the host's thread: tells of the open cameras that left, and of those whose camera came back; and of those
    /// whose second cable did, as the slave. A notice that comes late may tell of a plug that came before the one a
    /// camera was opened on: while that very plug is still there, the camera has neither left nor come back.
    void plugged(const std::string& portPath, bool arrived)
    {
        uint64_t openedBefore = 0;
        {
            const std::lock_guard lock(m_mutex);
            // A pull is news only to a camera at that place; an arrival may be any camera's, come back elsewhere.
            if (!arrived && std::ranges::none_of(m_open, [&](const DriverDevice* device) {
                    return device->portPath() == portPath || device->auxiliaryPortPath() == portPath;
                }))
                return;
            openedBefore = m_openings;
        }
        std::optional<UsbDeviceRecord> present;
        for (UsbDeviceRecord& record : host()->list())
            if (usbPortPath(record) == portPath)
                present = std::move(record);
        const std::optional<UsbDeviceRecord> arrivedRecord = arrived ? present : std::nullopt;
        const std::optional<std::string> arrivedId =
            arrivedRecord ? usb3VisionInstanceId(*arrivedRecord) : std::nullopt;
        const std::lock_guard lock(m_mutex);
        for (DriverDevice* device : m_open) {
            // Opened after the look at the host, or on the very plug that is still there: the notice is older.
            if (device->opening() >= openedBefore || (present && device->isOpenOn(portPath, present->address)))
                continue;
            const bool itself = arrived ? arrivedId == device->instanceId() : device->portPath() == portPath;
            const bool secondCable = !itself && (arrived ? isSecondCableOf(*device, arrivedRecord, portPath)
                                                         : device->auxiliaryPortPath() == portPath);
            if ((!itself && !secondCable) || !m_listener)
                continue;
            if (secondCable && arrived)
                device->setAuxiliaryPortPath(portPath);
            const uint32_t grabModel = secondCable ? device->twoCableGrabModel() : 0;
            const StatusNotification notice{NotificationKind::deviceStatus, arrived ? 1u : 0u, device->handle(),
                                            secondCable ? 1u : 0u,          grabModel,         grabModel ? 1u : 0u};
            m_listener(Bytes(reinterpret_cast<const uint8_t*>(&notice), sizeof notice));
        }
    }

    static bool isSecondCableOf(const DriverDevice& device, const std::optional<UsbDeviceRecord>& record,
                                const std::string& portPath)
    {
        return record && record->serialNumber == device.serialNumber() && hubOf(portPath) == hubOf(device.portPath()) &&
               UsbDescriptors::findInterface(record->configuration, Usb3VisionInterface::stream);
    }

    const std::shared_ptr<UsbHost> m_fixedHost;
    /// Taken before a camera's own lock, never after; held while the listener runs, which must not call the driver.
    std::mutex m_mutex;
    Listener m_listener;
    std::weak_ptr<UsbHost> m_watched;
    std::vector<DriverDevice*> m_open;
    uint64_t m_openings = 0; ///< cameras opened so far
};

DriverDevice::DriverDevice(std::shared_ptr<Usb3VisionDriver> driver, std::unique_ptr<UsbDevice> usb,
                           UsbDescriptors::Endpoints control, std::optional<UsbDescriptors::Endpoints> stream,
                           std::optional<UsbDescriptors::Endpoints> events, std::string portPath, uint8_t address,
                           std::string instanceId)
    : m_driver(std::move(driver)), m_usb(std::move(usb)), m_control(control), m_streamInterface(stream),
      m_eventInterface(events), m_portPath(std::move(portPath)), m_address(address), m_instanceId(std::move(instanceId))
{
    m_driver->add(this, m_opening);
}

DriverDevice::~DriverDevice()
{
    m_driver->remove(this);
    m_stream.reset();
    m_auxiliary.reset();
    m_messages.reset();
}

/// Opens the second cable anew for each stream over both, as it may have been pulled out and plugged back since.
bool DriverDevice::openAuxiliary()
{
    m_auxiliary.reset();
    const std::shared_ptr<UsbHost> usb = m_driver->host();
    const auto record = auxiliaryOf(*usb, m_portPath, serialNumber());
    const auto stream =
        record ? UsbDescriptors::findInterface(record->configuration, Usb3VisionInterface::stream) : std::nullopt;
    if (!stream || !stream->in) {
        QX_LOG_ERROR("the second cable of USB device(%s) is not there", m_instanceId.c_str());
        return false;
    }
    const std::string place = usbPortPath(*record);
    setAuxiliaryPortPath(place, record->address);
    UsbOpenFailure failure = UsbOpenFailure::none;
    std::unique_ptr<UsbDevice> device = usb->open(place, failure);
    if (!device || !device->claimInterface(stream->interfaceNumber)) {
        QX_LOG_ERROR("open the second cable of USB device(%s) at %s fail(%d)", m_instanceId.c_str(), place.c_str(),
                     static_cast<int>(failure));
        return false;
    }
    m_auxiliary = std::move(device);
    m_auxiliaryStream = *stream;
    return true;
}

/// The record that a request carries; false when it is short.
template <class Record>
bool readRecord(Bytes in, Record& record)
{
    if (in.size() < sizeof record)
        return false;
    std::memcpy(&record, in.data(), sizeof record);
    return true;
}

/// Claims the interface at its first use; false, with a log line, while another program holds it.
bool DriverDevice::claimOnce(bool& claimed, const UsbDescriptors::Endpoints& interface, const char* what)
{
    if (!claimed && !(claimed = m_usb->claimInterface(interface.interfaceNumber)))
        QX_LOG_ERROR("claim %s interface of USB device(%s) fail", what, m_instanceId.c_str());
    return claimed;
}

/// The geometry and the buffers of the stream ring that StartStream carries, which must be whole and hold buffers large
/// enough for its frames.
std::optional<StreamStart> readStreamRing(Bytes in)
{
    if (in.size() < StreamRing::Entries)
        return std::nullopt;
    // Every offset read lies in the header, or in an entry once the size is known to hold them all.
    const auto at = [&](uint64_t offset) { return ByteReader(in.subspan(offset)).le32(); };
    const auto at64 = [&](uint64_t offset) { return ByteReader(in.subspan(offset)).le64(); };
    const uint32_t count = at(StreamRing::Count);
    const uint64_t self = at64(StreamRing::SelfAddress);
    // The client passes the ring itself, whose counters the driver writes.
    if (self != reinterpret_cast<uintptr_t>(in.data()) || at(StreamRing::TotalSize) != in.size() ||
        StreamRing::ringSize(count) != in.size() || at(StreamRing::TransferCountPlus2) < 2)
        return std::nullopt;
    StreamStart setup;
    setup.ring = const_cast<uint8_t*>(in.data());
    setup.transferSize = at(StreamRing::TransferSize);
    setup.transferCount = at(StreamRing::TransferCountPlus2) - 2;
    setup.finalTransfer1 = at(StreamRing::FinalTransfer1);
    setup.finalTransfer2 = at(StreamRing::FinalTransfer2);
    setup.grabModel = in[StreamRing::GrabModel];
    // Transfers of no bytes would fill no frame, however many the ring asks for.
    if (setup.transferSize == 0 && setup.transferCount != 0)
        return std::nullopt;
    const uint64_t payload =
        uint64_t{setup.transferSize} * setup.transferCount + setup.finalTransfer1 + setup.finalTransfer2;
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t entry = StreamRing::Entries + StreamRing::EntrySize * index;
        const uint64_t address = at64(entry + StreamRing::EntryBuffer);
        if (address == 0 || at(entry + StreamRing::EntryBufferSize) < Layout::bufferSize(payload))
            return std::nullopt;
        setup.buffers.push_back(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)));
    }
    return setup;
}

RequestResult DriverDevice::startStream(Bytes in)
{
    const std::optional<StreamStart> ring = readStreamRing(in);
    if (!ring || !m_streamInterface || !m_streamInterface->in)
        return RequestResult::refused;
    const StreamStart& setup = *ring;
    if (!claimOnce(m_streamClaimed, *m_streamInterface, "stream"))
        return RequestResult::failed;
    if (!m_stream)
        m_stream = std::make_unique<CFrameStream>(*m_usb, m_streamInterface->in);
    if (m_stream->running())
        return RequestResult::refused;
    RequestResult started = RequestResult::failed;
    if (!overTwoCables(setup.grabModel))
        started = m_stream->start(setup);
    else if (openAuxiliary())
        started = m_stream->start(setup, m_auxiliary.get(), m_auxiliaryStream.in);
    if (started != RequestResult::done) {
        // Its client frees a ring that did not start.
        static_cast<void>(m_stream->release());
        return started;
    }
    if (overTwoCables(setup.grabModel))
        m_twoCableGrabModel = setup.grabModel;
    return started;
}

RequestResult DriverDevice::messages(uint32_t code, Bytes in, MutableBytes out, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_streamMutex);
    if (code == Code::StartMessageEvents) {
        MessageStart setup{};
        if (!readRecord(in, setup) || !m_eventInterface || !m_eventInterface->in)
            return RequestResult::refused;
        if (!claimOnce(m_eventsClaimed, *m_eventInterface, "event"))
            return RequestResult::failed;
        if (!m_messages)
            m_messages = std::make_unique<CMessageEngine>(*m_usb, m_eventInterface->in);
        return m_messages->start(setup.ring, setup.size);
    }
    CMessageEngine* const engine = m_messages.get();
    lock.unlock();
    if (!engine)
        return RequestResult::refused;
    ByteReader reader(in);
    uint64_t record = 0;
    switch (code) {
    case Code::StopMessageEvents:
        if (!engine->running())
            return RequestResult::refused;
        engine->stop();
        return RequestResult::done;
    case Code::GetMessageBuffer: {
        if (out.size() < sizeof record)
            return RequestResult::refused;
        const RequestResult result = engine->next(record, timeout);
        std::memcpy(out.data(), &record, sizeof record);
        return result;
    }
    case Code::QueueMessageBuffer:
        record = reader.le64();
        return reader.overran() ? RequestResult::refused : engine->queue(record);
    default: return RequestResult::refused;
    }
}

RequestResult DriverDevice::stream(uint32_t code, Bytes in, MutableBytes out, std::chrono::milliseconds timeout)
{
    if (code == Code::StartMessageEvents || code == Code::StopMessageEvents || code == Code::GetMessageBuffer ||
        code == Code::QueueMessageBuffer)
        return messages(code, in, out, timeout);
    std::unique_lock lock(m_streamMutex);
    if (code == Code::StartStream)
        return startStream(in);
    CFrameStream* const engine = m_stream.get();
    lock.unlock();
    if (!engine)
        return RequestResult::refused;
    ByteReader reader(in);
    switch (code) {
    case Code::StopStream:
        if (!engine->running())
            return RequestResult::refused;
        engine->stop();
        m_twoCableGrabModel = 0;
        return RequestResult::done;
    case Code::GetStreamBuffer: {
        uint64_t record = 0;
        if (out.size() < sizeof record)
            return RequestResult::refused;
        const RequestResult result = engine->next(record, timeout);
        std::memcpy(out.data(), &record, sizeof record);
        return result;
    }
    case Code::QueueStreamBuffer: {
        const uint64_t record = reader.le64();
        return reader.overran() ? RequestResult::refused : engine->queue(record);
    }
    case Code::ReleaseStreamRing: return engine->release();
    case Code::ClearFrameBuffers: engine->clearFilled(); return RequestResult::done;
    default: return RequestResult::refused;
    }
}

RequestResult DriverDevice::request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                    std::chrono::milliseconds timeout)
{
    switch (code) {
    case Code::RegisterHandle: {
        ByteReader reader(in);
        const uint64_t handle = reader.le64();
        if (reader.overran())
            return RequestResult::refused;
        const std::lock_guard lock(m_mutex);
        m_handle = handle;
        return RequestResult::done;
    }
    case Code::SendControl:
    case Code::SendControlAsync: return sendControl(in);
    case Code::ReceiveControl: return receiveControl(in, out);
    case Code::ResetDevice: return m_usb->reset() ? RequestResult::done : RequestResult::failed;
    default: return stream(code, in, out, timeout);
    }
}

RequestResult DriverDevice::sendControl(Bytes in)
{
    ByteReader reader(in);
    const uint32_t length = reader.le32();
    const std::chrono::milliseconds timeout(reader.le32());
    const Bytes data = reader.bytes(length);
    if (reader.overran() || in.size() > MaxSendRequest)
        return RequestResult::refused;
    std::vector<uint8_t> command(data.begin(), data.end());
    const UsbCompletion sent = m_usb->transfer(m_control.out, command, timeout);
    if (sent.status == UsbStatus::stalled)
        m_usb->clearHalt(m_control.out);
    if (sent.status == UsbStatus::timedOut && sent.length == 0)
        return RequestResult::timedOut;
    return sent.status == UsbStatus::completed && sent.length == command.size() ? RequestResult::done
                                                                                : RequestResult::failed;
}

RequestResult DriverDevice::receiveControl(Bytes in, MutableBytes out)
{
    ByteReader reader(in);
    const uint32_t capacity = reader.le32();
    const std::chrono::milliseconds timeout(reader.le32());
    if (reader.overran() || out.size() < ReceivedDataOffset || capacity > out.size() - ReceivedDataOffset ||
        out.size() > MaxReceiveRequest)
        return RequestResult::refused;
    const UsbCompletion received = m_usb->transfer(m_control.in, out.subspan(ReceivedDataOffset, capacity), timeout);
    if (received.status == UsbStatus::stalled)
        m_usb->clearHalt(m_control.in);
    if (received.status == UsbStatus::timedOut && received.length == 0)
        return RequestResult::timedOut;
    if (received.status != UsbStatus::completed)
        return RequestResult::failed;
    const auto length = static_cast<uint32_t>(received.length);
    std::memcpy(out.data(), &length, sizeof length);
    return RequestResult::done;
}

std::unique_ptr<Device> Usb3VisionDriver::open(const std::string& name)
{
    watchHost();
    const std::shared_ptr<UsbHost> usb = host();
    for (const UsbDeviceRecord& record : usb->list()) {
        if (usb3VisionInstanceId(record) != name)
            continue;
        const std::string portPath = usbPortPath(record);
        UsbOpenFailure failure = UsbOpenFailure::none;
        std::unique_ptr<UsbDevice> device = usb->open(portPath, failure);
        if (failure == UsbOpenFailure::noPermission) {
            QX_LOG_ERROR("open USB device(%s) at %s fail, no permission: install the udev rule of %s", name.c_str(),
                         portPath.c_str(), permissionGuide);
            return nullptr;
        }
        if (!device) {
            QX_LOG_ERROR("open USB device(%s) at %s fail(%d)", name.c_str(), portPath.c_str(),
                         static_cast<int>(failure));
            return nullptr;
        }
        const auto control = UsbDescriptors::findInterface(record.configuration, Usb3VisionInterface::control);
        if (!control || !control->in || !control->out || !device->claimInterface(control->interfaceNumber)) {
            QX_LOG_ERROR("claim control interface of USB device(%s) fail, another program may hold it", name.c_str());
            return nullptr;
        }
        // A camera that was pulled out in the middle of a transfer may come back with a halted endpoint.
        device->clearHalt(control->in);
        device->clearHalt(control->out);
        const auto stream = UsbDescriptors::findInterface(record.configuration, Usb3VisionInterface::stream);
        const auto events = UsbDescriptors::findInterface(record.configuration, Usb3VisionInterface::event);
        auto opened = std::make_unique<DriverDevice>(shared_from_this(), std::move(device), *control, stream, events,
                                                     portPath, record.address, name);
        if (const auto auxiliary = auxiliaryOf(*usb, portPath, opened->serialNumber()))
            opened->setAuxiliaryPortPath(usbPortPath(*auxiliary), auxiliary->address);
        return opened;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> usb3VisionInstanceId(const UsbDeviceRecord& record)
{
    const auto descriptor = UsbDescriptors::parseDeviceDescriptor(record.deviceDescriptor);
    if (!descriptor || !UsbDescriptors::findInterface(record.configuration, Usb3VisionInterface::control))
        return std::nullopt;
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", descriptor->vendorId, descriptor->productId);
    return prefix + (record.serialNumber.empty() ? usbPortPath(record) : record.serialNumber);
}

std::shared_ptr<Driver> makeUsb3VisionDriver(std::shared_ptr<UsbHost> host)
{
    return std::make_shared<Usb3VisionDriver>(std::move(host));
}

std::shared_ptr<Driver> usb3VisionDriver()
{
    static const std::shared_ptr<Driver>& builtIn = *new std::shared_ptr<Driver>(makeUsb3VisionDriver());
    return familyDriver(DriverFamily::usb3Vision, builtIn);
}

} // namespace Korva::KRGenTL
