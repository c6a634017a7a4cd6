#pragma once

#include "qxsdk/driver/u3v_.h"
#include "transport/common/Component.h"
#include "transport/contract/TLInterface.h"
#include "transport/contract/TLStream.h"
#include "transport/gev/GevFrameBuffer.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace Korva::KRGenTL {

class CU3VDevice;

/// A frame of a USB3 Vision camera, shown in the driver's buffer.
class CU3VFrameBuffer final : public TComponent<CGevFrameBuffer> {
public:
    explicit CU3VFrameBuffer(TLInterfacePtr parent);

private:
    const TLInterfacePtr m_parent;
};

/// What a stream needs of its device: register access and the driver handle.
struct U3VStreamBinding {
    uint64_t handle = 0;
    uint64_t sirm = 0;
    /// Whether the camera streams over two cables now (its "Double Usb Connected"), asked at each start.
    std::function<bool()> twoCables;
    std::string serialNumber;
    std::function<bool(uint64_t address, uint32_t value)> writeRegister;
    std::function<std::optional<uint32_t>(uint64_t address)> readRegister;
    /// The device's "StreamEvent" thread, and what is handed to it.
    std::function<void(bool run)> streamEvents;
    std::function<void(const structStreamEventInfo& event)> pushStreamEvent;
};

/// One stream channel of a USB3 Vision camera. The driver fills its buffers; each frame is shown where it landed.
class CU3VStream final : public TComponent<ITLStream>, public IPayloadSizeSource {
public:
    explicit CU3VStream(uint16_t channel);
    ~CU3VStream() override;

    void bind(U3VStreamBinding binding);
    /// Stops streaming, and forgets the device.
    void unbind();
    void addSoftwareTrigger();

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
    bool setUrbTransfer(uint32_t size, uint32_t count) override;
    bool setExtraSize(uint32_t bytes) override;
    bool setVariableLen(bool variable) override;
    uint64_t getPayLoadSize() override { return m_payloadSize; }

    /// A notice of the driver's: a frame that it gave back, on the thread that fetched; or one of its own codes.
    void streamNotice(const U3VStreamEvent& event);

private:
    void stopStream();
    /// The frame as its leader, trailer and bytes bear it out; nothing when its lines cannot be told.
    std::optional<SGigEFrameInfo> describe(const U3VBufferRecord& record) const;
    /// A frame that cannot be described is not handed out: it is an image error, as a frame that the driver found
    /// short, and its buffer goes back to the driver.
    void giveUp(uint64_t handle, const U3VBufferRecord& record);
    bool fill(CGevFrameBuffer& frame, uint64_t handle, U3VBufferRecord* record, const SGigEFrameInfo& info);

    const uint16_t m_channel;
    std::atomic<uint32_t> m_payloadSize = 0;
    std::atomic<uint32_t> m_extraSize = 0;
    std::atomic<bool> m_variableLength = false;
    std::atomic<bool> m_started = false;
    std::atomic<uint64_t> m_softwareTriggers = 0;
    std::atomic<uint64_t> m_releasedFrames = 0;
    std::atomic<uint32_t> m_givenUp = 0; ///< frames not handed out for their geometry, since the statistics' reset

    std::atomic<uint32_t> m_pendingNotice = 0; ///< the code of a notice not yet logged
    std::mutex m_bindingMutex;                 ///< guards the binding
    U3VStreamBinding m_binding;

    std::mutex m_ringMutex; ///< guards the two below
    std::deque<TLFrameBufferPtr> m_ring;
    size_t m_capacity = 8;
};

/// The driver's notices of code 5 that the process's streams had, for the device's log lines.
uint32_t u3vStreamNotices();

} // namespace Korva::KRGenTL
