/*
 * Talks GenCP to one camera through a serial port and keeps both ends of the line at the same baud
 * rate. connectDevice() opens the port and builds the link and the engine that later register
 * accesses go through. discoveryDevice() runs a whole connect, query and close by itself, while
 * getXMLDescription() needs a port that is already open. Register access is refused without an
 * engine, after interrupt() and during exit. The exchange lock, the piece size and the exit flag
 * are shared by all objects in the process, and ClserProxy holds the rate remembered for a device
 * between connections.
 */
#include "transport/clcard/camera/CardCamProtocol.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "transport/clcard/camera/CardCamTools.h"
#include "transport/common/Failure.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace Korva::KRGenTL {
namespace {

using namespace Platform::ClSerial::BaudRate;

constexpr const char* OverridesKey = "Software/BQX/CameraLink/Overrides/libclserVsp.so";
// The device ID is appended to this text, so each port has its own key.
constexpr const char* PortConfigKey = "Software/BQX/CameraLink/CLPortConfig/Machine Vision#";
constexpr uint64_t ManifestTable = 0x01D0;
constexpr uint32_t ZippedFile = 1u << 10;
constexpr uint64_t MaxDescriptionSize = 64u << 20;
constexpr uint32_t noDescription = 0x10000004;

// Search order of connectDevice(). The rate it has already probed and the rates outside the port's
// mask are skipped.
constexpr uint32_t ConnectWalk[] = {Baud115200, Baud9600,  Baud921600, Baud460800,
                                    Baud230400, Baud57600, Baud38400,  Baud19200};
constexpr uint32_t CheckWalk[] = {Baud460800, Baud230400, Baud115200, Baud9600,
                                  Baud57600,  Baud38400,  Baud19200,  Baud921600};
// Order in which getXMLDescription() picks a rate for the long read. 921600 stands last, so a
// camera that offers all eight gets 460800, and 921600 is tried only when no other offered rate
// was accepted.
constexpr uint32_t RaiseWalk[] = {Baud460800, Baud230400, Baud115200, Baud57600,
                                  Baud38400,  Baud19200,  Baud9600,   Baud921600};

/// Every exchange of a card camera in the process takes its turn under this lock, whatever its port.
std::mutex& exchangeLock()
{
    // Never destroyed, so an object that still closes or reads during static destruction finds a
    // usable mutex.
    static NeverDestroyed<std::mutex> lock;
    return *lock;
}

/// One piece size for the process: 500 bytes while the last rate found or set is 9600 baud.
std::atomic<size_t> pieceSize{1000};

/// Set at exit, so that no rate search holds the exit up.
std::atomic<bool> exiting{false};

void watchExit()
{
    // A function-local static runs its initializer once, even with several threads, so
    // constructing many protocol objects registers a single exit handler.
    static const bool registered = [] {
        std::atexit([] { exiting = true; });
        return true;
    }();
    static_cast<void>(registered);
}

/// A range that names some bytes.
bool isRange(uint64_t address, const void* buffer, const uint32_t* length, bool reading)
{
    // The length is logged before it is checked, so a null pointer has to be turned into 0 here.
    const int count = length ? static_cast<int>(*length) : 0;
    if (reading)
        QX_LOG_TRACE("addr=[0x%" PRIx64 "] length[%d].", address, count);
    else
        QX_LOG_TRACE("addr=[0x%" PRIx64 "] length[%d]", address, count);
    if (length == nullptr || *length == 0) {
        QX_LOG_ERROR("length is 0!");
        return false;
    }
    if (buffer == nullptr) {
        QX_LOG_ERROR("pBuffer is NULL!");
        return false;
    }
    return true;
}

std::string textOf(Bytes field)
{
    return ByteReader(field).text(field.size());
}

} // namespace

CCLCardCamProtocol::CCLCardCamProtocol()
{
    watchExit();
}

CCLCardCamProtocol::~CCLCardCamProtocol()
{
    disConnectDevice();
}

// Accepts the rate bit in either byte order: 0x00000010 and 0x10000000 both match bit 4 and give
// "115200". The two forms cannot collide, because the eight plain values lie in the lowest byte
// and the swapped ones in the highest. A mask with several bits set matches nothing and gives the
// fallback text, so the result is never null.
const char* CCLCardCamProtocol::getBaudrateStr(uint32_t rate)
{
    static constexpr const char* texts[] = {"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (rate == 1u << bit || rate == __builtin_bswap32(1u << bit))
            return texts[bit];
    }
    QX_LOG_ERROR("not match baudrate from value[0x%x]", rate);
    return "not match baudrate";
}

