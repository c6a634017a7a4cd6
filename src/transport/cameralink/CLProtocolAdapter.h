#pragma once

#include "genapi/NodeMapRef.h"
#include "transport/cameralink/ClProtocol.h"
#include "transport/contract/TLInfo.h"

#include <mutex>
#include <vector>

namespace Korva::KRGenTL {

/// A camera's description as a device hands it out.
struct SXmlFileInfo {
    std::vector<uint8_t> data; ///< no terminator
    std::string fileName;      ///< the description's ID and ".xml"
};

/// One CameraLink port of the protocol layer, with the node map of the camera connected through it. A connection
/// lasts as long as the adapter, so each one gets a new adapter.
class CCLProtocolAdapter {
public:
    CCLProtocolAdapter() = default;
    virtual ~CCLProtocolAdapter();

    CCLProtocolAdapter(const CCLProtocolAdapter&) = delete;
    CCLProtocolAdapter& operator=(const CCLProtocolAdapter&) = delete;

    /// Probes the port with the template, connects the camera found and loads its description into the node map.
    bool connectDevice(const std::string& portId, const std::string& deviceIdTemplate);
    /// connectDevice(), then the camera's identity into `info`, and the template under "Device ID".
    bool discoveryDevice(CTLInfo& info, std::string portId, std::string deviceIdTemplate);
    /// The first description that is not empty.
    bool getXMLDescription(SXmlFileInfo& file);

    /// Fresh from the camera, past the node map's cache.
    bool getIntegerParamValue(std::string name, int64_t& value);
    bool getStringParamValue(std::string name, std::string& value);

    bool readReg(uint64_t address, void* buffer, uint64_t length);
    bool writeReg(uint64_t address, const void* buffer, uint64_t length);

    void setSerialTimeout(uint32_t milliseconds);

    /// The log bridge of the protocol layer's driver: its levels onto the print log's.
    static void cLProtocolDllLog(uint32_t level, const char* format, const char* argument);

private:
    CLProtocol::CCLPort m_port;
    GenApi::CNodeMapRef m_nodeMap{"Device"};
    std::mutex m_mutex; ///< the feature reads and the register accesses
    uint32_t m_serialTimeout = 1000;
};

} // namespace Korva::KRGenTL
