#pragma once

#include "qxsdk/driver/pcie_cl.h"
#include "transport/common/DriverFrameBuffer.h"
#include "transport/common/FrameRing.h"
#include "transport/common/InterfaceBase.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLStream.h"

#include <atomic>
#include <mutex>

namespace Korva::KRGenTL {

/// One serial port of a CameraLink frame grabber, and the camera found behind it.
class CCLCardCamInterface final : public CInterfaceBase {
public:
    /// Named by the port's identifier text.
    explicit CCLCardCamInterface(const CTLInfo& info) : CInterfaceBase("CLCardCameraVisionInterface", info, "Device ID")
    {}

    bool discoveryDeviceList() override;

    /// The COM name at the end of a port identifier such as "card (COM12)"; empty without one.
    static std::string comNameOf(const std::string& deviceId);
};

/// One frame of a card camera: it shows the capture card's driver buffer. A fresh one reports no size.
class CCLCardCamFrameBuffer final : public CDriverFrameBuffer {
public:
    explicit CCLCardCamFrameBuffer(TLInterfacePtr = {}) : CDriverFrameBuffer("CLCardCameraVisionFrameBuffer") {}

    bool getChunkCount(uint32_t& count) override
    {
        count = 0;
        return true;
    }
};

/// The images of a card camera, through the capture card's driver. Nothing registers it: the device is handed one.
class CCLCardCamStream final : public TComponent<ITLStream> {
public:
    explicit CCLCardCamStream(uint16_t channel) : TComponent("CLCardCameraVisionStream"), m_channel(channel) {}
    ~CCLCardCamStream() override;

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t&) override { return false; }
    bool setBufferCount(uint32_t count) override;
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;

    bool setDevice(ITLDevice* device);
    bool setHandle(PCIE_CL_HANDLE handle);

private:
    const uint16_t m_channel;
    std::atomic<uint32_t> m_payloadSize = 0;
    std::atomic<ITLDevice*> m_pDevice = nullptr;
    std::atomic<PCIE_CL_HANDLE> m_hDevice = 0;
    std::atomic<bool> m_bAcquiring = false;
    std::mutex m_mutex; ///< guards the ring
    TFrameRing m_FrameBufferQueue{8};
};

/// Registers the system, interface and device factories under "CLCardCameraVision"; a second call registers nothing.
void registerCLCardCamFactories();

} // namespace Korva::KRGenTL