// Only raises a flag, so it can be called from another thread while a search runs. An exchange
// already under way is not cut short; the next one is refused, and connectDevice() lowers the flag
// again.
void CCLCardCamProtocol::interrupt()
{
    m_interrupted = true;
}

bool CCLCardCamProtocol::isOpen() const
{
    return m_port != nullptr;
}

// Succeeds with a null handle, so a true result does not mean that there is a handle to use.
bool CCLCardCamProtocol::getDeviceHandle(void*& handle) const
{
    handle = nullptr;
    return true;
}

void CCLCardCamProtocol::usePieceSizeOf(uint32_t rate)
{
    pieceSize = rate == Baud9600 ? 500 : 1000;
}

// Needs the engine that connectDevice() builds. Returns true only when the engine reports the
// whole request as Ok.
bool CCLCardCamProtocol::readRegister(uint64_t address, uint8_t* buffer, const uint32_t* length)
{
    if (!isRange(address, buffer, length, true))
        return false;
    // Cleared ahead of the refusals below, so that a refused read leaves zeros and not the
    // caller's old bytes.
    std::memset(buffer, 0, *length);
    if (!m_engine || m_interrupted || exiting)
        return false;
    const std::lock_guard turn(exchangeLock());
    // The piece size belongs to the process and may have changed since this engine's last
    // exchange, so it is copied in before each one.
    m_engine->setPieceSize(pieceSize);
    if (m_engine->read(address, {buffer, *length}) != GenCp::Code::Ok) {
        QX_LOG_ERROR("readData addr=[0x%" PRIx64 "] failed!", address);
        return false;
    }
    return true;
}

// Besides writing, this keeps the port in step with the camera: a successful write to the camera's
// current-rate register also moves the port to that rate and remembers it for the device. Callers
// that change the rate therefore only write the register.
bool CCLCardCamProtocol::writeRegister(uint64_t address, const uint8_t* buffer, const uint32_t* length)
{
    if (!isRange(address, buffer, length, false))
        return false;
    if (!m_engine || m_interrupted || exiting)
        return false;
    int32_t result = GenCp::Code::Ok;
    {
        // The lock ends with this block, so the sleep below does not hold up the exchanges of
        // other cameras.
        const std::lock_guard turn(exchangeLock());
        m_engine->setPieceSize(pieceSize);
        result = m_engine->write(address, {buffer, *length});
    }
    if (result == GenCp::Code::Ok && address == m_cameraBaudRateAddr + 4 && *length >= 4) {
        // The camera answers at the old rate, then switches; one that refused the rate stays at it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The register is big-endian: the bytes 00 00 00 10 give 0x10, the bit for 115200.
        const uint32_t rate = ByteReader(Bytes(buffer, 4)).be32();
        if (m_port->setBaudRate(rate) == 0) {
            ClserProxy::getInstance().setPortBaudRate(m_deviceId, rate);
            usePieceSizeOf(rate);
        }
    }
    if (result != GenCp::Code::Ok) {
        QX_LOG_ERROR("WriteData addr=[0x%" PRIx64 "] failed!", address);
        return false;
    }
    return true;
}

// Reads one big-endian register. On failure the value is left as the caller set it.
bool CCLCardCamProtocol::readWord(uint64_t address, uint32_t& value)
{
    std::array<uint8_t, 4> word{};
    const uint32_t length = word.size();
    if (!readRegister(address, word.data(), &length))
        return false;
    value = ByteReader(word).be32();
    return true;
}

// Tests whether the camera answers, after moving the port to the rate when asked to. The word read
// from register 0 is thrown away, since any answer proves that the rates match. The piece size is
// changed before the probe because the probe itself already uses it, and it stays changed when the
// probe fails.
bool CCLCardCamProtocol::answersAt(uint32_t rate, bool set)
{
    if (const int error = set ? m_port->setBaudRate(rate) : 0; error != 0) {
        QX_LOG_ERROR("clSetBaudRate:%s failed! error code=[%d]", getBaudrateStr(rate), error);
        return false;
    }
    if (set)
        QX_LOG_INFO("Capture board baudrate value:%s.", getBaudrateStr(rate));
    usePieceSizeOf(rate);
    uint32_t probe = 0;
    return readWord(ProbeAddress, probe);
}

