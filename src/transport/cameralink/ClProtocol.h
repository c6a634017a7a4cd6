#pragma once

#include "genapi/Exception.h"
#include "genapi/Interfaces.h"
#include "transport/common/ClserProxy.h"

#include <memory>
#include <string>
#include <vector>

/// The part of the GenICam CameraLink protocol layer that the CameraLink stack uses: ports of the serial library,
/// device-ID templates, probing, and a port object that reaches a connected camera. It has one protocol driver, for
/// cameras that speak GenCP over the serial line.
///
/// A port id is "clserVsp#" and the serial library's identifier of the port. A device ID is "GenCP#vendor#model#
/// version#serial number", and a template is one in which any of the four may be "*".
namespace CLProtocol {

using GenICam_String = std::string;
using GenICam_StringVector = std::vector<std::string>;

class CCLPort : public GenApi::IPort {
public:
    static constexpr const char* DriverName = "GenCP";
    static constexpr const char* LibraryPrefix = "clserVsp";

    CCLPort();
    ~CCLPort() override;

    /// Lines of this layer below that priority are not written.
    static void SetDefaultLogLevel(int level);
    static void GetDeviceIDTemplates(GenICam_StringVector& templates);
    static void GetPortIDs(GenICam_StringVector& portIds);

    /// The ID of the device on the port that matches the template; empty when none answers within the time-out.
    static GenICam_String ProbeDevice(const GenICam_String& portId, const GenICam_String& deviceIdTemplate,
                                      int timeoutMs);

    /// Opens the port and finds the device again. Throws GenApi::GenericException when it cannot.
    void Connect(const GenICam_String& portId, const GenICam_String& deviceId);
    void SetSerialTimeOut(uint32_t milliseconds);

    /// The text of the first description; the flag is accepted for the form of the call.
    GenICam_String GetXML(bool allowZip);
    void GetXMLIDs(GenICam_StringVector& ids);
    /// The text of the description with that ID, unzipped; empty when there is none.
    GenICam_String GetXML(const GenICam_String& xmlId, bool allowZip);

    GenApi::EAccessMode GetAccessMode() const override;
    /// A write of the camera's current baud rate moves the host's side of the line with it.
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;

private:
    struct Connection;
    struct Manifest;

    std::vector<Manifest> readManifest();
    Connection& connection() const;

    std::unique_ptr<Connection> m_connection;
    uint32_t m_serialTimeout = 1000;
};

} // namespace CLProtocol
