/*
 * Talks GenCP to a PCIe camera through the driver's packet calls. Link turns those calls into the
 * send, receive and discard steps that the GenCP engine works with, and PCIeContext joins link,
 * engine and device handle into one open device. Opening also reads the manifest, from which xmlId
 * later builds its text without another device access. The identity texts are read through a
 * short-lived context of their own, which skips the manifest.
 */
#include "transport/pcie/PCIeProtocol.h"

#include "log/Log.h"

#include <cstdio>

namespace Korva::KRGenTL {
namespace {

using std::chrono::milliseconds;

namespace Bootstrap {
// This register holds the address of the manifest table, not the table itself, so getManifestEntry
// needs a second read to reach it.
inline constexpr uint64_t ManifestTable = 0x01D0;
} // namespace Bootstrap

struct IdentityText {
    const char* key;
    uint64_t address;
};

// Each text is read as a field of 64 bytes: Vendor ends where Model begins, 0x0004 + 0x40 =
// 0x0044. Version starts 0x80 after Model, so the 64 bytes at 0x0084 are not read.
constexpr IdentityText IdentityTexts[] = {
    {InfoKey::Vendor, 0x0004},          {InfoKey::Model, 0x0044},        {InfoKey::Version, 0x00C4},
    {InfoKey::ManufactureInfo, 0x0104}, {InfoKey::SerialNumber, 0x0144}, {InfoKey::UserDefinedName, 0x0184},
};
constexpr size_t IdentityTextSize = 64;
constexpr milliseconds DrainWait{100};
constexpr unsigned Attempts = 3;
constexpr size_t DrainBytes = 516;
constexpr size_t PieceSize = 500;

} // namespace

// The constructor and setTimeout both take their parameters from here, so a new time-out leaves
// the drain wait, attempts and piece size as they were.
GenCp::Parameters pcieParameters(uint32_t timeoutMs)
{
    const GenCp::ExchangeRule rule{milliseconds(timeoutMs), DrainWait};
    return {.read = rule,
            .write = rule,
            .attempts = Attempts,
            .drainBytes = DrainBytes,
            .pieceSize = PieceSize,
            .texts = &GenCp::Texts::pcie};
}

/// The driver's packet channel. A read returns no length: a packet is taken to be as long as the answer awaited, and
/// the bytes that the driver did not write are zero.
class PCIeContext::Link final : public GenCp::ILink {
public:
    explicit Link(PCIE_HANDLE handle) : m_handle(handle) {}

    int32_t send(Bytes packet, milliseconds) override
    {
        const auto length = static_cast<uint32_t>(packet.size());
        return PCIE_writeRegister(m_handle, packet.data(), &length);
    }

    Received receive(MutableBytes buffer, size_t expected, milliseconds timeout) override
    {
        const auto length = static_cast<uint32_t>(std::min(expected, buffer.size()));
        const int32_t code =
            PCIE_readRegister(m_handle, buffer.data(), &length, static_cast<uint32_t>(timeout.count()));
        // A failed read reports 0 bytes, whatever the driver left in the buffer.
        return {code, code == PCIE_OK ? length : 0};
    }

    void discard(size_t maxBytes, milliseconds wait) override
    {
        std::vector<uint8_t> drain(maxBytes);
        const auto length = static_cast<uint32_t>(drain.size());
        PCIE_readRegister(m_handle, drain.data(), &length, static_cast<uint32_t>(wait.count()));
    }

private:
    const PCIE_HANDLE m_handle;
};

// Members are initialised in the order of their declaration, so the link and the request IDs exist
// before the engine receives them.
PCIeContext::PCIeContext(PCIE_HANDLE handle, uint32_t timeoutMs)
    : m_handle(handle), m_link(std::make_unique<Link>(handle)),
      m_engine(*m_link, m_requestIds, pcieParameters(timeoutMs))
{}

PCIeContext::~PCIeContext()
{
    PCIE_closeDevice(m_handle);
}

std::unique_ptr<PCIeContext> PCIeContext::open(const std::string& path, uint32_t timeoutMs, int32_t& result)
{
    PCIE_HANDLE handle = 0;
    if ((result = PCIE_openDevice(path.c_str(), &handle)) != PCIE_OK)
        return nullptr;
    // The context owns the handle from here on: when the manifest read fails, the early return
    // destroys it and so closes the device.
    std::unique_ptr<PCIeContext> context(new PCIeContext(handle, timeoutMs));
    if ((result = context->getManifestEntry()) != PCIE_OK)
        return nullptr;
    return context;
}

int32_t PCIeContext::read(uint64_t address, MutableBytes data)
{
    return m_engine.read(address, data);
}

int32_t PCIeContext::write(uint64_t address, Bytes data)
{
    return m_engine.write(address, data);
}

void PCIeContext::setTimeout(uint32_t milliseconds)
{
    m_engine.setParameters(pcieParameters(milliseconds));
}

// Follows the pointer at ManifestTable to the table, whose first 8 bytes are the entry count; the
// first entry starts right after, at table + 8. Further entries are ignored.
int32_t PCIeContext::getManifestEntry()
{
    uint8_t word[8] = {};
    if (const int32_t result = read(Bootstrap::ManifestTable, word))
        return result;
    const uint64_t table = ByteReader(word).be64();
    if (const int32_t result = read(table, word))
        return result;
    if (ByteReader(word).be64() == 0) {
        QX_LOG_ERROR("manifest count is zero");
        return PCIeCode::EmptyManifest;
    }
    uint8_t entry[24] = {};
    if (const int32_t result = read(table + 8, entry))
        return result;
    // The 24 bytes split into 4 + 4 + 8 + 8, big-endian. m_manifest is touched only once all reads
    // have succeeded.
    ByteReader reader(entry);
    m_manifest.fileVersion = reader.be32();
    m_manifest.formatInfo = reader.be32();
    m_manifest.address = reader.be64();
    m_manifest.size = reader.be64();
    return PCIE_OK;
}

// With formatInfo 0x01000400 and fileVersion 0x01020003 this gives
// "SchemaVersion.1.0@@XMLVersion.1.2.3". The ZIP bit does not show in the text.
std::string PCIeContext::xmlId() const
{
    char text[1024];
    const uint32_t format = m_manifest.formatInfo;
    const uint32_t version = m_manifest.fileVersion;
    std::snprintf(text, sizeof text, "SchemaVersion.%u.%u@%s@XMLVersion.%u.%u.%u", format >> 24, (format >> 16) & 0xFF,
                  "", version >> 24, (version >> 16) & 0xFF, version & 0xFFFF);
    return text;
}

int32_t PCIeContext::getDeviceGenTLInfo(const std::string& path, CTLInfo& info, uint32_t timeoutMs)
{
    PCIE_HANDLE handle = 0;
    if (const int32_t result = PCIE_openDevice(path.c_str(), &handle))
        return result;
    PCIeContext context(handle, timeoutMs);
    for (const IdentityText& identity : IdentityTexts) {
        // The extra zero byte terminates a text that fills all 64 bytes of its field.
        char text[IdentityTextSize + 1] = {};
        if (context.read(identity.address, MutableBytes(reinterpret_cast<uint8_t*>(text), IdentityTextSize)) == 0)
            info.addMeta(identity.key, text);
    }
    return PCIE_OK;
}

} // namespace Korva::KRGenTL
