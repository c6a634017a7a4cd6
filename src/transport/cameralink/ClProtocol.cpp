/*
 * Reaches a camera's registers over a serial port with GenCP requests, and derives its identity
 * and its description from them. ProbeDevice() and Connect() both start with openLine(), which
 * opens the port and searches for a baud rate at which the camera answers. The probe drops its
 * line on return; Connect() keeps it in m_connection, which the manifest, description and register
 * calls need. ClserProxy keeps the rate found for each port, so the next open tries it first. The
 * helpers report failure as an empty value, and Connect() and the calls after it turn that into an
 * exception.
 */
#include "transport/cameralink/ClProtocol.h"

#include "genapi/Archive.h"
#include "log/Log.h"
#include "transport/common/StoredSettings.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace CLProtocol {

using namespace Korva;
using namespace Korva::KRGenTL;
using std::chrono::milliseconds;
namespace BaudRate = Platform::ClSerial::BaudRate;

namespace {

/// The GenCP bootstrap registers that this layer reads.
namespace Bootstrap {
inline constexpr uint64_t ProbeAddress = 0x0000;
// The text fields are 64 bytes long: 0x0004 plus 64 is 0x0044, where the next one starts.
inline constexpr uint64_t ManufacturerName = 0x0004;
inline constexpr uint64_t ModelName = 0x0044;
inline constexpr uint64_t DeviceVersion = 0x00C4;
inline constexpr uint64_t SerialNumber = 0x0144;
// Holds the 64-bit address of the table, not the table itself.
inline constexpr uint64_t ManifestTable = 0x01D0;
inline constexpr uint64_t BaudRateBlock = 0x01D8; ///< +0 the supported rates, +4 the current one
inline constexpr size_t TextSize = 64;
inline constexpr size_t ManifestEntrySize = 64;
inline constexpr uint32_t ZippedFile = 1u << 10;
} // namespace Bootstrap

constexpr const char* OverridesKey = "Software/BQX/CameraLink/Overrides/libclserVsp.so";
/// The order in which the rates are tried, after the one that last worked.
constexpr uint32_t RateWalk[] = {BaudRate::Baud115200, BaudRate::Baud9600,  BaudRate::Baud921600, BaudRate::Baud460800,
                                 BaudRate::Baud230400, BaudRate::Baud57600, BaudRate::Baud38400,  BaudRate::Baud19200};
// The entry count is a 64-bit number from the camera; without a limit, a garbled one would keep
// the manifest loop reading.
constexpr size_t MaxManifestEntries = 64;
// 64 MiB, checked before memory is set aside for the file.
constexpr uint64_t MaxDescriptionSize = 64 << 20;
constexpr milliseconds ProbeTimeout{300};

std::atomic<int> defaultLogLevel{DUzEre::priorityInfo};

/// The serial row, with the port's time-out for both directions.
GenCp::Parameters lineParameters(milliseconds timeout, unsigned attempts)
{
    GenCp::Parameters parameters = GenCp::Rows::serialLine;
    parameters.read = {timeout, timeout};
    parameters.write.timeout = timeout;
    parameters.attempts = attempts;
    return parameters;
}

/// A serial port with GenCP on it.
struct Line {
    // Members are destroyed in reverse order: first the engine, which uses the link, then the
    // link, which uses the port. The order of these three must stay.
    std::unique_ptr<CSerialPort> port;
    std::unique_ptr<GenCp::StreamLink> link;
    std::unique_ptr<GenCp::Engine> engine;
    std::string portId;

