/*
 * Talks to the capture card itself: registers are read and written by a GenCP engine whose packets
 * travel through a driver handle in CBoardLink. Work on a card starts with open(), either through
 * connectDevice(), which keeps the handle until disConnectDevice() or destruction, or inside
 * discoveryDevice(), which opens and closes one port after another. The saved network record is
 * read from registers and given to the driver by both discovery and syncCaptureCardNetInfo(),
 * which share a process-wide mutex for it. Driver codes and GenCP codes come back through the same
 * int32_t results.
 */
#include "transport/gigecard/card/BoardProtocol.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "transport/gev/IpText.h"
#include "transport/gigecard/card/CardTools.h"
#include "transport/gigecard/driver/OpenParam.h"

#include <cstring>
#include <mutex>

namespace Korva::KRGenTL {
namespace {

namespace Board {
// Text registers, each read as a block of 64 bytes. The offsets lie whole blocks apart: 0x00C4 +
// 0x40 = 0x0104.
inline constexpr uint64_t Vendor = 0x0004, Model = 0x0044, Version = 0x00C4, ManufactureInfo = 0x0104,
                          SerialNumber = 0x0144, UserDefinedName = 0x0184;
// The saved network settings: words of four bytes, read big-endian, except the MAC register, which
// is read as eight bytes.
inline constexpr uint64_t IpSave = 0xD4000908, GatewaySave = 0xD400090C, MaskSave = 0xD4000910, PortSave = 0xD4000914,
                          MacSave = 0xD4000918;
inline constexpr size_t TextSize = 64;
} // namespace Board

inline constexpr uint16_t cardGvcpPort = 0xABCD;
inline constexpr uint16_t cardGvspPort = 0xBCDE;

std::string boardMode(uint32_t portCount)
{
    // One port gives "0" and two give "1"; every other count, such as 4, gives "3".
    return portCount == 1 ? "0" : portCount == 2 ? "1" : "3";
}

/// A discovery gives each port back the network record that it reads, while an open may give the port an address of the
/// camera's network: they take turns, so that a discovery never gives back the address that an open has just replaced
/// under the camera it connects. Taken last: nothing is locked under it but the protocols' own exchanges.
std::mutex& networkRecordMutex()
{
    // Made on first use, which C++ guarantees to happen once even when threads arrive together.
    static NeverDestroyed<std::mutex> mutex;
    return *mutex;
}

/// Closes a handle that was opened for one step.
struct ScopedBoard {
    explicit ScopedBoard(CBoardLink& board) : link(board) {}
    ~ScopedBoard()
    {
        // Runs on every way out of the enclosing block, so the early returns of a discovery leave
        // no handle open. The link is set back to 0 whatever the driver answers to the close.
        if (const PCIE_GIGE_HANDLE handle = link.handle(); handle != 0)
            PCIE_GIGE_closeDevice(handle);
        link.setHandle(0);
    }
    CBoardLink& link;
};

} // namespace

// The driver's write takes no wait, so the engine's is not used here.
int32_t CBoardLink::send(Bytes packet, std::chrono::milliseconds)
{
    const auto length = static_cast<uint32_t>(packet.size());
    return PCIE_GIGE_writeBoardRegister(m_handle, packet.data(), &length);
}

/// The driver gives no size, so that of the packet is taken from its header, within the buffer.
GenCp::ILink::Received CBoardLink::receive(MutableBytes buffer, size_t expected, std::chrono::milliseconds timeout)
{
    // At least a header is asked for, since the size of the packet stands in it, and never more
    // than the buffer holds.
    const auto length = static_cast<uint32_t>(std::min(std::max(expected, GenCp::HeaderSize), buffer.size()));
    const int32_t code =
        PCIE_GIGE_readBoardRegister(m_handle, buffer.data(), &length, static_cast<uint32_t>(timeout.count()));
    // The driver's code is passed on as it is, with zero bytes received, so a caller of the engine
    // can see a driver error among its results.
    if (code != PCIE_GIGE_OK)
        return {code, 0};
    // Bytes 12 and 13 hold the length of what follows the header, high byte first: 01 02 means 258
    // bytes. The sum is cut to the length asked for, as nothing beyond it was read.
    const size_t announced = GenCp::HeaderSize + (size_t{buffer[12]} << 8 | buffer[13]);
    return {GenCp::Code::Ok, std::min<size_t>(announced, length)};
}

void CBoardLink::discard(size_t maxBytes, std::chrono::milliseconds wait)
{
    // One read into a scratch buffer that is then dropped. Its result is ignored, because finding
    // nothing left to read is no error here.
    std::vector<uint8_t> rest(std::max(maxBytes, GenCp::HeaderSize));
    const auto length = static_cast<uint32_t>(rest.size());
    PCIE_GIGE_readBoardRegister(m_handle, rest.data(), &length, static_cast<uint32_t>(wait.count()));
}

GenCp::Parameters GigECaptureCardProtocol::boardParameters()
{
    return GenCp::Rows::cardChannel;
}

GigECaptureCardProtocol::GigECaptureCardProtocol(const GenCp::Parameters& parameters)
    : m_engine(m_link, m_requestIds, parameters)
{}

GigECaptureCardProtocol::~GigECaptureCardProtocol()
{
    if (isConnected())
        disConnectDevice();
}

int32_t GigECaptureCardProtocol::open(const std::string& devicePath, uint32_t port)
{
    const SGigECardOpenParam param = cardOpenParam(PCIE_GIGE_OPEN_BOARD, devicePath, static_cast<uint16_t>(port));
    PCIE_GIGE_HANDLE handle = 0;
    const int32_t result = PCIE_GIGE_openDevice(&param, &handle);
    // The link takes the handle only on success; after a failure it still holds what it held
    // before. A caller therefore has to have dealt with any earlier handle, which this would
    // overwrite.
    if (result == PCIE_GIGE_OK)
        m_link.setHandle(handle);
    return result;
}

bool GigECaptureCardProtocol::connectDevice(const std::string& devicePath, uint32_t port)
{
    QX_LOG_INFO("begin. connect capture card deviceID=[%s] portID=[%d].", devicePath.c_str(), static_cast<int>(port));
    // Closes the former connection first, as open() would replace its handle and leave nobody to
    // close it.
    if (isConnected())
        disConnectDevice();
    if (const int32_t result = open(devicePath, port); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("openDevice failed! errorCode=[%d]", result);
        return false;
    }
    QX_LOG_INFO("end. capture card device handle[%p]",
                reinterpret_cast<void*>(static_cast<uintptr_t>(m_link.handle())));
    return true;
}

bool GigECaptureCardProtocol::disConnectDevice()
{
    const PCIE_GIGE_HANDLE handle = m_link.handle();
    // Cleared before the driver is asked to close, so the link counts as disconnected even when
    // the close fails and false is returned.
    m_link.setHandle(0);
    if (handle == 0) {
        QX_LOG_ERROR("m_DeviceHandle is NULL!");
        // Nothing to close is logged as an error yet reported as success.
        return true;
    }
    if (const int32_t result = PCIE_GIGE_closeDevice(handle); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("closeDevice failed! errorCode=[%d]", result);
        return false;
    }
    return true;
}

/// A range in pieces, or -1013 for none; a failure is logged with the start address.
template <class Span>
int32_t GigECaptureCardProtocol::transfer(int32_t (GenCp::Engine::*range)(uint64_t, Span), const char* operation,
                                          uint64_t address, Span data)
{
    if (data.data() == nullptr || data.empty()) {
        QX_LOG_ERROR("pBuffer is null or bufferSize is 0! address=[0x%" PRIx64 "], bufferSize=[%zu]", address,
                     data.size());
        return PCIE_GIGE_E_NO_BUFFER;
    }
    // The engine's function is passed in as a member pointer, so reads and writes share the check
    // above and the log line below while differing in the constness of the span.
    const int32_t result = (m_engine.*range)(address, data);
    if (result != GenCp::Code::Ok)
        QX_LOG_ERROR("%s register address=[0x%" PRIx64 "] failed! result=[%d].", operation, address, result);
    return result;
}

int32_t GigECaptureCardProtocol::readRegister(uint64_t address, MutableBytes data)
{
    return transfer(&GenCp::Engine::read, "read", address, data);
}

int32_t GigECaptureCardProtocol::writeRegister(uint64_t address, Bytes data)
{
    return transfer(&GenCp::Engine::write, "write", address, data);
}

int32_t GigECaptureCardProtocol::readMemory(uint64_t address, MutableBytes data)
{
    // Goes straight to the engine, without the empty-buffer check and the failure log of the
    // register calls.
    return m_engine.readMemory(address, data);
}

std::optional<std::string> GigECaptureCardProtocol::readText(uint64_t address)
{
    std::array<uint8_t, Board::TextSize> text{};
    if (readRegister(address, text) != GenCp::Code::Ok)
        return std::nullopt;
    return ByteReader(text).text(text.size());
}

std::optional<uint32_t> GigECaptureCardProtocol::readWord(uint64_t address, const char* name)
{
    std::array<uint8_t, 4> word{};
    if (readRegister(address, word) != GenCp::Code::Ok) {
        QX_LOG_ERROR("read Register:%s(0x%" PRIx64 ") failed.", name, address);
        return std::nullopt;
    }
    // Registers are big-endian: the bytes 00 00 12 34 give 0x1234, on a host of either byte order.
    return ByteReader(word).be32();
}

bool GigECaptureCardProtocol::discoveryDevice(std::vector<CTLInfo>& devices, const std::string& devicePath)
{
    // Port 0 is opened first because it supplies what all records have in common, including the
    // number of ports.
    if (const int32_t result = open(devicePath, 0); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("PCIE_GIGE_openDevice failed! nRet=[%d]", result);
        return false;
    }
    // Declared outside the block below, whose end closes port 0 before the loop opens the others
    // through the same link.
    std::optional<CTLInfo> common;
    std::optional<std::string> firstName;
    SGigECardDeviceInfo card{};
    {
        const ScopedBoard board(m_link);
        if (const int32_t result = PCIE_GIGE_getDeviceInfo(m_link.handle(), &card); result != PCIE_GIGE_OK) {
            QX_LOG_ERROR("PCIE_GIGE_getDeviceInfo failed! nRet=[%d]", result);
            return false;
        }
        {
            // Held over both the read and the write-back. If it were released between them, an
            // address set by a connecting thread could be overwritten with the older one.
            const std::lock_guard networkLock(networkRecordMutex());
            // Settings that could not be read are not forced back onto the port as zeros.
            std::optional<SGigECardBoardNetInfo> network = boardNetInfo();
            if (!network)
                return false;
            network->gvcpPort = cardGvcpPort;
            if (const int32_t result = PCIE_GIGE_froceBoardIp(m_link.handle(), &*network); result != PCIE_GIGE_OK) {
                QX_LOG_ERROR("PCIE_GIGE_froceBoardIp failed! nRet=[%d]", result);
                return false;
            }
        }
        const auto vendor = readText(Board::Vendor);
        const auto model = readText(Board::Model);
        const auto version = readText(Board::Version);
        const auto manufactureInfo = readText(Board::ManufactureInfo);
        const auto serialNumber = readText(Board::SerialNumber);
        // One unreadable text ends the whole discovery; at this point no record has been added.
        if (!vendor || !model || !version || !manufactureInfo || !serialNumber)
            return false;
        // The record starts zeroed, so a short serial number is padded with zeros, and a longer
        // one is cut to the field.
        SGigECardSetInfo serial{};
        std::memcpy(serial.serialNumber, serialNumber->data(),
                    std::min(serialNumber->size(), sizeof serial.serialNumber));
        if (const int32_t result = PCIE_GIGE_setDeviceInfo(m_link.handle(), &serial); result != PCIE_GIGE_OK) {
            QX_LOG_ERROR("PCIE_GIGE_setDeviceInfo failed. errCode[%d].", result);
            return false;
        }
        firstName = readText(Board::UserDefinedName);
        if (!firstName)
            return false;
        common = CTLInfo{{"board mode", boardMode(card.portCount)},
                         {InfoKey::Version, *version},
                         {InfoKey::Vendor, *vendor},
                         {InfoKey::Model, *model},
                         {InfoKey::ManufactureInfo, *manufactureInfo},
                         {InfoKey::SerialNumber, *serialNumber},
                         {"Device ID", devicePath}};
    }

    // Records are appended port by port, so a failure at port 2 returns false with Port0 and Port1
    // already in `devices`. Port 0 is not opened again: its name was read above.
    for (uint32_t port = 0; port < card.portCount; ++port) {
        CTLInfo record = *common;
        record.addMeta("Port_STR", "Port" + std::to_string(port));
        std::optional<std::string> name = firstName;
        if (port > 0) {
            if (const int32_t result = open(devicePath, port); result != PCIE_GIGE_OK) {
                QX_LOG_ERROR("PCIE_GIGE_openDevice failed! errorCode=[%d]", result);
                return false;
            }
            // Declared before the lock, so it is destroyed after it: the mutex is released first,
            // then the handle is closed.
            const ScopedBoard board(m_link);
            name = readText(Board::UserDefinedName);
            const std::lock_guard networkLock(networkRecordMutex());
            // A read that failed has said so already.
            std::optional<SGigECardBoardNetInfo> network = boardNetInfo();
            if (!name || !network)
                return false;
            if (const int32_t result = PCIE_GIGE_froceBoardIp(m_link.handle(), &*network); result != PCIE_GIGE_OK) {
                QX_LOG_ERROR("PCIE_GIGE_froceBoardIp failed. errCode[%d].", result);
                return false;
            }
        }
        record.addMeta(InfoKey::UserDefinedName, *name);
        devices.push_back(std::move(record));
    }
    return true;
}

bool GigECaptureCardProtocol::getDeviceNetInfo(uint32_t& address, uint32_t& subnetMask, uint32_t& gateway)
{
    if (!isConnected()) {
        QX_LOG_ERROR("handle is null, not open capturecard.");
        return false;
    }
    // All three are read even if the first fails, so that each failure gets its own log line and
    // each readable value still reaches the caller.
    const std::optional<uint32_t> savedAddress = readWord(Board::IpSave, "IPSaveAddr");
    const std::optional<uint32_t> savedGateway = readWord(Board::GatewaySave, "GatewaySaveAddr");
    const std::optional<uint32_t> savedMask = readWord(Board::MaskSave, "MaskSaveAddr");
    address = savedAddress.value_or(0);
    gateway = savedGateway.value_or(0);
    subnetMask = savedMask.value_or(0);
    // Zeros for what could not be read are no settings of the card.
    return savedAddress && savedGateway && savedMask;
}

std::optional<SGigECardBoardNetInfo> GigECaptureCardProtocol::boardNetInfo()
{
    SGigECardBoardNetInfo network{};
    if (!isConnected()) {
        QX_LOG_ERROR("handle is null, not open capturecard.");
        return std::nullopt;
    }
    const std::optional<uint32_t> address = readWord(Board::IpSave, "IPSaveAddr");
    const std::optional<uint32_t> port = readWord(Board::PortSave, "PortSaveAddr");
    std::array<uint8_t, 8> mac{};
    const bool macRead = readRegister(Board::MacSave, mac) == GenCp::Code::Ok;
    if (!macRead)
        QX_LOG_ERROR("read Register:MACSaveAddr(0x%" PRIx64 ") failed.", Board::MacSave);
    // Checked only after the three reads, so one call logs every register that failed. A partial
    // record is never returned, since callers give it back to the port.
    if (!address || !port || !macRead)
        return std::nullopt;
    network.address = *address;
    network.gvcpPort = static_cast<uint16_t>(*port);
    // The six bytes of the MAC address stand at the end of the eight-byte register: 00 00 02 11 22
    // 33 44 55 yields 02 11 22 33 44 55.
    std::copy_n(mac.begin() + 2, 6, network.mac);
    const MacAddress macAddress = std::to_array(network.mac);
    QX_LOG_INFO("get capture card interfaceIp:0x%x(%s) port:%d macAddress:[%s]", network.address,
                ipHostToText(network.address).c_str(), network.gvcpPort, macToText(macAddress).c_str());
    return network;
}

bool GigECaptureCardProtocol::syncCaptureCardNetInfo(uint32_t cameraIp, uint32_t& cardIp, uint32_t& gvcpPort,
                                                     uint32_t& gvspPort)
{
    // Kept until the return, so that reading the record, choosing an address, saving it and giving
    // it to the port count as one step against a discovery.
    const std::lock_guard networkLock(networkRecordMutex());
    const std::optional<SGigECardBoardNetInfo> saved = boardNetInfo();
    if (!saved)
        return false;
    SGigECardBoardNetInfo network = *saved;
    const std::string camera = ipHostToText(cameraIp);
    // Zero asks for a new address in the camera's network. Any other value keeps the address saved
    // on the card, and that one, not the value passed in, is what the caller gets back.
    if (cardIp == 0) {
        const std::optional<uint32_t> allocated = GigECaptureCardTools::getInstance().generateIp(camera);
        if (!allocated) {
            QX_LOG_ERROR("no address is left for the card in the network of camera %s.", camera.c_str());
            return false;
        }
        network.address = *allocated;
    }
    // The outputs are filled in before the register write and the driver call, so they may have
    // changed even when false is returned.
    gvcpPort = cardGvcpPort;
    gvspPort = cardGvspPort;
    // High byte first, the order in which readWord() takes it back: 0x0A000105 is written as 0A 00
    // 01 05.
    const std::array<uint8_t, 4> address{
        static_cast<uint8_t>(network.address >> 24), static_cast<uint8_t>(network.address >> 16),
        static_cast<uint8_t>(network.address >> 8), static_cast<uint8_t>(network.address)};
    // A failed save is only logged; the port is still given the address below, and the result
    // depends on that call.
    if (writeRegister(Board::IpSave, address) != GenCp::Code::Ok)
        QX_LOG_ERROR("write Register:IPSaveAddr(0x%" PRIx64 ") failed.", Board::IpSave);
    cardIp = network.address;
    // The port number read from the card is replaced, so that the driver gets the same GVCP port
    // that the caller was told.
    network.gvcpPort = cardGvcpPort;
    QX_LOG_INFO("camera IPAddr:%s. Set card ip:0x%x(%s), gvcp port:%d", camera.c_str(), cardIp,
                ipHostToText(cardIp).c_str(), network.gvcpPort);
    if (!isConnected()) {
        QX_LOG_ERROR("set net info failed. capture card handle is null.");
        return false;
    }
    if (const int32_t result = PCIE_GIGE_froceBoardIp(m_link.handle(), &network); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("PCIE_GIGE_froceBoardIp failed. errCode[%d].", result);
        return false;
    }
    return true;
}

void GigECaptureCardProtocol::setAnswerTimeout(uint32_t milliseconds)
{
    m_answerTimeoutMs = milliseconds;
}

} // namespace Korva::KRGenTL
