#pragma once

#include "transport/contract/ReservedSlots.h"
#include "transport/contract/TLErrors.h"
#include "transport/contract/TLInterface.h"
#include "transport/contract/TLRecords.h"

namespace Korva::KRGenTL {

// The default bodies use no argument, but the names document the calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

/// The memory and the metadata of one frame. It belongs to the stream from queueBuffer() until getNextBuffer() hands
/// it out, and must not be read in between. What a stack does not implement answers notSupported().
///
/// The core only ever drops its references, so the destructor must free the memory. A frame that the application holds
/// keeps its bytes readable after the stream has stopped or is gone.
class ITLFrameBuffer : public TReservedSlots<13> {
public:
    static const char* iid() { return "KRGenTL::FrameBuffer"; }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLFrameBuffer* create(TLInterfacePtr parent) = 0;
    };

    /// The first pixel.
    virtual bool getImageBuffer(uint8_t*& data) { return notSupported(); }
    virtual bool getFrameStatus(uint32_t& status) { return notSupported(); }
    virtual bool getImageTimeStamp(uint64_t& timeStamp) { return notSupported(); }
    virtual bool getBlockId(uint64_t& blockId) { return notSupported(); }
    virtual bool getPayLoadType(uint32_t& payloadType) { return notSupported(); }
    virtual bool allocDataMem(uint32_t bytes) { return notSupported(); }
    virtual bool freeDataMem() { return notSupported(); }
    virtual bool getImageSize(uint32_t& bytes) { return notSupported(); }
    virtual bool getChunkCount(uint32_t& count) { return notSupported(); }
    virtual bool getChunkDataByIndex(uint32_t index, SPayloadPart& part) { return notSupported(); }
    virtual bool getImageWidth(uint32_t& width) { return notSupported(); }
    virtual bool getImageHeight(uint32_t& height) { return notSupported(); }
    /// Bytes received, chunks included.
    virtual bool getDataLength(uint32_t& bytes) { return notSupported(); }
    virtual bool getPaddingX(uint32_t& padding) { return notSupported(); }
    virtual bool getPaddingY(uint32_t& padding) { return notSupported(); }
    virtual bool getImageFormat(uint32_t& pixelFormat) { return notSupported(); }
    /// From the first packet of the frame to its last.
    virtual bool getRecvFrameTime(uint32_t& microseconds) { return notSupported(); }
    /// The payload as it was received.
    virtual bool getDataPtr(uint8_t*& data) { return notSupported(); }
    virtual bool getResendPacketCount(uint32_t& count) { return notSupported(); }
};

#pragma GCC diagnostic pop

using TLFrameBufferPtr = Component::TComPtr<ITLFrameBuffer>;

} // namespace Korva::KRGenTL
