#pragma once

#include "transport/common/Component.h"
#include "transport/common/FrameInfo.h"
#include "transport/common/FrameRing.h"
#include "transport/contract/TLStream.h"
#include "transport/gentl/StreamBuffers.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

class CXPCaptureCardDevice;
class CXPPortGuard;
struct CXPBufferRecord;

/// The stream of a card's port: it announces the SDK's buffers on the port's data stream, lends each delivered one to
/// a frame buffer that the core queued, and queues it again when that frame comes back. It has no thread.
class CXPCaptureCardStream final : public TComponent<ITLStream>, public IPayloadSizeSource {
public:
    explicit CXPCaptureCardStream(uint16_t channel);
    ~CXPCaptureCardStream() override;

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t& count) override;
    bool setBufferCount(uint32_t count) override;
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;
    bool clearFrameBuffer() override;
    uint64_t getPayLoadSize() override;

    /// Bound by the device's openStreamChannel; null when the device goes, which also lets go of the buffers.
    void setDevice(CXPCaptureCardDevice* device);
    /// Before the port's data stream closes: the buffers that no frame holds are revoked, and the frames that come
    /// back later reach the SDK no more.
    void closeBuffers();
    /// Puts the camera's tap geometry in order for this stream.
    bool init();

    /// The link CRC error counters read at the last stop, links A to D.
    std::array<uint64_t, 4> crcErrors() const;

private:
    /// The device, its port's key and the guard of that port, as bound now.
    struct Binding {
        CXPCaptureCardDevice* device = nullptr;
        std::string key;
        CXPPortGuard* guard = nullptr;
    };
    /// The camera's geometry, read at the start: what a frame whose own says nothing has.
    struct Geometry {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pixelFormat = 0;
    };

    Binding binding() const;
    std::string key() const { return binding().key; }
    /// Held from reading the port's handles to the end of the calls on them, so that the card does not close the port
    /// meanwhile. Uses do not nest: none is held across a call of the protocol, which takes its own.
    static std::shared_lock<std::shared_mutex> usePort(const Binding& bound);
    bool announceBuffer(void* hDS, size_t count);
    /// The SDK's start of the port's acquisition and the camera's, under a use; false when the port is gone.
    bool startOn(const Binding& bound, void* announcedTo);
    /// Empty when the SDK does not tell the frame id, or when no geometry that fits the buffer is known.
    std::optional<SFrameInfo> parseFrameInfo(const CXPBufferRecord& record, const std::string& key);
    /// Where the SDK's numbers are 0, or picture more than the buffer holds, the camera's are taken.
    std::optional<SFrameInfo> settleGeometry(SFrameInfo info, const std::string& key) const;
    void readGeometry(CXPCaptureCardDevice& device, const std::string& key);
    void readCrcErrors();
    void setLineWidthForStripes();

    [[maybe_unused]] const uint16_t m_channel;
    std::atomic<uint64_t> m_payloadSize{0};
    mutable std::mutex m_bindingMutex; ///< guards the three below, which the grab thread reads while the device binds
    CXPCaptureCardDevice* m_pDevice = nullptr;
    std::string m_key;
    CXPPortGuard* m_guard = nullptr; ///< the proxy's, which outlives the stream
    mutable std::mutex m_geometryMutex;
    Geometry m_geometry;
    std::atomic<bool> m_bAcquiring{false};
    mutable std::mutex m_mutex; ///< guards the ring and the frames in it
    TFrameRing m_frameQueue;
    std::atomic<uint64_t> m_deliveredCount{0};
    std::atomic<uint64_t> m_releaseFrameTimes{0};
    /// The announced buffers, shared with the frames that hold them.
    const std::shared_ptr<StreamBuffers> m_buffers;
    std::array<std::atomic<uint64_t>, 4> m_crcError{};
};

} // namespace Korva::KRGenTL