    void useRate(uint32_t rate)
    {
        // At ten bits a byte, 9600 baud carries about 960 bytes a second, so a piece of 500 takes
        // about half a second and one of 1000 more than a whole one. The caller has already set
        // the port itself to the rate.
        engine->setPieceSize(rate == BaudRate::Baud9600 ? 500 : 1000);
        ClserProxy::getInstance().setPortBaudRate(portId, rate);
    }
};

std::optional<uint32_t> indexOfPort(const std::string& portId)
{
    std::vector<std::string> ports;
    CCLPort::GetPortIDs(ports);
    // The index is the port's place in the list as it stands now, and CSerialPort::open() takes
    // that number.
    const auto found = std::ranges::find(ports, portId);
    if (found == ports.end())
        return std::nullopt;
    return static_cast<uint32_t>(found - ports.begin());
}

uint32_t usableRates(CSerialPort& port)
{
    int error = 0;
    uint32_t rates = port.supportedBaudRates(error).value_or(0);
    // The stored value is a decimal mask that can only take rates away: 7 with an override of 6
    // leaves 6. Text that is no number counts as 0 and rules out every rate.
    if (const auto override = KRGenTL::readStoredSettings().value(OverridesKey, "clGetSupportedBaudRates");
        override && !override->empty())
        rates &= static_cast<uint32_t>(std::strtoul(override->c_str(), nullptr, 10));
    return rates;
}

bool answers(Line& line)
{
    // The content does not matter; a good reply to this short read is the proof that both ends use
    // the same rate.
    std::array<uint8_t, 4> version{};
    return line.engine->read(Bootstrap::ProbeAddress, version) == GenCp::Code::Ok;
}

bool answersAt(Line& line, uint32_t rate)
{
    // A port that refuses the rate counts as no answer. The rate is still on trial, so ClserProxy
    // is not told of it yet.
    if (line.port->setBaudRate(rate) != 0)
        return false;
    line.engine->setPieceSize(rate == BaudRate::Baud9600 ? 500 : 1000);
    return answers(line);
}

/// Finds a rate at which the camera answers: the one that worked last, then the walk. Each rate is given one short
/// try, so that a camera at the last rate of the walk is found within seconds.
bool findRate(Line& line)
{
    const GenCp::Parameters working = line.engine->parameters();
    // A working time-out of 1000 ms becomes 300 ms for the search, and one of 200 ms stays.
    line.engine->setParameters(lineParameters(std::min(working.read.timeout, ProbeTimeout), 1));
    const uint32_t rates = usableRates(*line.port);
    const uint32_t remembered = ClserProxy::getInstance().getPortBaudRate(line.portId);
    const uint32_t first = remembered != 0 ? remembered : BaudRate::Baud115200;
    std::optional<uint32_t> found;
    if ((rates & first) != 0 && answersAt(line, first))
        found = first;
    for (const uint32_t rate : RateWalk) {
        // The order of the tests matters: once a rate is found, the rest are passed over before
        // answersAt() can change the port again. The first rate has had its try above.
        if (found || rate == first || (rates & rate) == 0 || !answersAt(line, rate))
            continue;
        QX_LOG_INFO("readRegister register addr=[0x00] baud value:%u success!", Platform::ClSerial::baudOf(rate));
        found = rate;
    }
    // This brings back the old piece size too, so useRate() has to come after it.
    line.engine->setParameters(working);
    if (found)
        line.useRate(*found);
    return found.has_value();
}

std::unique_ptr<Line> openLine(const std::string& portId, milliseconds timeout, unsigned attempts)
{
    const std::optional<uint32_t> index = indexOfPort(portId);
    if (!index)
        return nullptr;
    auto line = std::make_unique<Line>();
    int error = 0;
    line->port = CSerialPort::open(*index, error);
    if (!line->port) {
        QX_LOG_AT(DUzEre::CallSite(), std::max<int>(defaultLogLevel, DUzEre::priorityError),
                  "clSerialInit failed! errorcode=[%d] portID=[%s]", error, portId.c_str());
        return nullptr;
    }
    // Set before findRate(), which looks up and stores the remembered rate under this ID.
    line->portId = portId;
    line->link = std::make_unique<GenCp::StreamLink>(*line->port);
    line->engine = std::make_unique<GenCp::Engine>(*line->link, ClserProxy::getInstance().requestIds(),
                                                   lineParameters(timeout, attempts));
    // On failure the line goes out of scope here, and the port with it.
    if (!findRate(*line))
        return nullptr;
    return line;
}

std::optional<std::string> readText(Line& line, uint64_t address)
{
    std::array<uint8_t, Bootstrap::TextSize> field{};
    // No value means a failed read, and deviceIdOf() then gives no ID at all.
    if (line.engine->read(address, field) != GenCp::Code::Ok)
        return std::nullopt;
    return ByteReader(field).text(field.size());
}

std::optional<uint64_t> readBe64(Line& line, uint64_t address)
{
    std::array<uint8_t, 8> field{};
    if (line.engine->read(address, field) != GenCp::Code::Ok)
        return std::nullopt;
    return ByteReader(field).be64();
}

/// A field of a device ID holds no "#".
std::string idField(std::string text)
{
    std::ranges::replace(text, '#', '_');
    return text;
}

std::optional<std::string> deviceIdOf(Line& line)
{
    // The fields are the driver, manufacturer, model, version and serial number. With "A", "B#1",
    // "2" and "3" the driver name is followed by "#A#B_1#2#3"; an unreplaced "#" would shift the
    // later fields.
    std::string id = CCLPort::DriverName;
    for (const uint64_t address :
         {Bootstrap::ManufacturerName, Bootstrap::ModelName, Bootstrap::DeviceVersion, Bootstrap::SerialNumber}) {
        const auto text = readText(line, address);
        if (!text)
            return std::nullopt;
        id += "#" + idField(*text);
    }
    return id;
}

std::vector<std::string> fieldsOf(const std::string& id)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept: "a##b" gives "a", an empty field and "b". Even an empty text gives
    // one field.
    for (size_t end; (end = id.find('#', start)) != std::string::npos; start = end + 1)
        fields.push_back(id.substr(start, end - start));
    fields.push_back(id.substr(start));
    return fields;
}

