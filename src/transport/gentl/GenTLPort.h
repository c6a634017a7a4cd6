#pragma once

#include "genapi/Interfaces.h"
#include "transport/gentl/GenTL.h"

#include <atomic>

namespace Korva::KRGenTL {

/// The register space of one producer module, for the node map built over its description: every access is one
/// GCReadPort or GCWritePort on the port handle held.
class CGenTLCTIPort final : public GenApi::IPort {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }

    /// Throws RuntimeException: "Device has been removed." for GC_ERR_NOT_AVAILABLE, else the length and address.
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;

    void setPortHandle(GenTL::PORT_HANDLE handle) { m_handle = handle; }
    void clearPortHandle() { m_handle = nullptr; }
    GenTL::PORT_HANDLE portHandle() const { return m_handle; }

private:
    std::atomic<GenTL::PORT_HANDLE> m_handle = nullptr;
};

} // namespace Korva::KRGenTL
