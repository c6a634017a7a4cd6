#pragma once

#include "transport/common/ClserProxy.h"
#include "transport/contract/TLInfo.h"

#include <atomic>
#include <memory>

namespace Korva::KRGenTL {

/// The description file of a card camera, as the protocol reads it.
struct CardCamXmlFile {
    std::vector<uint8_t> data; ///< the file, then four zero bytes
    uint32_t size = 0;
    std::string name;
};

/// GenCP with a camera behind a CameraLink serial port of a frame grabber, through the serial library. It finds the
/// rate at which the camera answers, and remembers it for the port; it reads the description file at the fastest rate
/// that the camera offers, and sets the camera's rate back. The exchanges of all objects in the process take turns.
class CCLCardCamProtocol {
public:
    CCLCardCamProtocol();
    /// Closes the port.
    ~CCLCardCamProtocol();

    /// Opens the port of that index (decimal text) and finds a rate. On false the port may still be open.
    bool connectDevice(const std::string& portId, const std::string& deviceId);
    /// Closes the port; always true.
    bool disConnectDevice();
    /// Appends the camera's identity to the record. The port is closed in every outcome; a port that the settings
    /// switch off is never opened.
    bool discoveryDevice(CTLInfo& info, const std::string& portId, const std::string& deviceId);
    /// The port stays open on success, and is closed on failure.
    bool getXMLDescription(CardCamXmlFile& file, const std::string& vendor);

    bool readRegister(uint64_t address, uint8_t* buffer, const uint32_t* length);
    bool writeRegister(uint64_t address, const uint8_t* buffer, const uint32_t* length);

    static const char* getBaudrateStr(uint32_t rate);
    void setSerialTimeOut(uint32_t milliseconds) { m_answerTimeoutMs = milliseconds; }
    bool getDeviceHandle(void*& handle) const;
    bool isOpen() const;

    /// Ends a rate search, and refuses every exchange until the next connectDevice(), as a close does.
    void interrupt();

    static constexpr uint64_t ProbeAddress = 0x0000;
    static constexpr uint64_t BaudRateBlock = 0x01D8;

private:
    bool answersAt(uint32_t rate, bool set);
    bool readWord(uint64_t address, uint32_t& value);
    void usePieceSizeOf(uint32_t rate);

    std::unique_ptr<CSerialPort> m_port;
    std::unique_ptr<GenCp::StreamLink> m_link;
    std::unique_ptr<GenCp::Engine> m_engine;
    std::atomic<uint32_t> m_answerTimeoutMs = 1000;
    uint64_t m_cameraBaudRateAddr = 0;
    std::string m_deviceId;
    std::atomic<bool> m_interrupted = false;
};

} // namespace Korva::KRGenTL