// Compares field by field. The driver name must be equal, "*" accepts any later field, and a
// template may be shorter than the ID: "D#*#M" matches "D#A#M#1#2", while one with more fields
// than the ID fails.
bool matches(const std::string& deviceIdTemplate, const std::string& deviceId)
{
    const std::vector<std::string> pattern = fieldsOf(deviceIdTemplate);
    const std::vector<std::string> fields = fieldsOf(deviceId);
    if (pattern.empty() || pattern.size() > fields.size() || pattern.front() != fields.front())
        return false;
    for (size_t i = 1; i < pattern.size(); ++i)
        if (pattern[i] != "*" && pattern[i] != fields[i])
            return false;
    return true;
}

/// Characters that a file name may hold as they stand.
std::string fileNamePart(std::string text)
{
    // "Cam 1/2" becomes "Cam_1_2". The cast is needed because isalnum() is undefined for a
    // negative char.
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            c = '_';
    return text;
}

// Since it does not return, callers may use an optional or a pointer right after the check that
// led here.
[[noreturn]] void fail(const std::string& text)
{
    throw GenApi::GenericException(text);
}

} // namespace

struct CCLPort::Connection {
    std::unique_ptr<Line> line;
    std::string model;
    // 0 when the camera did not give the address; Write() then does not follow rate changes.
    uint64_t baudRateBlock = 0;
};

struct CCLPort::Manifest {
    std::string id;
    uint32_t formatInfo = 0;
    uint64_t address = 0;
    uint64_t size = 0;
};

CCLPort::CCLPort() = default;
CCLPort::~CCLPort() = default;

void CCLPort::SetDefaultLogLevel(int level)
{
    defaultLogLevel = level;
}

void CCLPort::GetDeviceIDTemplates(GenICam_StringVector& templates)
{
    // One template with four wildcards, which accepts any device ID that begins with this driver's
    // name.
    templates = {std::string(DriverName) + "#*#*#*#*"};
}

void CCLPort::GetPortIDs(GenICam_StringVector& portIds)
{
    portIds.clear();
    for (const std::string& identifier : serialPortIdentifiers())
        portIds.push_back(std::string(LibraryPrefix) + "#" + identifier);
}

GenICam_String CCLPort::ProbeDevice(const GenICam_String& portId, const GenICam_String& deviceIdTemplate, int timeoutMs)
{
    // At least 1 ms, also for a zero or negative argument, and a single attempt, as an empty port
    // is a normal find. An unknown port, silence, an unreadable ID and a mismatch all give the
    // same empty result.
    const std::unique_ptr<Line> line = openLine(portId, milliseconds(std::max(timeoutMs, 1)), 1);
    if (!line)
        return {};
    const std::optional<std::string> id = deviceIdOf(*line);
    return id && matches(deviceIdTemplate, *id) ? *id : GenICam_String();
}

void CCLPort::Connect(const GenICam_String& portId, const GenICam_String& deviceId)
{
    // Built aside and stored only when complete, so a failure leaves m_connection as it was.
    auto connection = std::make_unique<Connection>();
    connection->line = openLine(portId, milliseconds(m_serialTimeout), 3);
    if (!connection->line)
        fail("no device answers at port " + portId);
    const std::optional<std::string> found = deviceIdOf(*connection->line);
    if (!found || !matches(deviceId, *found))
        fail("device " + deviceId + " not found at port " + portId);
    // deviceIdOf() writes the model as the third field, so at(2) is in range.
    connection->model = fieldsOf(*found).at(2);
    connection->baudRateBlock = readBe64(*connection->line, Bootstrap::BaudRateBlock).value_or(0);
    m_connection = std::move(connection);
}

void CCLPort::SetSerialTimeOut(uint32_t timeout)
{
    m_serialTimeout = timeout;
    if (m_connection) {
        GenCp::Engine& engine = *m_connection->line->engine;
        GenCp::Parameters parameters = lineParameters(milliseconds(timeout), 3);
        // lineParameters() starts from the serial row, which would undo the 500 byte pieces chosen
        // for 9600 baud.
        parameters.pieceSize = engine.parameters().pieceSize;
        engine.setParameters(parameters);
    }
}

CCLPort::Connection& CCLPort::connection() const
{
    if (!m_connection)
        fail("port not connected");
    return *m_connection;
}

