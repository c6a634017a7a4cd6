#pragma once

#include "core/acquisition/InternalStreamSource.h"
#include "qxsdk/genicam/StreamSource.h"

namespace Korva::GenICam {

class CStreamSource final : public IStreamSource {
public:
    CStreamSource(const Memory::TSharedPtr<CInternalCamera>& camera, uint16_t channelId) : m_source(camera, channelId)
    {}
    ~CStreamSource() override = default;

    bool startGrabbing(uint64_t limit, EGrabStrategy strategy) override
    {
        return m_source.startGrabbing(limit, strategy);
    }
    bool stopGrabbing() override { return m_source.stopGrabbing(); }
    bool isGrabbing() override { return m_source.isGrabbing(); }
    bool getFrame(CFrame& frame, uint32_t timeoutMs) override { return m_source.getFrame(frame, timeoutMs); }
    bool attachGrabbing(Proc proc) override { return m_source.attachGrabbing(proc); }
    bool detachGrabbing(Proc proc) override { return m_source.detachGrabbing(proc); }
    bool setBufferCount(uint32_t count) override { return m_source.setBufferCount(count); }
    bool attachGrabbingEx(ProcEx proc, void* pUser) override { return m_source.attachGrabbingEx(proc, pUser); }
    bool detachGrabbingEx(ProcEx proc, void* pUser) override { return m_source.detachGrabbingEx(proc, pUser); }
    bool setInterPacketTimeout(uint32_t timeout) override { return m_source.setInterPacketTimeout(timeout); }
    bool setSingleResendMaxPacketNum(uint32_t count) override { return m_source.setSingleResendMaxPacketNum(count); }
    bool setMaxLostPacketNum(uint32_t count) override { return m_source.setMaxLostPacketNum(count); }
    bool getStatisticsInfo(StreamStatisticsInfo& info) override { return m_source.getStatisticsInfo(info); }
    bool resetStatisticsInfo() override { return m_source.resetStatisticsInfo(); }
    bool clearFrameBuffer() override { return m_source.clearFrameBuffer(); }
    bool setUrbTransfer(uint32_t count, uint32_t size) override { return m_source.setUrbTransfer(count, size); }

    bool setMaxResendRequestRetryByPacket(uint32_t count) override
    {
        return m_source.setMaxResendRequestRetryByPacket(count);
    }

private:
    CInternalStreamSource m_source;
};

} // namespace Korva::GenICam
