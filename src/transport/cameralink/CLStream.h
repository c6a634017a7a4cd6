#pragma once

#include "transport/common/Component.h"
#include "transport/common/FrameInfo.h"
#include "transport/common/FrameRing.h"
#include "transport/contract/TLStream.h"

#include <condition_variable>
#include <mutex>

namespace Korva::KRGenTL {

class CCLDevice;

/// The stream of a CameraLink camera whose images arrive on a frame grabber of another maker. It holds the rings and
/// the rules that the core relies on, and answers each board operation for the board's family. No family has an
/// acquisition body here, so no frame reaches the ready ring but through a body's completion step.
class CCLStream final : public TComponent<ITLStream>, public IPayloadSizeSource {
public:
    explicit CCLStream(uint16_t channel);
    ~CCLStream() override;

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t&) override { return false; }
    bool setBufferCount(uint32_t count) override;
    bool setBoardConfig(uint16_t first, uint16_t second, const Infra::CString& filePath) override;
    bool setBoardConfigEx(uint32_t boardType, const void* config) override;
    bool getParamValue(uint16_t parameter, uint32_t& value) override;
    bool setParamValue(uint16_t parameter, uint32_t value) override;

    /// The payload size that the board decides: a token 10 for the Euresys family, whose grabber holds the frames.
    uint64_t getPayLoadSize() override;

    bool setDevice(CCLDevice* device, const TLInterfacePtr& interface);
    /// Takes the board type from the interface's name.
    bool init();
    bool uninit();

    /// From a family body.
    void postStreamEvent(uint32_t channel, uint64_t blockId, uint64_t timeStamp, uint32_t kind, uint32_t eventCode);
    /// A Dalsa transfer is complete: the frame at the head of the queue is filled from `image` and made ready.
    void parseStreamInfoDalsa(const uint8_t* image);

    /// The pixel format of a board's image-format code, written into `info`; 0 for a code that is not known.
    static int convertImageFormatEuresys(uint32_t code, SFrameInfo& info);
    static int convertImageFormatDalsa(uint32_t code, SFrameInfo& info);

    int32_t boardType() const { return m_boardType; }
    size_t queuedCount() const;
    size_t queueCapacity() const;
    /// What a family body learns of its board's frames.
    void setBoardImage(uint32_t width, uint32_t height, uint32_t imageFormat);

private:
    bool notSupported(const char* text = nullptr) const;

    uint16_t m_channel;
    uint32_t m_payloadSize = 0;
    CCLDevice* m_pDevice = nullptr;
    TLInterfacePtr m_interface;
    std::mutex m_bufferCountMutex;
    uint32_t m_bufferCount = 8;
    bool m_bAcquiring = false;
    int32_t m_boardType = 255;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_imageFormat = 0;

    mutable std::mutex m_frameQueueMutex; ///< before m_readyQueueMutex
    TFrameRing m_frameQueue{8};
    std::mutex m_readyQueueMutex;
    TFrameRing m_readyQueue{8};
    std::condition_variable m_ready;
};

} // namespace Korva::KRGenTL
