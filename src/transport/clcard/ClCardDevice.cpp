/*
 * Runs one port of the card as a connected device. A connect takes the port's name from the
 * device's information, opens the driver handle through m_protocol, enters the port among the
 * connected ones and loads the camera's description; only then does the device count as connected.
 * Register access goes through the same protocol object, while a worker thread fetches event
 * packets from it and emits them to the subscribers. m_opened and m_connected are separate because
 * a connect can still fail after the handle is open. The held stream has its own mutex, and
 * whether one is held decides the way a trigger write takes.
 */
#include "transport/clcard/ClCardDevice.h"

#include "transport/clcard/ClCardStack.h"
#include "transport/clcard/ClCardStream.h"
#include "transport/common/BoardRegisters.h"
#include "transport/common/Failure.h"
#include "transport/common/PathTurns.h"

#include <charconv>
#include <thread>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t technologyNumber = 6;
constexpr uint32_t noDescription = 0x10000004;
constexpr uint32_t descriptionUnreadable = 7;
constexpr uint32_t streamIndexRefused = 0x2000000F;
/// The port's events go to one callback at a time.
constexpr int eventCallbacks = 1;

using namespace BoardRegisters;

} // namespace

CLCaptureCardDevice::CLCaptureCardDevice(const CTLInfo& info, TLInterfacePtr parent)
    : TStoredTimeouts(1500, 300, "CLCaptureCardVisionDevice", info, eventCallbacks), m_parent(std::move(parent))
{}

void CLCaptureCardDevice::answerTimeoutChanged(uint16_t milliseconds)
{
    m_protocol.setAnswerTimeout(milliseconds);
}

// The held stream is released while the driver handle is still open. disConnect() returns at once
// when nothing is connected, so the worker is stopped here once more: its function uses this
// object and has to be over before the members go.
CLCaptureCardDevice::~CLCaptureCardDevice()
{
    {
        const std::lock_guard lock(m_streamMutex);
        m_stream.reset();
    }
    disConnect();
    m_messageThread.stop();
}

/// The port is what stands after the first "t" of "Port_STR", or the whole text; its number, the leading digits.
std::optional<CLCaptureCardDevice::PortName> CLCaptureCardDevice::portName() const
{
    // The values found below are pointers into this copy, so it has to live until the name is
    // built.
    const CTLInfo info = information();
    const std::string* path = info.find("Device ID");
    if (!path) {
        QX_LOG_ERROR("get device id error");
        return std::nullopt;
    }
    const std::string* port = info.find("Port_STR");
    if (!port) {
        QX_LOG_ERROR("get capture board port id error");
        return std::nullopt;
    }
    // "Port2" has its first "t" at index 3, so the name keeps "2"; a text without a "t" is taken
    // whole.
    const size_t t = port->find('t');
    PortName name{*path, t == std::string::npos ? *port : port->substr(t + 1)};
    // Text that does not begin with a digit leaves the number at its initial 0.
    std::from_chars(name.digits.data(), name.digits.data() + name.digits.size(), name.number);
    return name;
}

bool CLCaptureCardDevice::connect()
{
    if (m_connected && m_opened) {
        if (!*m_lost)
            return true;
        // The handle of a card that was pulled out fails for good: the port is connected anew.
        disConnect();
    }
    const std::optional<PortName> port = portName();
    if (!port)
        return false;
    // Not beside a discovery's probe of the board. The turn lasts until the connection is made or undone: a failed
    // one must leave the board free for the discovery that may set it right, never in use in between.
    const std::unique_lock turn = takeTurnAt(port->devicePath);
    if (!m_protocol.connectDevice(port->devicePath, port->number)) {
        QX_LOG_ERROR("connect to device[%s] error.", port->devicePath.c_str());
        return false;
    }
    // Cleared before the mark is handed over with the entry: from then on a listing may set it,
    // and clearing it later could wipe out a loss just reported.
    m_lost->store(false);
    CLCaptureCardTools::getInstance().insert(port->devicePath + port->digits, information(), m_lost);
    m_opened = true;
    // On failure the description's own error path has already closed the handle, so only the flag
    // and the entry of the port are left to undo.
    if (!getXMLDescription()) {
        // Nothing of the failed connection stays: the board is free for the next discovery.
        m_opened = false;
        CLCaptureCardTools::getInstance().erase(port->devicePath + port->digits);
        QX_LOG_ERROR("get XML Description fail.");
        return false;
    }
    m_connected = true;
    // The camera may have its events switched on already, and then no write to the switch would
    // come to open the channel. The first eight of the 32 bytes are only compared with zero, so
    // their byte order does not matter. A failed read leaves the connection standing, without the
    // channel.
    std::array<uint8_t, 32> eventSwitch{};
    if (m_protocol.readRegister(CLCaptureCardProtocol::EventSwitch, eventSwitch) == GenCp::Code::Ok) {
        uint64_t value = 0;
        std::memcpy(&value, eventSwitch.data(), sizeof value);
        if (value != 0)
            m_protocol.openMsgEventChannel();
    }
    // The disconnect stopped the thread under subscribers that are still there.
    if (m_messagesWanted)
        startMessageThread();
    return true;
}

