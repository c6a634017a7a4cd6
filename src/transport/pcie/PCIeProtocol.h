#pragma once

#include "qxsdk/driver/pcie.h"
#include "transport/common/GenCp.h"
#include "transport/contract/TLInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// Codes of the description retrieval; those of GenCP and of the driver client pass through.
namespace PCIeCode {
inline constexpr int32_t InvalidArgument = GenCp::Code::InvalidArgument;
inline constexpr int32_t IdBufferTooSmall = -10001;
inline constexpr int32_t OpenFailed = -20101;
inline constexpr int32_t XmlIdMismatch = -20102;
inline constexpr int32_t NotOpen = -20103;
inline constexpr int32_t EmptyManifest = PCIE_E_REQUEST;
inline constexpr int32_t DescriptionTooLarge = PCIE_E_TEXT_TOO_SMALL;
} // namespace PCIeCode

/// Where the camera's description file lies, and what it is.
struct SManifestEntry {
    uint32_t fileVersion = 0; ///< bits 31-24 major, 23-16 minor, 15-0 subminor
    uint32_t formatInfo = 0;  ///< bits 31-24 schema major, 23-16 schema minor; bit 10 a ZIP archive
    uint64_t address = 0;
    uint64_t size = 0;

    bool isZipped() const { return (formatInfo & (1u << 10)) != 0; }
};

/// GenCP over the driver's packet channel of one open device: framing, checks, pending acknowledges, attempts and
/// pieces of 500 bytes. Exchanges take turns; any thread may call.
class PCIeContext {
public:
    /// Opens the device, then reads its manifest.
    static std::unique_ptr<PCIeContext> open(const std::string& path, uint32_t timeoutMs, int32_t& result);
    ~PCIeContext();

    PCIeContext(const PCIeContext&) = delete;
    PCIeContext& operator=(const PCIeContext&) = delete;

    PCIE_HANDLE handle() const { return m_handle; }
    const SManifestEntry& manifest() const { return m_manifest; }

    /// Ranges of any length, in pieces; the first failing piece ends it.
    int32_t read(uint64_t address, MutableBytes data);
    int32_t write(uint64_t address, Bytes data);
    void setTimeout(uint32_t milliseconds);

    /// "SchemaVersion.1.0@@XMLVersion.1.2.3": the device-ID part stays empty.
    std::string xmlId() const;

    /// Opens the path for as long as it reads the camera's six identity texts; a text that cannot be read is left out.
    static int32_t getDeviceGenTLInfo(const std::string& path, CTLInfo& info, uint32_t timeoutMs);

private:
    class Link;

    PCIeContext(PCIE_HANDLE handle, uint32_t timeoutMs);
    int32_t getManifestEntry();

    const PCIE_HANDLE m_handle;
    std::unique_ptr<Link> m_link;
    GenCp::RequestIds m_requestIds{0x1001};
    GenCp::Engine m_engine;
    SManifestEntry m_manifest;
};

/// The GenCP parameters of a PCIe camera, for an answer time-out.
GenCp::Parameters pcieParameters(uint32_t timeoutMs);

} // namespace Korva::KRGenTL
