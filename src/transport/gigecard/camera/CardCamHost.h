#pragma once

#include "qxsdk/driver/pcie_gige.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace Korva::KRGenTL {

class CGigECardCamDevice;

/// What a card camera's stream needs of its device. It outlives the device, whose requests then fail.
class CCardCamHost {
public:
    explicit CCardCamHost(CGigECardCamDevice& device) : m_device(&device) {}

    /// The device is going; waits for a call in progress.
    void detach();

    PCIE_GIGE_HANDLE driverHandle();
    /// The stream packet size in force, after the packet-size register has been rewritten as the card needs it.
    uint32_t refreshPacketSize();
    bool hasExtendedIds();
    /// "Serial Number(Port_STR)", for the log.
    std::string portInfo();

private:
    std::mutex m_mutex; ///< held during each call into the device
    CGigECardCamDevice* m_device;
};

} // namespace Korva::KRGenTL
