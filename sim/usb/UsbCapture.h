#pragma once

#include "sim/usb/UsbBus.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace Sim {

/// Writes what crosses a simulated bus as a capture in the format of Linux's usbmon (pcap, link type 220), which
/// protocol analysers read: OUT transfers as submitted, IN transfers as completed.
class UsbCapture {
public:
    /// Taps the bus until destroyed; the bus must outlive it.
    UsbCapture(UsbBus& bus, const std::string& path);
    ~UsbCapture();

    UsbCapture(const UsbCapture&) = delete;
    UsbCapture& operator=(const UsbCapture&) = delete;

private:
    void record(const std::string& portPath, uint8_t endpoint, ByteView data);

    UsbBus& m_bus;
    std::mutex m_mutex;
    FILE* m_file;
    uint64_t m_id = 0;
};

} // namespace Sim
