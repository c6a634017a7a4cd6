#pragma once

#include "qxsdk/core/StreamStatisticsInfo.h"
#include "transport/contract/ReservedSlots.h"
#include "transport/contract/TLFrameBuffer.h"

namespace Korva::KRGenTL {

// The default bodies use no argument, but the names document the calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

/// One stream channel of a device, bound to it by ITLDevice::openStreamChannel().
/// What a stack does not implement answers notSupported().
class ITLStream : public TReservedSlots<4> {
public:
    static const char* iid() { return "KRGenTL::Stream"; }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLStream* create(uint16_t channel) = 0;
    };

    /// `grabStrategy` is an EGrabStrategy.
    virtual bool acquisitionStart(uint32_t grabStrategy) { return notSupported(); }
    /// Wakes every waiting getNextBuffer() and drops all queued frames.
    virtual bool acquisitionStop() { return notSupported(); }
    /// The size of one frame, given before the buffers are made.
    virtual bool setPayLoadSize(uint32_t bytes) { return notSupported(); }
    /// The largest buffer count that is of use to this stack.
    virtual bool getRecommendBufferCount(uint32_t& count) { return notSupported(); }
    /// Gives a frame to the stream for filling.
    virtual bool queueBuffer(const TLFrameBufferPtr& frame) { return notSupported(); }
    /// Waits for the next complete frame.
    virtual bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) { return notSupported(); }
    virtual bool getLostFrameCount(uint32_t& count) { return notSupported(); }
    virtual bool setBufferCount(uint32_t count) { return notSupported(); }

    // Packet loss and resending (GigE Vision).
    virtual bool setInterPacketTimeout(uint32_t timeout) { return notSupported(); }
    virtual bool setSingleResendMaxPacketNum(uint32_t packets) { return notSupported(); }
    virtual bool setMaxLostPacketNum(uint32_t packets) { return notSupported(); }
    virtual bool setMaxResendRequestRetryByPacket(uint32_t retries) { return notSupported(); }

    /// Fills the technology part of the record.
    virtual bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) { return notSupported(); }
    virtual bool resetStatisticsInfo() { return notSupported(); }
    /// Drops the frames that wait for getNextBuffer().
    virtual bool clearFrameBuffer() { return notSupported(); }
    virtual bool setUrbTransfer(uint32_t size, uint32_t count) { return notSupported(); }

    // Frame-grabber boards (CameraLink).
    virtual bool setBoardConfig(uint16_t first, uint16_t second, const Infra::CString& filePath)
    {
        return notSupported();
    }
    /// `config` is the board's configuration record, whose layout the board type decides.
    virtual bool setBoardConfigEx(uint32_t boardType, const void* config) { return notSupported(); }
    virtual bool getParamValue(uint16_t parameter, uint32_t& value) { return notSupported(); }
    virtual bool setParamValue(uint16_t parameter, uint32_t value) { return notSupported(); }

    /// Takes effect at the next start.
    virtual bool setImageCompressInfo(const SImageCompressInfo& info) { return notSupported(); }
    /// Hands the compression settings on to a frame.
    virtual bool syncImageProcessInfo(const TLFrameBufferPtr& frame) { return notSupported(); }

    // Features of a producer's stream module (GenTL).
    virtual bool getDoubleFeatureValue(const Infra::CString& name, double& value) { return notSupported(); }
    virtual bool setDoubleFeatureValue(const Infra::CString& name, double value) { return notSupported(); }
    virtual bool getIntFeatureValue(const Infra::CString& name, uint32_t& value) { return notSupported(); }
    virtual bool setIntFeatureValue(const Infra::CString& name, uint32_t value) { return notSupported(); }

    /// The chunk bytes that follow the image in each transfer (USB3 Vision).
    virtual bool setExtraSize(uint32_t bytes) { return notSupported(); }
    /// Frames may be shorter than the payload size (USB3 Vision).
    virtual bool setVariableLen(bool variable) { return notSupported(); }
};

#pragma GCC diagnostic pop

/// Implemented as well by a stream that knows the size of a frame better than the device's features do.
class IPayloadSizeSource {
public:
    /// 0 when it cannot be determined.
    virtual uint64_t getPayLoadSize() = 0;

protected:
    ~IPayloadSizeSource() = default;
};

using TLStreamPtr = Component::TComPtr<ITLStream>;

} // namespace Korva::KRGenTL
