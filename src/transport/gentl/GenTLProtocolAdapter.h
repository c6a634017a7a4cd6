#pragma once

#include "genapi/NodeMapRef.h"
#include "transport/contract/TLInfo.h"
#include "transport/gentl/GenTLPort.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// A module's description file, as its port serves it.
struct XmlFileInfo {
    /// The meaningful bytes, followed by one zero byte.
    std::vector<uint8_t> pData;
    uint32_t iDataSize = 0;
    /// The file-name part of the URL, such as "Camera.zip".
    std::string strFileName;
    bool zipped = false;

    void clear()
    {
        pData = {};
        iDataSize = 0;
    }
};

/// Through which the bridge speaks to the interfaces, devices and ports of the producer. Each owner has its own; the
/// name it is given is that of the port node that its node maps bind ("Device", "StreamPort", "InterfacePort").
///
/// Every operation holds the adapter's lock, which a thread may take again. No exception leaves an adapter.
class CGenTLProtocolAdapter {
public:
    explicit CGenTLProtocolAdapter(std::string portName);
    virtual ~CGenTLProtocolAdapter();

    CGenTLProtocolAdapter(const CGenTLProtocolAdapter&) = delete;
    CGenTLProtocolAdapter& operator=(const CGenTLProtocolAdapter&) = delete;

    void setAnswerTimeout(uint32_t milliseconds) { m_nAnswerTimeout = milliseconds; }
    uint32_t getAnswerTimeout() const { return m_nAnswerTimeout; }

    /// Opens the interface when `interfaceHandle` is none, and appends one record for each of its devices. Re-opens
    /// the producer first when none of its devices is found or connected yet (foreign producers only). Leaves the
    /// interface open on success, and closes it on failure.
    ///
    /// A module that an open or opening device stands on is never closed or reopened here; the handles change only
    /// under the mutex of the open devices.
    bool discoveryDevice(std::atomic<GenTL::TL_HANDLE>& system, const std::string& interfaceId,
                         std::atomic<GenTL::IF_HANDLE>& interfaceHandle, std::vector<CTLInfo>& devices,
                         std::string producerPath);
    /// Opens a device with control access, and its port. On failure nothing stays open, and lastOpenResult() tells
    /// what the producer answered the open.
    bool connectDevice(GenTL::IF_HANDLE interfaceHandle, const std::string& deviceId, GenTL::DEV_HANDLE& device,
                       GenTL::PORT_HANDLE& port);
    GenTL::GC_ERROR lastOpenResult() const { return m_openResult; }
    /// Closes the device and drops the device node map.
    void disconnectDevice(GenTL::DEV_HANDLE device);

    /// Reads the description of a device or data-stream module and builds the device node map over `port`.
    bool getXMLDescription(GenTL::PORT_HANDLE port, XmlFileInfo& info, std::string producerPath);
    /// The same for an interface module, into the interface-port node map.
    bool getInterfacePortXMLDescription(GenTL::PORT_HANDLE port, XmlFileInfo& info);

    // Features by name. Integer, enumeration and string reads always reach the module.
    bool getIntegerParamValue(const std::string& name, int64_t& value);
    bool setIntegerParamValue(const std::string& name, int64_t value);
    bool getEnumParamValue(const std::string& name, int64_t& value);
    bool setEnumParamValue(const std::string& name, int64_t value);
    bool getEnumParamValueSymbol(const std::string& name, std::string& symbol);
    bool setEnumParamValueBySymbol(const std::string& name, const std::string& symbol);
    bool getStringParamValue(const std::string& name, std::string& value);

    // Features of the interface-port node map.
    bool getFloatParamValue(const std::string& name, double& value);
    bool execute(const std::string& name);
    bool getInterfaceEnumParamValue(const std::string& name, int64_t& value);
    bool setInterfaceEnumParamValue(const std::string& name, int64_t value);

    /// One port access each; false on any failure.
    bool readReg(uint64_t address, void* buffer, int64_t length);
    bool writeReg(uint64_t address, const void* buffer, int64_t length);

    /// The port handle that the node maps use now.
    GenTL::PORT_HANDLE portHandle() const { return m_ctiPort.portHandle(); }

private:
    using NodeMap = std::shared_ptr<GenApi::CNodeMapRef>;

    bool readDescription(GenTL::PORT_HANDLE port, XmlFileInfo& info, const std::string& producerPath);
    bool buildNodeMap(GenTL::PORT_HANDLE port, const XmlFileInfo& info, NodeMap& map);
    /// A module's description may name its one port otherwise than the adapter does.
    bool connectOnlyPort(GenApi::CNodeMapRef& map);
    void dropDeviceNodeMap();

    template <class Node>
    Node* findNode(const NodeMap& map, const std::string& name) const;
    /// Runs `action` on the node of that name and type under the lock; a GenICam failure is logged with the name.
    template <class Node, class Action>
    bool onNode(const NodeMap& map, const std::string& name, Action&& action);
    /// The same in the interface-port map, where a failure also becomes the thread's last error 8.
    template <class Node, class Action>
    bool onInterfaceNode(const std::string& name, const char* missing, Action&& action);

    CGenTLCTIPort m_ctiPort;
    NodeMap m_pDeviceNodeMap;
    NodeMap m_pInterfacePortNodeMap;
    std::recursive_mutex m_mutex; ///< guards the port and the two node maps
    const std::string m_strPortName;
    uint32_t m_nAnswerTimeout = 1000;
    GenTL::GC_ERROR m_openResult = GenTL::GC_ERR_SUCCESS;
};

/// Opens the interface on the system module unless it is open already; false, with the reason logged, when it cannot.
/// The caller holds the mutex of the open devices.
bool openInterface(const std::atomic<GenTL::TL_HANDLE>& system, const std::string& interfaceId,
                   std::atomic<GenTL::IF_HANDLE>& interfaceHandle);

/// The file name, address and size of a description that a module's URL names; only "local:" URLs are served.
struct DescriptionLocation {
    std::string fileName;
    uint64_t address = 0;
    uint32_t size = 0;
    bool zipped = false;
};

/// Empty, with the reason logged, for a URL that names no local description.
std::optional<DescriptionLocation> parseDescriptionUrl(const std::string& url);

} // namespace Korva::KRGenTL
