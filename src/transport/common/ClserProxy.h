#pragma once

#include "platform/ClSerial.h"
#include "platform/SharedLibrary.h"
#include "transport/common/GenCp.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace Korva::KRGenTL {

/// The process's one loader of the CameraLink serial library "libclserVsp.so". It is loaded from the folder of this
/// library alone: a library that a working directory could plant would run in every program that discovers. It also
/// holds the GenCP request ids of the serial channels, and the baud rate last set on each port.
class ClserProxy {
public:
    static constexpr const char* LibraryName = "libclserVsp.so";

    static ClserProxy& getInstance();

    /// Loads the library and resolves all twelve functions; a library that lacks one is refused, and a later call
    /// tries again. True at once when loaded.
    bool LoadDll();
    void UnLoadDll();
    bool isLoaded() const { return m_bLoaded.load(std::memory_order_acquire); }

    /// 0, 1, ... 0xFFFF, 0x1001, ...
    uint16_t nextRequestId() { return m_requestIds.next(); }
    GenCp::RequestIds& requestIds() { return m_requestIds; }

    /// The baud-rate bit last set on a port; an empty id is not kept, and an unknown one gives 0.
    void setPortBaudRate(const std::string& portId, uint32_t rate);
    uint32_t getPortBaudRate(const std::string& portId) const;

    /// The folder that LoadDll() loads from; by default that of the file holding this code. For tests.
    static void setLibraryFolder(std::string folder);

    // Null until LoadDll() has succeeded; valid while the library stays loaded.
    Platform::ClSerial::FlushPort clFlushPort = nullptr;
    Platform::ClSerial::GetManufacturerInfo clGetManufacturerInfo = nullptr;
    Platform::ClSerial::SerialInit clSerialInit = nullptr;
    Platform::ClSerial::GetNumSerialPorts clGetNumSerialPorts = nullptr;
    Platform::ClSerial::SerialRead clSerialRead = nullptr;
    Platform::ClSerial::SerialWrite clSerialWrite = nullptr;
    Platform::ClSerial::SerialClose clSerialClose = nullptr;
    Platform::ClSerial::GetSerialPortIdentifier clGetSerialPortIdentifier = nullptr;
    Platform::ClSerial::GetNumBytesAvail clGetNumBytesAvail = nullptr;
    Platform::ClSerial::GetSupportedBaudRates clGetSupportedBaudRates = nullptr;
    Platform::ClSerial::SetBaudRate clSetBaudRate = nullptr;
    Platform::ClSerial::GetErrorText clGetErrorText = nullptr;

    ClserProxy() = default;

private:
    void forgetFunctions();

    GenCp::RequestIds m_requestIds{0};
    std::mutex m_loadMutex; ///< guards loading and unloading
    Platform::SharedLibrary m_library;
    std::atomic<bool> m_bLoaded{false};
    mutable std::mutex m_proxyMutex; ///< guards m_portBaudRates
    std::map<std::string, uint32_t> m_portBaudRates;
};

/// One open port of the serial library, closed with the object. Reads and writes are whole or fail.
class CSerialPort final : public GenCp::IByteStream {
public:
    /// Opens the port of that index; on failure `error` holds the library's code, and `noHandle` (when given) tells
    /// whether the library answered success without a handle.
    static std::unique_ptr<CSerialPort> open(uint32_t index, int& error, bool* noHandle = nullptr);
    ~CSerialPort() override;

    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    int32_t write(Bytes bytes, std::chrono::milliseconds timeout) override;
    int32_t read(MutableBytes buffer, std::chrono::milliseconds timeout) override;
    size_t readSome(MutableBytes buffer, std::chrono::milliseconds wait) override;

    /// The library's reference of the open port.
    void* handle() const { return m_handle; }
    /// 0 or the library's code.
    int setBaudRate(uint32_t rate);
    /// The rates that the port supports, or none with the library's code in `error`.
    std::optional<uint32_t> supportedBaudRates(int& error);

private:
    CSerialPort(ClserProxy& proxy, void* handle) : m_proxy(proxy), m_handle(handle) {}

    ClserProxy& m_proxy;
    void* const m_handle;
};

/// The port ids of the serial library, in index order; empty when it cannot be loaded.
std::vector<std::string> serialPortIdentifiers();

} // namespace Korva::KRGenTL