bool CCLCardCamProtocol::connectDevice(const std::string& portId, const std::string& deviceId)
{
    QX_LOG_INFO("begin. connect device portID=[%s]. deviceID=[%s].", portId.c_str(), deviceId.c_str());
    // A repeated connect starts from a closed port. The flag is lowered after that, since
    // otherwise every probe of the search would be refused.
    disConnectDevice();
    m_interrupted = false;
    // Kept because writeRegister() files a changed rate under this ID.
    m_deviceId = deviceId;
    if (!ClserProxy::getInstance().LoadDll())
        return false;
    int error = 0;
    bool noHandle = false;
    const auto index = static_cast<uint32_t>(std::strtoul(portId.c_str(), nullptr, 10));
    m_port = CSerialPort::open(index, error, &noHandle);
    if (!m_port) {
        if (noHandle)
            QX_LOG_ERROR("clSerialInit failed. h_ser is NULL!");
        else
            QX_LOG_ERROR("clSerialInit failed! errorcode=[%d] portID=[%d]", error, static_cast<int>(index));
        return false;
    }
    // The link works on the port and the engine on the link, so they are built in this order and
    // released in the reverse one.
    m_link = std::make_unique<GenCp::StreamLink>(*m_port);
    m_engine =
        std::make_unique<GenCp::Engine>(*m_link, ClserProxy::getInstance().requestIds(), GenCp::Rows::cardCameraLine);

    const std::optional<uint32_t> supported = m_port->supportedBaudRates(error);
    if (!supported) {
        QX_LOG_ERROR("clGetSupportedBaudRates failed! errorcode=[%d]", error);
        return false;
    }
    uint32_t rates = *supported;
    if (const std::string override = CCLCardCamTools::getInstance().GetRegValue(
            CCLCardCamTools::RootKey::localMachine, OverridesKey, "clGetSupportedBaudRates");
        !override.empty())
        rates &= static_cast<uint32_t>(std::strtoul(override.c_str(), nullptr, 10));
    QX_LOG_INFO("get supportedBaudrate success. clSuppotBaudrate & regSupportBaudrate value[0x%x].", rates);

    // Zero means that no rate is remembered. Starting with the remembered one usually spares the
    // walk, in which each wrong rate costs a failed probe.
    const uint32_t remembered = ClserProxy::getInstance().getPortBaudRate(deviceId);
    const uint32_t first = remembered != 0 ? remembered : Baud115200;
    if ((rates & first) != 0) {
        if (remembered != 0)
            QX_LOG_INFO("old baudrate not equal null, set baudrate:%s.", getBaudrateStr(first));
        if ((error = m_port->setBaudRate(first)) != 0) {
            if (remembered == 0)
                QX_LOG_ERROR("set baudrate 115200 failed! baudrate value=[0x00000010].");
            else
                QX_LOG_ERROR("clSetBaudRate failed! errorcode=[%d]", error);
            return false;
        }
    }
    // The port has been given its first rate above, so this only probes. Success here stores
    // nothing: the rate is either the remembered one or the 115200 that the next connect starts
    // from anyway.
    bool found = answersAt(first, false);
    for (const uint32_t rate : ConnectWalk) {
        // Checked before each rate, so a search stops within one probe of an interrupt() or of the
        // process exit.
        if (found || m_interrupted || exiting)
            break;
        if (rate == first || (rates & rate) == 0)
            continue;
        if (answersAt(rate, true)) {
            ClserProxy::getInstance().setPortBaudRate(deviceId, rate);
            QX_LOG_INFO("readRegister register addr=[0x00] baud value:%s success!", getBaudrateStr(rate));
            found = true;
        }
    }
    if (!found) {
        QX_LOG_ERROR("clSetBaudRate all baudrate finished! cant't connect camera device.");
        return false;
    }
    QX_LOG_INFO("end. connect device success! clser handle=[%p].", m_port->handle());
    return true;
}

// The engine goes before the link and the link before the port, so nothing outlives what it works
// on. Calling it on a closed port does nothing.
bool CCLCardCamProtocol::disConnectDevice()
{
    m_engine.reset();
    m_link.reset();
    m_port.reset();
    return true;
}

