#pragma once

#include "transport/contract/TLStream.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Korva::GenICam {

/// The core's handle on one transport-layer stream. Each operation is ITLStream's of the same name, and answers false,
/// silently, when the wrapper holds no stream. The stream serialises what it needs.
class CTLStreamWrap {
public:
    /// The sole right to start and stop the stream. It ends with its last copy, and does not keep the stream alive.
    using Claim = std::shared_ptr<const void>;

    explicit CTLStreamWrap(const KRGenTL::TLStreamPtr& stream) : m_stream(stream) {}

    KRGenTL::TLStreamPtr getTLStream() const { return m_stream; }

    /// Marks the stream's channel closed. A fetch or a release may still hold the wrapper for a moment.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    /// Empty while another claim exists.
    Claim claim()
    {
        const std::lock_guard lock(m_claimMutex);
        if (!m_claim.expired())
            return nullptr;
        Claim granted = std::make_shared<bool>();
        m_claim = granted;
        return granted;
    }
    /// Whether a claim exists: a grab holds the stream.
    bool isClaimed()
    {
        const std::lock_guard lock(m_claimMutex);
        return !m_claim.expired();
    }

    bool acquisitionStart(uint32_t grabStrategy) { return m_stream && m_stream->acquisitionStart(grabStrategy); }
    bool acquisitionStop() { return m_stream && m_stream->acquisitionStop(); }
    bool setPayLoadSize(uint32_t bytes) { return m_stream && m_stream->setPayLoadSize(bytes); }
    bool getRecommendBufferCount(uint32_t& count) { return m_stream && m_stream->getRecommendBufferCount(count); }
    bool queueBuffer(const KRGenTL::TLFrameBufferPtr& frame) { return m_stream && m_stream->queueBuffer(frame); }
    bool getNextBuffer(KRGenTL::TLFrameBufferPtr& frame, uint32_t timeoutMs)
    {
        return m_stream && m_stream->getNextBuffer(frame, timeoutMs);
    }
    bool getLostFrameCount(uint32_t& count) { return m_stream && m_stream->getLostFrameCount(count); }
    bool setBufferCount(uint32_t count) { return m_stream && m_stream->setBufferCount(count); }

    bool setInterPacketTimeout(uint32_t timeout) { return m_stream && m_stream->setInterPacketTimeout(timeout); }
    bool setSingleResendMaxPacketNum(uint32_t packets)
    {
        return m_stream && m_stream->setSingleResendMaxPacketNum(packets);
    }
    bool setMaxLostPacketNum(uint32_t packets) { return m_stream && m_stream->setMaxLostPacketNum(packets); }
    bool setMaxResendRequestRetryByPacket(uint32_t retries)
    {
        return m_stream && m_stream->setMaxResendRequestRetryByPacket(retries);
    }

    bool getStatisticsInfo(StreamStatisticsInfo& statistics)
    {
        return m_stream && m_stream->getStatisticsInfo(statistics);
    }
    bool resetStatisticsInfo() { return m_stream && m_stream->resetStatisticsInfo(); }
    bool clearFrameBuffer() { return m_stream && m_stream->clearFrameBuffer(); }
    bool setUrbTransfer(uint32_t size, uint32_t count) { return m_stream && m_stream->setUrbTransfer(size, count); }

    bool setBoardConfig(uint16_t first, uint16_t second, const Infra::CString& filePath)
    {
        return m_stream && m_stream->setBoardConfig(first, second, filePath);
    }
    bool setBoardConfigEx(uint32_t boardType, const void* config)
    {
        return m_stream && m_stream->setBoardConfigEx(boardType, config);
    }
    bool getParamValue(uint16_t parameter, uint32_t& value)
    {
        return m_stream && m_stream->getParamValue(parameter, value);
    }
    bool setParamValue(uint16_t parameter, uint32_t value)
    {
        return m_stream && m_stream->setParamValue(parameter, value);
    }

    bool setImageCompressInfo(const KRGenTL::SImageCompressInfo& info)
    {
        return m_stream && m_stream->setImageCompressInfo(info);
    }
    bool syncImageProcessInfo(const KRGenTL::TLFrameBufferPtr& frame)
    {
        return m_stream && m_stream->syncImageProcessInfo(frame);
    }

    bool getDoubleFeatureValue(const Infra::CString& name, double& value)
    {
        return m_stream && m_stream->getDoubleFeatureValue(name, value);
    }
    bool setDoubleFeatureValue(const Infra::CString& name, double value)
    {
        return m_stream && m_stream->setDoubleFeatureValue(name, value);
    }
    bool getIntFeatureValue(const Infra::CString& name, uint32_t& value)
    {
        return m_stream && m_stream->getIntFeatureValue(name, value);
    }
    bool setIntFeatureValue(const Infra::CString& name, uint32_t value)
    {
        return m_stream && m_stream->setIntFeatureValue(name, value);
    }

    bool setExtraSize(uint32_t bytes) { return m_stream && m_stream->setExtraSize(bytes); }
    bool setVariableLen(bool variable) { return m_stream && m_stream->setVariableLen(variable); }

private:
    const KRGenTL::TLStreamPtr m_stream;
    std::atomic<bool> m_closed = false;

    std::mutex m_claimMutex;
    Claim::weak_type m_claim;
};

} // namespace Korva::GenICam