// Follows two addresses to the file: the register at ManifestTableAddress holds the big-endian
// address of the table, and the first entry stands eight bytes behind its start. A table at
// 0x10000 has its entry read from 0x10008. The entry then gives the address and size of the file;
// further entries are not looked at.
bool CLCaptureCardDevice::getXMLDescription()
{
    // Each failure below leaves through here, so a false result means that the handle is closed as
    // well.
    const auto fail = [&](uint32_t code, const char* text) {
        QX_FAIL(code, "%s", text);
        m_protocol.disConnectDevice();
        return false;
    };
    std::array<uint8_t, 8> table{};
    if (m_protocol.readRegister(ManifestTableAddress, table) != GenCp::Code::Ok)
        return fail(noDescription, "read XML info. board minifest table addr fail.");
    std::array<uint8_t, 24> raw{};
    if (m_protocol.readRegister(ByteReader(table).be64() + 8, raw) != GenCp::Code::Ok)
        return fail(noDescription, "read XML info. board XML addr struct(CLPManifestEntry) fail.");
    const ManifestEntry entry = parseManifestEntry(ByteReader(raw));
    QX_LOG_TRACE("board XML addr struct(CLPManifestEntry).iFileAddr[0x%" PRIx64 "]. FileSize[0x%" PRIx64 "].",
                 entry.address, entry.size);
    const std::string name = descriptionName(entry, "clBoard", ".zip");
    QX_LOG_TRACE("xml file name [%s] t_stManifestEntry.iFileType[0x%x].", name.c_str(), entry.schema & 0xFFFF);
    // Dropped before the size is judged, so that a failure from here on leaves no earlier
    // description to hand out.
    m_description = {};
    // The size comes from the device and is bounded before memory is allocated for it. Zero is
    // refused too, as readRegister() takes no empty buffer.
    if (entry.size == 0 || entry.size > LargestDescription)
        return fail(descriptionUnreadable, "Error allocating memory");
    // For a file of 1000 bytes, 1004 are allocated, 1000 are read and the resize below cuts the
    // rest, so the stored content has the size that the manifest gives.
    std::vector<uint8_t> content(entry.size + 4);
    if (m_protocol.readRegister(entry.address, MutableBytes(content).first(entry.size)) != GenCp::Code::Ok)
        return fail(descriptionUnreadable, "read XML content Falied.");
    content.resize(entry.size);
    m_description = {std::move(content), name};
    return true;
}

// The exchange lets a single caller do the teardown; a second one gets false. False also comes
// back when the port has no name, although the handle is closed by then. m_messagesWanted stays as
// it is, so that the next connect can start the thread again.
bool CLCaptureCardDevice::disConnect()
{
    if (!m_connected.exchange(false))
        return false;
    m_opened = false;
    if (m_protocol.isMsgEventChannelOpen())
        m_protocol.closeMsgEventChannel();
    // The thread asks the driver for events through the handle, so it is stopped before the handle
    // is closed.
    m_messageThread.stop();
    m_description = {};
    m_protocol.disConnectDevice();
    const std::optional<PortName> port = portName();
    if (!port)
        return false;
    CLCaptureCardTools::getInstance().erase(port->devicePath + port->digits);
    return true;
}

// Without strict, a port whose board has vanished still counts as connected until it is
// disconnected; strict also asks for an open handle and an unset loss mark.
bool CLCaptureCardDevice::isConnected(bool strict)
{
    return m_connected && (!strict || (m_opened && !*m_lost));
}

bool CLCaptureCardDevice::getType(uint32_t& type)
{
    type = technologyNumber;
    return true;
}

bool CLCaptureCardDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (value == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regValue %p", static_cast<void*>(value));
    return read(m_protocol, m_opened, address, *value, length);
}

// Stops at the first register that cannot be read; the values before it are filled in by then.
bool CLCaptureCardDevice::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values,
                                           uint32_t& length, uint16_t&, bool)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<void*>(values));
    if (length > LargestRegister)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        if (!read(m_protocol, true, addresses[i], values[i], length))
            return false;
    }
    return true;
}

bool CLCaptureCardDevice::streamHeld() const
{
    const std::lock_guard lock(m_streamMutex);
    return static_cast<bool>(m_stream);
}

