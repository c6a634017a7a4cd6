#pragma once

#include "transport/common/Component.h"
#include "transport/gige/DriverReception.h"
#include "transport/gige/SocketReception.h"

namespace Korva::KRGenTL {

/// One stream channel of a GigE Vision device. Any thread may call it.
///
/// Lock order: the control lock, then those of the reception. Fetching and queueing never take the control lock, so
/// they do not wait for the register reads of a start.
class CGigeStream final : public TComponent<IChannelStream> {
public:
    explicit CGigeStream(uint16_t channel);

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t& count) override;
    bool setBufferCount(uint32_t count) override;
    bool setInterPacketTimeout(uint32_t timeout) override;
    bool setSingleResendMaxPacketNum(uint32_t packets) override;
    bool setMaxLostPacketNum(uint32_t packets) override;
    bool setMaxResendRequestRetryByPacket(uint32_t retries) override;
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;
    bool clearFrameBuffer() override;
    bool setImageCompressInfo(const SImageCompressInfo& info) override;
    bool syncImageProcessInfo(const TLFrameBufferPtr& frame) override;

    void setDeviceObject(std::shared_ptr<IStreamHost> host, const TLInterfacePtr& adapter) override;
    void setStreamSocket(std::shared_ptr<BQX::CSockDgram> socket, uint32_t packetSize, uint32_t deviceIp) override;
    void setDriverHandle(std::shared_ptr<FilterBinding> binding) override;
    void releaseChannel() override;
    void setMulticastMonitor(bool on) override;
    void addSoftwareTriggerCount() override;
    uint16_t getChannel() const override { return m_reporter.channel(); }
    bool isGrabbing() const override { return m_grabbing; }

private:
    Reception& reception();
    uint32_t readPacketSize(IStreamHost& host) const;
    void stop();

    StreamReporter m_reporter;
    std::shared_ptr<FilterBinding> m_binding; ///< under the control lock
    SocketReception m_socketReception{m_reporter};
    DriverReception m_driverReception{m_reporter};
    std::atomic<bool> m_useDriver = false;
    std::atomic<bool> m_grabbing = false;
    std::atomic<uint32_t> m_bufferCapacity = 8;

    std::mutex m_controlMutex; ///< held while binding, starting and stopping; guards the settings
    Reception::Settings m_settings;
};

} // namespace Korva::KRGenTL
