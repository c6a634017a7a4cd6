/*
 * Carries GenCP to one port of the card over the PCIE_CL driver. Register access runs through
 * m_engine, which sends and receives its packets by way of CClCardLink; both depend on the one
 * handle in the link, where zero stands for no open port. Events bypass the engine: the driver
 * delivers them in buffers of its own, which are checked as GenCP packets, copied and then queued
 * back. Discovery uses the same link to open a board's ports one after the other and makes one
 * record for each, so it must not run on an object that holds a connection.
 */
#include "transport/clcard/ClCardProtocol.h"

#include "log/Log.h"
#include "transport/clcard/driver/ClCardClient.h"

#include <cstring>

namespace Korva::KRGenTL {
namespace {

namespace Board {
inline constexpr uint64_t Vendor = 0x0004, Model = 0x0044, Version = 0x00C4, ManufactureInfo = 0x0104,
                          SerialNumber = 0x0144, UserDefinedName = 0x0184;
// Each text fills 64 bytes, so Vendor at 0x0004 ends where Model begins at 0x0044. The block from
// 0x0084 up to Version is not read.
inline constexpr size_t TextSize = 64;
} // namespace Board

inline constexpr uint32_t eventBufferCount = 128;

// An unknown mode gives zero ports; discovery then succeeds without adding a record for the board.
uint32_t portCountOf(uint32_t boardMode)
{
    switch (boardMode) {
    case 0: return 1;
    case 1:
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

CLCardOpenInfo openInfo(const std::string& devicePath, uint32_t port)
{
    CLCardOpenInfo info{};
    info.port = port;
    // A path of 300 characters is cut to its first 255, while a shorter one is followed by the
    // zeros that info was filled with.
    std::memcpy(info.devicePath, devicePath.data(), std::min(devicePath.size(), size_t{255}));
    return info;
}

/// Closes a handle that was opened for one step.
struct ScopedPort {
    explicit ScopedPort(CClCardLink& port) : link(port) {}
    ~ScopedPort()
    {
        if (const PCIE_CL_HANDLE handle = link.handle(); handle != 0)
            PCIE_CL_closeDevice(handle);
        // Zeroed so that a later close() does not close the same handle again. As this runs on
        // each way out of the scope, an early return in discovery leaves no port open.
        link.setHandle(0);
    }
    CClCardLink& link;
};

/// The fields of a refused event packet, as they came.
void traceEventHeader(Bytes packet)
{
    if (!DUzEre::isTraceEnabled())
        return;
    ByteReader in(packet);
    unsigned fields[8] = {};
    for (unsigned& field : fields)
        field = in.be16();
    QX_LOG_TRACE("preamble[0x%x] CCDCRC[0x%x] SCDCRC[0x%x] channelID[0x%x] iFlags[0x%x] iCmdID[0x%x] iLength[0x%x] "
                 "iReqID[0x%x]",
                 fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]);
    // Eight fields of two bytes have been read, so the size stands at offset 16, the ID at 18 and
    // the time stamp at 20, the same places from which getEventMessage() takes them.
    const unsigned size = in.be16();
    const unsigned id = in.be16();
    const uint64_t timeStamp = in.be64();
    QX_LOG_TRACE("iEventSize[0x%x] iEventID[0x%x] iTimestamp[0x%" PRIx64 "]", size, id, timeStamp);
}

} // namespace

int32_t CClCardLink::send(Bytes packet, std::chrono::milliseconds timeout)
{
    // The driver takes the length by address, so it needs a variable; what the driver may store
    // there is not looked at.
    auto length = static_cast<uint32_t>(packet.size());
    return PCIE_CL_writeRegister(m_handle, packet.data(), &length, static_cast<uint32_t>(timeout.count()));
}

/// The driver does not say how much came, and clears the buffer before it fills it: the packet is what its header
/// announces, and a short answer is refused by its checksum rather than completed with stale bytes.
GenCp::ILink::Received CClCardLink::receive(MutableBytes buffer, size_t, std::chrono::milliseconds timeout)
{
    auto length = static_cast<uint32_t>(buffer.size());
    const int32_t code = PCIE_CL_readRegister(m_handle, buffer.data(), &length, static_cast<uint32_t>(timeout.count()));
    // The driver's own error number is passed up unchanged, with no bytes received.
    if (code != PCIE_CL_OK)
        return {code, 0};
    return {GenCp::Code::Ok, buffer.size()};
}

// Reads once into a buffer that is thrown away. The result is ignored, since there may be nothing
// left to fetch. Even with maxBytes 0 the buffer has the size of a header, so the driver is not
// handed an empty one.
void CClCardLink::discard(size_t maxBytes, std::chrono::milliseconds wait)
{
    std::vector<uint8_t> rest(std::max(maxBytes, GenCp::HeaderSize));
    auto length = static_cast<uint32_t>(rest.size());
    PCIE_CL_readRegister(m_handle, rest.data(), &length, static_cast<uint32_t>(wait.count()));
}

CLCaptureCardProtocol::CLCaptureCardProtocol() : m_engine(m_link, m_requestIds, GenCp::Rows::clCardChannel) {}

// Uses close() rather than disConnectDevice(), which would log an error for an object that holds
// no handle.
CLCaptureCardProtocol::~CLCaptureCardProtocol()
{
    close();
}

// The new handle replaces the one in the link without closing it, so an earlier one has to be
// closed first: connectDevice() does so with close(), discovery with ScopedPort. The failure text
// only begins the log line.
bool CLCaptureCardProtocol::open(const std::string& devicePath, uint32_t port, const char* failure)
{
    const CLCardOpenInfo info = openInfo(devicePath, port);
    PCIE_CL_HANDLE handle = 0;
    if (const int32_t result = PCIE_CL_openDevice(&info, &handle); result != PCIE_CL_OK) {
        QX_LOG_ERROR("%s failed! errorCode=[%d]", failure, result);
        m_link.setHandle(0);
        return false;
    }
    m_link.setHandle(handle);
    return true;
}

bool CLCaptureCardProtocol::connectDevice(const std::string& devicePath, uint32_t port)
{
    QX_LOG_INFO("begin. connect deviceID[%s] portID[%d].", devicePath.c_str(), static_cast<int>(port));
    close();
    return open(devicePath, port, "openDevice");
}

bool CLCaptureCardProtocol::disConnectDevice()
{
    if (m_link.handle() == 0) {
        QX_LOG_ERROR("m_DeviceHandle is NULL!");
        return true;
    }
    return close();
}

// The link forgets the handle before the driver closes it, so a repeated call finds zero and
// returns true. When the driver refuses, the result is false but the handle is gone from the link
// all the same, and calling again does not retry. Clearing m_eventOpen sends the message thread
// back to its idle wait.
bool CLCaptureCardProtocol::close()
{
    const PCIE_CL_HANDLE handle = m_link.handle();
    m_link.setHandle(0);
    if (handle == 0)
        return true;
    m_eventOpen = false;
    if (const int32_t result = PCIE_CL_closeDevice(handle); result != PCIE_CL_OK) {
        QX_LOG_ERROR("closeDevice failed! errorCode=[%d]", result);
        return false;
    }
    return true;
}

int32_t CLCaptureCardProtocol::readRegister(uint64_t address, MutableBytes data)
{
    QX_LOG_TRACE("read register address=[0x%" PRIx64 "], bufferSize=[%zu]", address, data.size());
    if (data.data() == nullptr || data.empty()) {
        QX_LOG_ERROR("pBuffer is null or bufferSize is 0! address=[0x%" PRIx64 "], bufferSize=[%zu]", address,
                     data.size());
        return GenCp::Code::InvalidArgument;
    }
    const int32_t result = m_engine.read(address, data);
    if (result != GenCp::Code::Ok)
        QX_LOG_ERROR("read register address=[0x%" PRIx64 "] failed! result=[%d].", address, result);
    return result;
}

int32_t CLCaptureCardProtocol::writeRegister(uint64_t address, Bytes data)
{
    QX_LOG_TRACE("write register address=[0x%" PRIx64 "], bufferSize=[%zu]", address, data.size());
    if (data.data() == nullptr || data.empty()) {
        QX_LOG_ERROR("pBuffer is null or bufferSize is 0! address=[0x%" PRIx64 "], bufferSize=[%zu]", address,
                     data.size());
        return GenCp::Code::InvalidArgument;
    }
    const int32_t result = m_engine.write(address, data);
    if (result != GenCp::Code::Ok)
        QX_LOG_ERROR("write register address=[0x%" PRIx64 "] failed! result=[%d].", address, result);
    // The driver's event channel follows the camera's switch, so that writing this register is all
    // a caller has to do. Up to eight bytes are compared with zero: the four bytes 0, 0, 0, 1
    // leave the rest of value at zero and still open the channel, whatever their byte order.
    if (address == EventSwitch) {
        uint64_t value = 0;
        std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
        if (value == 0)
            closeMsgEventChannel();
        else
            openMsgEventChannel();
    }
    return result;
}

int32_t CLCaptureCardProtocol::softTrigger(uint64_t address)
{
    // Start becomes 1 and stop 0; another address would give 255, but the device calls this for
    // those two only.
    const int32_t value = address == TriggerStart ? 1 : address == TriggerStop ? 0 : 255;
    return PCIE_CL_softTrigger(m_link.handle(), value);
}

bool CLCaptureCardProtocol::openMsgEventChannel()
{
    // Raised before the driver is asked and taken back if it refuses. The message thread may try
    // to fetch an event in between; a failed fetch only makes it look again.
    m_eventOpen = true;
    CLCardEventParam param{};
    param.bufferSize = EventBufferSize;
    param.bufferCount = eventBufferCount;
    if (const int32_t result = PCIE_CL_openEvent(m_link.handle(), &param); result != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_CL_openEvent fail! evt bufferCount[%u] size[%u],ret[%d]", param.bufferCount,
                     param.bufferSize, result);
        m_eventOpen = false;
        return false;
    }
    QX_LOG_INFO("open messageChannel success. bufferCount[%u].", param.bufferCount);
    return true;
}

bool CLCaptureCardProtocol::closeMsgEventChannel()
{
    // Cleared first, so that the message thread begins no new fetch while the driver closes the
    // channel. A fetch that is already waiting is not ended by this.
    m_eventOpen = false;
    if (const int32_t result = PCIE_CL_closeEvent(m_link.handle()); result != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_CL_closeEvent fail!,ret[%d]", result);
        return false;
    }
    return true;
}

// After true the caller has to give the driver's buffer back with queueEventMessage(); after false
// it must not, because either no buffer was received or it has been returned here. The event's
// data points into m_event and holds until the next call.
bool CLCaptureCardProtocol::getEventMessage(SEventParam& event, const std::stop_token& cancel)
{
    CLCardEventBuffer buffer{};
    if (const int32_t result = clCardGetEventBuffer(m_link.handle(), buffer, m_answerTimeoutMs, cancel); result != 0) {
        QX_LOG_TRACE("PCIE_CL_getEventBuffer failed! ret[%d]", result);
        return false;
    }
    // The packet is checked at the full EventBufferSize however short the event was, so without
    // the clearing the end of a longer earlier event would stand behind it. The copy below is
    // bounded by the same size.
    m_event.fill(0);
    std::memcpy(m_event.data(), buffer.data, std::min<size_t>(buffer.length, EventBufferSize));
    const Bytes packet = Bytes(m_event).first(EventBufferSize);
    if (const GenCp::AckCheck check = GenCp::checkEvent(packet); check.code != GenCp::Code::Ok) {
        GenCp::logCause(GenCp::Texts::clCard.causes, packet, check, 0, GenCp::Id::readMemAck);
        QX_LOG_ERROR("checkEventCmdHeader failed! ret[%d]", check.code);
        traceEventHeader(packet);
        // The message thread queues a buffer only after a successful fetch, so a refused packet
        // has to be returned here, or the driver would be short of one buffer.
        queueEventMessage();
        return false;
    }
    // The ID takes bytes 18 and 19 and the time stamp 20 to 27, which is why the data begins at
    // 28.
    ByteReader in(packet.subspan(18));
    event = {};
    event.eventId = in.be16();
    event.timeStamp = in.be64();
    event.data = m_event.data() + 28;
    event.dataLength = EventBufferSize;
    event.eventSize = EventBufferSize;
    return true;
}

bool CLCaptureCardProtocol::queueEventMessage()
{
    if (const int32_t result = PCIE_CL_queueEventBuffer(m_link.handle()); result != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_CL_queueEventBuffer failed! ret[%d]", result);
        return false;
    }
    return true;
}

// Reads the whole 64-byte field and takes the text from its first keep bytes, so keep must not
// exceed 64. A failed read gives nullopt, which discovery takes as the failure of the port.
std::optional<std::string> CLCaptureCardProtocol::readText(uint64_t address, size_t keep)
{
    std::array<uint8_t, Board::TextSize> text{};
    if (readRegister(address, text) != GenCp::Code::Ok)
        return std::nullopt;
    return ByteReader(Bytes(text).first(keep)).text(keep);
}

// Works in two steps: what the ports have in common is read once through port 0, then each port
// gets a record with its own name. When a later port fails, the result is false, but the records
// of the ports before it stay in devices.
bool CLCaptureCardProtocol::discoveryDevice(std::vector<CTLInfo>& devices, const std::string& devicePath)
{
    if (!open(devicePath, 0))
        return false;
    CLCardBoardInfo board{};
    std::optional<CTLInfo> common;
    std::optional<std::string> firstName;
    uint32_t portCount = 0;
    {
        // Closes port 0 at the end of this block, before the loop below opens further ports
        // through the same link.
        const ScopedPort port(m_link);
        if (const int32_t result = PCIE_CL_getDeviceInfo(m_link.handle(), &board); result != PCIE_CL_OK) {
            QX_LOG_ERROR("PCIE_CL_getDeviceInfo failed! errorCode=[%d]", result);
            return false;
        }
        portCount = portCountOf(board.boardMode);
        QX_LOG_INFO("BoardMode[%u] PortNum[%u] TM:[0x%x] MPS=[0x%x]", board.boardMode, portCount, board.tm, board.mps);
        uint32_t tm = board.tm;
        // The first register read also tests whether the board answers with its present tm value.
        // If it does not, the value is switched, 0 to 1 and anything else to 0, and the read is
        // tried once more before the board is given up.
        std::optional<std::string> vendor = readText(Board::Vendor);
        if (!vendor) {
            tm = board.tm == 0 ? 1 : 0;
            QX_LOG_WARN("read reg failed. try to change tm value[%u], reconect capture baord.", tm);
            CLCardBoardSetting setting{};
            setting.tm = tm;
            if (const int32_t result = PCIE_CL_setDeviceInfo(m_link.handle(), &setting); result != PCIE_CL_OK)
                QX_LOG_ERROR("PCIE_CL_setDeviceInfo failed. errCode[%d].", result);
            vendor = readText(Board::Vendor);
            if (!vendor)
                return false;
        }
        const auto model = readText(Board::Model);
        const auto version = readText(Board::Version);
        const auto manufactureInfo = readText(Board::ManufactureInfo);
        // The serial number is read straight into the setting, which then goes to the driver
        // together with the tm value that worked. A refusal is only logged, as the record can be
        // made without it.
        CLCardBoardSetting setting{};
        if (!model || !version || !manufactureInfo ||
            readRegister(Board::SerialNumber, setting.serialNumber) != GenCp::Code::Ok)
            return false;
        setting.tm = tm;
        if (const int32_t result = PCIE_CL_setDeviceInfo(m_link.handle(), &setting); result != PCIE_CL_OK)
            QX_LOG_ERROR("PCIE_CL_setDeviceInfo failed. errCode[%d].", result);
        // Only the first 32 bytes of the serial number go into the record.
        const std::string serialNumber = ByteReader(Bytes(setting.serialNumber).first(32)).text(32);
        firstName = readText(Board::UserDefinedName);
        if (!firstName)
            return false;
        common = CTLInfo{{InfoKey::Version, *version},
                         {InfoKey::Vendor, *vendor},
                         {InfoKey::Model, *model},
                         {InfoKey::ManufactureInfo, *manufactureInfo},
                         {InfoKey::SerialNumber, serialNumber},
                         {"Device ID", devicePath}};
    }

    for (uint32_t port = 0; port < portCount; ++port) {
        CTLInfo record{{"board mode", std::to_string(board.boardMode)}};
        // The board's table is searched by port number, as its order need not be that of the
        // ports. If its first entry is port 1 with COM number 5, the record for port 1 gets "COM5"
        // and "Port1". Without a match both texts are missing, and the device's portName() cannot
        // do without "Port_STR".
        for (uint32_t pair = 0; pair < portCount; ++pair) {
            if (board.ports[pair].port != port)
                continue;
            const std::string com = "COM" + std::to_string(board.ports[pair].comNumber);
            const std::string name = "Port" + std::to_string(board.ports[pair].port);
            QX_LOG_INFO("[%s]-[%s]", com.c_str(), name.c_str());
            record.addMeta("Com_STR", com);
            record.addMeta("Port_STR", name);
            break;
        }
        for (const auto& [name, value] : common->entries())
            record.addMeta(name, value);
        std::optional<std::string> name = firstName;
        // The name of port 0 is known from the first step. Each further port has a name of its
        // own, which can be read only through a handle to that port.
        if (port > 0) {
            if (!open(devicePath, port))
                return false;
            const ScopedPort opened(m_link);
            name = readText(Board::UserDefinedName);
            if (!name)
                return false;
        }
        record.addMeta(InfoKey::UserDefinedName, *name);
        devices.push_back(std::move(record));
    }
    return true;
}

} // namespace Korva::KRGenTL