bool CCLCardCamProtocol::discoveryDevice(CTLInfo& info, const std::string& portId, const std::string& deviceId)
{
    const std::string enable = CCLCardCamTools::getInstance().GetRegValue(CCLCardCamTools::RootKey::localMachine,
                                                                          PortConfigKey + deviceId, "PortEnable");
    // A missing setting leaves the port enabled. Text that does not start with a number reads as 0
    // and disables it, like "0" itself.
    if (!enable.empty() && std::strtol(enable.c_str(), nullptr, 10) == 0) {
        QX_LOG_INFO("GetRegValue Success[%s].PortEnable is disable.Skip [%s] connect.", enable.c_str(),
                    deviceId.c_str());
        return false;
    }
    // Declared before the connect, so that its destructor closes the port on each return below, a
    // failed connect included.
    struct Closing {
        CCLCardCamProtocol& protocol;
        ~Closing() { protocol.disConnectDevice(); }
    } closing{*this};
    if (!connectDevice(portId, deviceId)) {
        QX_LOG_ERROR("discovery device connect device failed!");
        return false;
    }
    std::array<uint8_t, 8> block{};
    const uint32_t eight = block.size();
    if (!readRegister(BaudRateBlock, block.data(), &eight)) {
        QX_LOG_ERROR("read(0x%" PRIx64 ") cameraBaudRateAddr failed.", BaudRateBlock);
        return false;
    }
    // The block holds a 64-bit address and not the rates themselves. At that address lies the mask
    // of supported rates, and 4 bytes further the current rate.
    m_cameraBaudRateAddr = ByteReader(block).be64();
    uint32_t supported = 0, current = 0;
    if (!readWord(m_cameraBaudRateAddr, supported) || !readWord(m_cameraBaudRateAddr + 4, current))
        return QX_FAIL(noDescription, "camera cameraBaudRateAddr addr fail.");
    QX_LOG_INFO("camera supportedBaudRate value[0x%x].", supported);
    QX_LOG_INFO("camera baudrate addr[0x%" PRIx64 "] value:%s.", m_cameraBaudRateAddr + 4, getBaudrateStr(current));
    usePieceSizeOf(current);
    bool checked = false;
    // Each rate in the camera's mask allows one more read of the current-rate register, and the
    // first answer ends the walk. The rates are not set here. A mask without any of the eight bits
    // fails.
    for (const uint32_t rate : CheckWalk) {
        uint32_t again = 0;
        if ((supported & rate) != 0 && readWord(m_cameraBaudRateAddr + 4, again)) {
            checked = true;
            break;
        }
    }
    if (!checked) {
        QX_LOG_ERROR("set baudrate value failed. disconnect device.");
        return false;
    }
    for (const auto& [address, name] :
         {std::pair{0x0004, InfoKey::Vendor}, std::pair{0x0044, InfoKey::Model}, std::pair{0x00C4, InfoKey::Version},
          std::pair{0x0104, InfoKey::ManufactureInfo}, std::pair{0x0144, InfoKey::SerialNumber},
          std::pair{0x0184, InfoKey::UserDefinedName}}) {
        std::array<uint8_t, 64> field{};
        const uint32_t length = field.size();
        if (!readRegister(address, field.data(), &length))
            return false;
        // Fields are added as they are read, so a later failure leaves the record partly filled;
        // it is meaningful only after a true result.
        info.addMeta(name, textOf(field));
    }
    std::array<uint8_t, 4> restore{};
    // Big-endian by hand: a current rate of 0x40 becomes 00 00 00 40.
    for (size_t i = 0; i < 4; ++i)
        restore[i] = static_cast<uint8_t>(current >> (24 - 8 * i));
    const uint32_t four = 4;
    // Goes through writeRegister(), which also puts the port at this rate and remembers it, so the
    // next connect begins with a rate that worked.
    if (!writeRegister(m_cameraBaudRateAddr + 4, restore.data(), &four)) {
        QX_LOG_ERROR("restore cameraBaudRate:%s failed.", getBaudrateStr(current));
        return false;
    }
    return true;
}