bool CLCaptureCardDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    if (!m_opened || length > LargestRegister)
        return false;
    // While a stream is held, the two trigger addresses go to the driver's software trigger
    // instead of the camera's register. The address alone then tells start from stop, and the
    // value is not used.
    if ((address == CLCaptureCardProtocol::TriggerStart || address == CLCaptureCardProtocol::TriggerStop) &&
        streamHeld()) {
        if (const int32_t result = m_protocol.softTrigger(address); result != PCIE_CL_OK) {
            QX_LOG_ERROR("CLCaptureCard softwareTriggerStats failed! errorCode[%d].", result);
            return false;
        }
        return true;
    }
    return write(m_protocol, true, address, value, length);
}

bool CLCaptureCardDevice::setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values,
                                           uint32_t& length, uint16_t& index, bool)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<const void*>(values));
    if (!m_opened || length > LargestRegister)
        return false;
    // The writes are not undone. When the second of three fails, index becomes 1, the first
    // register keeps its new value and the third is not tried.
    for (uint16_t i = 0; i < count; ++i) {
        if (!write(m_protocol, true, addresses[i], values[i], length)) {
            index = i;
            return false;
        }
    }
    return true;
}

bool CLCaptureCardDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return BoardRegisters::readMemory(m_protocol, m_opened, buffer, address, length);
}

bool CLCaptureCardDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return BoardRegisters::writeMemory(m_protocol, m_opened, buffer, address, length);
}

bool CLCaptureCardDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    return m_description.handOut(data, length, fileName);
}

bool CLCaptureCardDevice::openMessageChannel(uint16_t channel)
{
    // Asked for while disconnected, the channel opens with the next connect.
    m_messagesWanted = true;
    // The wish is stored before this test, and connect() sets m_connected before it looks at the
    // wish. When both run at once, at least one of them therefore gets to start the thread, and a
    // second start only logs a warning.
    if (!m_connected) {
        QX_LOG_ERROR("device is disconnected, open message channel(%u) fail!", channel);
        return false;
    }
    startMessageThread();
    return true;
}

void CLCaptureCardDevice::startMessageThread()
{
    if (m_messageThread.start([this](const std::stop_token& stop) { messageEventThread(stop); }) ==
        CWorker::Start::alreadyRunning)
        QX_LOG_WARN("messageEvent thread exists, do not create new thread!");
}

// Ends the thread but leaves the driver's event channel alone, which follows the camera's event
// switch. The call succeeds even when no thread was running.
bool CLCaptureCardDevice::closeMessageChannel(uint16_t)
{
    m_messagesWanted = false;
    if (!m_messageThread.stop())
        QX_LOG_WARN("messageEvent thread is over!");
    return true;
}

void CLCaptureCardDevice::messageEventThread(const std::stop_token& stop)
{
    const std::string serial = information().value(InfoKey::SerialNumber);
    QX_LOG_INFO("CL capturecard(%s) messageEventThread begin.", serial.c_str());
    const std::shared_ptr<DeviceSignals> subscribers = signals();
    uint64_t count = 0;
    while (!stop.stop_requested()) {
        // The thread may run before the channel is open, since a later write to the event switch
        // can open it; until then it looks again every 10 ms.
        if (!m_protocol.isMsgEventChannelOpen()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        SEventParam event;
        // The stop ends the wait for an event, which may last the whole answer time-out.
        if (!m_protocol.getEventMessage(event, stop))
            continue;
        ++count;
        // The event's data lies in the protocol's own buffer and is overwritten by the next fetch,
        // so a subscriber that needs it after the callback has to copy it. The driver gets its
        // buffer back only after the subscribers have returned.
        subscribers->event.emit(event);
        if (stop.stop_requested())
            break;
        if (!m_protocol.queueEventMessage())
            QX_LOG_ERROR("queueEventMessage failed!");
    }
    QX_LOG_INFO("CL capturecard(%s) messageEventThread end. Recv evtCount:%" PRIu64, serial.c_str(), count);
}

bool CLCaptureCardDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t index)
{
    if (index > 0)
        return QX_FAIL(streamIndexRefused, "not support streamIdx=%u", index);
    auto* cardStream = dynamic_cast<CLCaptureCardStream*>(stream.get());
    if (cardStream != nullptr) {
        // The stream receives the handle as it stands now, so the port has to be connected first.
        // A stream of another type is held as well, but is told nothing.
        cardStream->setDevice(this);
        cardStream->setDeviceHandle(m_protocol.getDeviceHandle());
    }
    const std::lock_guard lock(m_streamMutex);
    m_stream = stream;
    return true;
}

bool CLCaptureCardDevice::closeStreamChannel(const TLStreamPtr&)
{
    const std::lock_guard lock(m_streamMutex);
    // The stream may live on with other owners, so its pointer to this device is cleared before
    // the reference is given up. The held stream is the one closed, whichever was passed.
    if (auto* cardStream = dynamic_cast<CLCaptureCardStream*>(m_stream.get()))
        cardStream->setDevice(nullptr);
    m_stream.reset();
    return true;
}

} // namespace Korva::KRGenTL
