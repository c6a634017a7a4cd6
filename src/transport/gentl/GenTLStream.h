#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLStream.h"
#include "transport/gentl/GenTLFrameBuffer.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/StreamBuffers.h"

#include <condition_variable>
#include <deque>

namespace Korva::KRGenTL {

struct GenTLDeviceLink;

/// One data stream of a GenTL device. The library allocates the buffers and announces them to the producer; a
/// delivered frame points at one of them, and gives it back to the producer when the acquisition layer returns the
/// frame. A frame that the application holds keeps its buffer's memory past a stop and the close. Where the producer
/// takes no memory of its caller, it allocates the buffers, and each frame is a copy of its buffer.
///
/// getNextBuffer() may wait on one thread while the others run on other threads; a stop or a close wakes it.
class CGenTLStream final : public TComponent<ITLStream>, public IPayloadSizeSource {
public:
    explicit CGenTLStream(uint16_t channel);
    ~CGenTLStream() override;

    /// Refused where the camera's picture is larger than any frame can be and than the producer's payload, as when the
    /// producer's product of its sides wraps: no frame of that geometry could be delivered.
    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    /// Also drops every frame lent so far.
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    /// A frame that cannot be delivered as it is (too short, larger than its buffer, incomplete, without an address)
    /// goes straight back to the producer, and the wait goes on for the next within the time-out. Of such frames, and
    /// of failed waits, only the first few of each grab are logged as errors; a stop tells how many were lost.
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t& count) override;
    bool setBufferCount(uint32_t count) override;

    // The power-over-CoaXPress features of the frame grabber's interface module.
    bool getDoubleFeatureValue(const Infra::CString& name, double& value) override;
    bool setDoubleFeatureValue(const Infra::CString& name, double value) override;
    bool getIntFeatureValue(const Infra::CString& name, uint32_t& value) override;
    bool setIntFeatureValue(const Infra::CString& name, uint32_t value) override;

    uint64_t getPayLoadSize() override;

    /// The device attaches itself before init().
    bool setDevice(std::shared_ptr<GenTLDeviceLink> device, CTLInfo deviceInfo, TLInterfacePtr interface);
    /// Opens the data stream and reads the descriptions of the stream and interface modules.
    bool init();
    bool close();

    // The frame-grabber settings.
    bool isNeedReStartAcquisition();
    bool setStreamInfo(bool apply);
    void applyTapGeometry();

private:
    /// Fills the record from the producer's buffer information; false for a frame that must not be delivered.
    bool parseFrameInfo(GenTLFrameInfo& info, GenTL::BUFFER_HANDLE buffer, uint64_t bufferSize);
    /// True when the frame was handed out; false when it went back to the producer.
    bool deliver(const GenTL::EVENT_NEW_BUFFER_DATA& event, TLFrameBufferPtr& frame);
    void notifyStreamEvent(uint64_t blockId, uint64_t timeStamp);
    /// `priority` for the first lines of a grab about its waits and its buffers, and trace for the rest, so that a
    /// producer that fails every buffer at its full speed does not fill the log.
    int troubleLine(int priority);
    bool fitsCameraPicture() const;
    void readImageSize();
    bool openDescriptions();

    // Waits in EventGetData are counted, so that a stop or a close can wake them and wait until they are out. A
    // producer whose EventKill does not work still ends each wait within a slice, and every stop or close starts a
    // new round, which ends the waits of the last one.
    bool enterWait(uint64_t round);
    /// Read without the lock, once a fetch.
    uint64_t waitRound() const;
    /// True when the wait of `round` ended by a kill that an earlier round's stop left: the fetch waits again.
    bool leaveWait(uint64_t round, GenTL::GC_ERROR result);
    void killWaits();

    bool isCoaXPressDevice() const;
    /// The answer for a stream that is no CoaXPress grabber's (`otherDevices` for a device of another kind), or empty
    /// when the grabber is to be looked at.
    std::optional<bool> grabberCheck(bool otherDevices);
    std::pair<std::string, std::string> grabberTexts() const;

    const uint16_t m_streamIdx;
    std::atomic<uint64_t> m_payloadSize = 0;
    std::atomic<bool> m_isGeometry2YE = false;
    std::atomic<bool> m_isEuresys = false;

    std::shared_ptr<GenTLDeviceLink> m_device;
    CTLInfo m_deviceInfo;
    TLInterfacePtr m_pInterface;

    std::atomic<GenTL::DS_HANDLE> m_hDS = nullptr;
    std::atomic<GenTL::EVENT_HANDLE> m_hNewBufferEvent = nullptr;

    std::mutex m_bufferCountMutex;
    uint32_t m_bufferCount = 8;
    const std::shared_ptr<StreamBuffers> m_buffers;

    std::mutex m_ringMutex;
    std::deque<TLFrameBufferPtr> m_frameRing;
    size_t m_ringCapacity = 8;

    /// The lines of a grab that troubleLine() lets through at their own priority.
    static constexpr int TroubleLinesPerGrab = 10;
    std::atomic<int> m_troubleLines = 0;
    /// Frames of this grab that went back to the producer undelivered.
    std::atomic<uint64_t> m_dropped = 0;

    std::atomic<int64_t> m_width = 0;
    std::atomic<int64_t> m_height = 0;
    /// The camera's "PixelFormat" as last read with its size; stands in for a frame whose producer does not tell it.
    std::atomic<int64_t> m_pixelFormat = 0;

    std::recursive_mutex m_streamPortMutex;
    std::unique_ptr<CGenTLProtocolAdapter> m_pStreamPortAdapter;
    XmlFileInfo m_streamPortXml;
    std::recursive_mutex m_interfacePortMutex;
    std::unique_ptr<CGenTLProtocolAdapter> m_pInterfacePortAdapter;
    XmlFileInfo m_interfacePortXml;

    std::mutex m_waitMutex;
    std::condition_variable m_waitEnded;
    int m_waiters = 0;
    /// Kills that no wait has answered yet. A wait that was counted may already be past EventGetData when its kill
    /// comes, and a producer may keep such a kill for the next wait, even one of the next grab.
    int m_unansweredKills = 0;
    std::atomic<uint64_t> m_waitRound = 0; ///< changed under m_waitMutex
    bool m_closing = false;
};

} // namespace Korva::KRGenTL