// Raises the line rate, follows the manifest to the file, reads it and puts the old rate back. The
// file's size is set last, so a nonzero size means that all of these steps succeeded.
bool CCLCardCamProtocol::getXMLDescription(CardCamXmlFile& file, const std::string& vendor)
{
    // A failure after the rate was raised closes the port without restoring the camera. The raised
    // rate was remembered by writeRegister(), so the next connectDevice() tries it first.
    const auto fail = [&](const char* text) {
        QX_LOG_ERROR("%s", text);
        disConnectDevice();
        return false;
    };
    std::array<uint8_t, 8> block{};
    const uint32_t eight = block.size();
    if (const bool read = readRegister(BaudRateBlock, block.data(), &eight); !read) {
        QX_LOG_ERROR("read cameraBaudRateAddr failed.[%d]", static_cast<int>(read));
        disConnectDevice();
        return false;
    }
    m_cameraBaudRateAddr = ByteReader(block).be64();
    uint32_t supported = 0, current = 0;
    if (!readWord(m_cameraBaudRateAddr, supported) || !readWord(m_cameraBaudRateAddr + 4, current)) {
        QX_FAIL(noDescription, "camera cameraBaudRateAddr addr fail.");
        disConnectDevice();
        return false;
    }
    QX_LOG_INFO("camera supportedBaudRate value = [0x%x].", supported);
    QX_LOG_INFO("camera baudrate addr[0x%" PRIx64 "] value:%s.", m_cameraBaudRateAddr + 4, getBaudrateStr(current));
    const auto wordOf = [](uint32_t value) {
        return std::array<uint8_t, 4>{static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    };
    const uint32_t four = 4;
    if (current != Baud460800) {
        bool raised = false;
        for (const uint32_t rate : RaiseWalk) {
            if ((supported & rate) == 0)
                continue;
            // The temporary array lives until the end of the full expression, so its pointer is
            // valid throughout the call.
            if (writeRegister(m_cameraBaudRateAddr + 4, wordOf(rate).data(), &four)) {
                QX_LOG_INFO("current set camera baudrate value:%s.", getBaudrateStr(rate));
                raised = true;
                break;
            }
        }
        if (!raised)
            return fail("set baudrate value failed. disconnect device.");
    }
    std::array<uint8_t, 8> table{};
    if (!readRegister(ManifestTable, table.data(), &eight))
        return fail("read XML info. camera minifest table addr fail.");
    std::array<uint8_t, 24> entry{};
    const uint32_t entrySize = entry.size();
    // Skips the first 8 bytes of the table and reads the one entry of 24 bytes behind them.
    // Further entries are not looked at.
    if (!readRegister(ByteReader(table).be64() + 8, entry.data(), &entrySize))
        return fail("read XML info. camera XML addr struct((CLPManifestEntry) fail.");
    ByteReader in(entry);
    const uint32_t fileVersion = in.be32();
    const uint32_t format = in.be32();
    const uint64_t address = in.be64();
    const bool dalsa = vendor.find("DALSA") != std::string::npos || vendor.find("dalsa") != std::string::npos;
    // For these vendor texts only the four bytes at offset 16 count as the size; for others it is
    // all eight bytes from 16 to 23.
    const uint64_t size = dalsa ? ByteReader(Bytes(entry).subspan(16, 4)).be32() : in.be64();
    QX_LOG_TRACE("camera XML addr struct(CLPManifestEntry).FileAddr = [0x%" PRIx64 "]. FileSize = [0x%" PRIx64 "].",
                 address, size);
    file.name = "SchemaVersion." + std::to_string(format >> 24) + "." + std::to_string(format >> 16 & 0xFF) +
                "@clBoardCam@XMLVersion." + std::to_string(fileVersion >> 24) + "." +
                std::to_string(fileVersion >> 16 & 0xFF) + "." + std::to_string(fileVersion & 0xFFFF) +
                ((format & ZippedFile) != 0 ? ".zip" : ".xml");
    QX_LOG_INFO("xml file name [%s]. t_stManifestEntry.iFileType[0x%x].", file.name.c_str(), format & 0xFFFF);
    // The size comes from the camera, and is taken in 64 bits: no size wraps past the allocation.
    file.data.clear();
    file.size = 0;
    if (size == 0 || size > MaxDescriptionSize)
        return fail("Error allocating memory.");
    // The four extra zero bytes end the text for a reader that expects a terminator. They are not
    // counted in the file's size.
    file.data.assign(size + 4, 0);
    const auto length = static_cast<uint32_t>(size);
    if (!readRegister(address, file.data.data(), &length)) {
        file.data.clear();
        return fail("read XML content Falied.");
    }
    if (!writeRegister(m_cameraBaudRateAddr + 4, wordOf(current).data(), &four)) {
        QX_LOG_ERROR("restore cameraBaudRate:%s failed.", getBaudrateStr(current));
        file.data.clear();
        disConnectDevice();
        return false;
    }
    file.size = length;
    return true;
}

} // namespace Korva::KRGenTL