std::vector<CCLPort::Manifest> CCLPort::readManifest()
{
    Line& line = *connection().line;
    // Two steps: the register gives the table's address, and the first eight bytes there give the
    // number of entries.
    const std::optional<uint64_t> table = readBe64(line, Bootstrap::ManifestTable);
    const std::optional<uint64_t> count = table ? readBe64(line, *table) : std::nullopt;
    if (!count)
        fail("manifest table unreadable");
    std::vector<Manifest> entries;
    for (uint64_t i = 0; i < std::min<uint64_t>(*count, MaxManifestEntries); ++i) {
        // The first 24 of an entry's 64 bytes are enough: two 32-bit words, the address and the
        // size.
        std::array<uint8_t, 24> raw{};
        // The entries follow the 8-byte count, so the third one starts at the table plus 8 plus
        // 128, which is 136.
        if (line.engine->read(*table + 8 + i * Bootstrap::ManifestEntrySize, raw) != GenCp::Code::Ok)
            fail("manifest entry unreadable");
        ByteReader in(raw);
        const uint32_t version = in.be32();
        Manifest entry;
        entry.formatInfo = in.be32();
        entry.address = in.be64();
        entry.size = in.be64();
        char id[256];
        // The top byte is the major number and the next the minor one; the file version has a
        // 16-bit third part. A version word of 0x01020003 gives 1.2.3, and a format word of
        // 0x01010400 gives schema 1.1 and has the zip bit set.
        std::snprintf(id, sizeof id, "SchemaVersion.%u.%u@%s@XMLVersion.%u.%u.%u", entry.formatInfo >> 24,
                      entry.formatInfo >> 16 & 0xFF, fileNamePart(connection().model).c_str(), version >> 24,
                      version >> 16 & 0xFF, version & 0xFFFF);
        entry.id = id;
        entries.push_back(entry);
    }
    return entries;
}

void CCLPort::GetXMLIDs(GenICam_StringVector& ids)
{
    ids.clear();
    for (const Manifest& entry : readManifest())
        ids.push_back(entry.id);
}

GenICam_String CCLPort::GetXML(bool allowZip)
{
    for (const Manifest& entry : readManifest())
        if (std::string text = GetXML(entry.id, allowZip); !text.empty())
            return text;
    return {};
}

GenICam_String CCLPort::GetXML(const GenICam_String& xmlId, bool /*allowZip*/)
{
    const std::vector<Manifest> entries = readManifest();
    // Entries with the same versions share an ID, and the first of them is taken. An unknown ID or
    // an empty file gives an empty text, not an exception.
    const auto entry = std::ranges::find(entries, xmlId, &Manifest::id);
    if (entry == entries.end() || entry->size == 0)
        return {};
    if (entry->size > MaxDescriptionSize)
        fail("description too large");
    std::string file(entry->size, '\0');
    Read(file.data(), static_cast<int64_t>(entry->address), static_cast<int64_t>(file.size()));
    // The flag in the manifest decides, not the caller's argument, so a zipped file comes back
    // unpacked either way.
    return (entry->formatInfo & Bootstrap::ZippedFile) != 0 ? GenApi::unzipDescription(file) : file;
}

GenApi::EAccessMode CCLPort::GetAccessMode() const
{
    return m_connection ? GenApi::RW : GenApi::NA;
}

void CCLPort::Read(void* buffer, int64_t address, int64_t length)
{
    // Checked before connection(), so an empty read succeeds on a port that is not connected.
    if (length <= 0)
        return;
    const int32_t result = connection().line->engine->read(
        static_cast<uint64_t>(address), MutableBytes(static_cast<uint8_t*>(buffer), static_cast<size_t>(length)));
    if (result != GenCp::Code::Ok)
        fail("read of " + std::to_string(length) + " bytes at " + std::to_string(address) + " failed (" +
             std::to_string(result) + ")");
}

void CCLPort::Write(const void* buffer, int64_t address, int64_t length)
{
    if (length <= 0)
        return;
    Connection& open = connection();
    const Bytes data(static_cast<const uint8_t*>(buffer), static_cast<size_t>(length));
    const int32_t result = open.line->engine->write(static_cast<uint64_t>(address), data);
    // Only a successful write that begins exactly at the current-rate register and covers its four
    // bytes is followed.
    if (result == GenCp::Code::Ok && open.baudRateBlock != 0 &&
        static_cast<uint64_t>(address) == open.baudRateBlock + 4 && data.size() >= 4) {
        // The camera answers at the old rate, then switches; one that refused the rate stays at it.
        std::this_thread::sleep_for(milliseconds(5));
        const uint32_t rate = ByteReader(data).be32();
        // The port changes first, and only if it accepts the rate are the piece size and the
        // remembered rate updated, so that ClserProxy does not learn a rate that the port refused.
        if (open.line->port->setBaudRate(rate) == 0)
            open.line->useRate(rate);
    }
    if (result != GenCp::Code::Ok)
        fail("write of " + std::to_string(length) + " bytes at " + std::to_string(address) + " failed (" +
             std::to_string(result) + ")");
}

} // namespace CLProtocol
