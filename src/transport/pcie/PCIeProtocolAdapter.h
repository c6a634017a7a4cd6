#pragma once

#include "transport/pcie/PCIeProtocol.h"

#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// A camera's description as a device hands it out.
struct XmlFileInfo {
    std::vector<uint8_t> data;
    std::string fileName; ///< the description's ID and ".xml" or ".zip"
};

/// The process's connected PCIe cameras, one record per device path. A discovery lists a connected camera from its
/// record, and does not open it a second time.
namespace ConnectedPCIeDevices {
void enter(const std::string& path, const CTLInfo& info);
void leave(const std::string& path);
std::optional<CTLInfo> find(const std::string& path);
} // namespace ConnectedPCIeDevices

/// The register access of one PCIe camera, and the discovery of them all. Each register access is one whole series
/// of exchanges: the caller, the heartbeat and the log thread take turns. A connection lasts as long as the adapter.
class CPCIeProtocolAdapter {
public:
    static constexpr uint32_t DefaultTimeout = 300;
    /// The most that a description may take.
    static constexpr uint64_t MaxDescriptionSize = 0x200000;

    CPCIeProtocolAdapter() = default;
    virtual ~CPCIeProtocolAdapter();

    CPCIeProtocolAdapter(const CPCIeProtocolAdapter&) = delete;
    CPCIeProtocolAdapter& operator=(const CPCIeProtocolAdapter&) = delete;

    bool connectDevice(const std::string& path);
    bool disconnectDevice();
    bool isOpen() const;

    /// The cameras present, in the driver's order, each with its path as "Device ID".
    static bool discoveryDevice(std::vector<CTLInfo>& devices);
    /// The description, after a check of its ID and its size.
    bool getXMLDescription(XmlFileInfo& file);

    /// The ID of the open camera's description, with its terminating zero: PCIE_OK, or InvalidArgument for a null
    /// argument or a closed camera, or IdBufferTooSmall with the size that it needs in `size`.
    int32_t getXmlIds(char* buffer, uint32_t* size);
    /// The description whose ID is `expectedId`: PCIE_OK with its size in `size` and whether it is zipped; else
    /// InvalidArgument, NotOpen, XmlIdMismatch, DescriptionTooLarge with the size that it needs in `size` (checked
    /// before anything is read), or the code of the read.
    int32_t getXmlDescription(const char* expectedId, uint8_t* buffer, uint32_t* size, bool* zip);

    /// Writes to the two trigger commands go to the driver's software trigger, with no packet.
    bool readMemory(uint64_t address, uint8_t* buffer, uint32_t length);
    bool writeMemory(uint64_t address, const uint8_t* data, uint32_t length);
    void setTimeout(uint32_t milliseconds);

    /// 0 when closed.
    PCIE_HANDLE handle() const;

    /// The code of the last register access or description download, whichever thread made it.
    int32_t lastResult() const { return m_lastResult; }

private:
    mutable std::mutex m_mutex; ///< the register-access lock; guards all below
    std::unique_ptr<PCIeContext> m_context;
    uint32_t m_timeout = DefaultTimeout;
    int32_t m_lastResult = 0;
};

/// Trigger commands that the driver carries out.
namespace TriggerCommand {
inline constexpr uint64_t Software0 = 0x22111010; ///< trigger value 0
inline constexpr uint64_t Software1 = 0x22110010; ///< trigger value 1
} // namespace TriggerCommand

} // namespace Korva::KRGenTL
