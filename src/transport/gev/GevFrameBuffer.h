#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLFrameBuffer.h"
#include "transport/gev/Chunks.h"

#include <memory>

namespace Korva::KRGenTL {

/// One GVSP frame: its bytes, what its leader and trailer said, and its chunk parts. It has no lock: it belongs either
/// to its stream or to whoever fetched it.
class CGevFrameBuffer : public ITLFrameBuffer {
public:
    bool getImageBuffer(uint8_t*& data) override;
    bool getFrameStatus(uint32_t& status) override;
    bool getImageTimeStamp(uint64_t& timeStamp) override;
    bool getBlockId(uint64_t& blockId) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t bytes) override;
    bool freeDataMem() override;
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t& count) override;
    bool getChunkDataByIndex(uint32_t index, SPayloadPart& part) override;
    bool getImageWidth(uint32_t& width) override;
    bool getImageHeight(uint32_t& height) override;
    bool getDataLength(uint32_t& bytes) override;
    bool getPaddingX(uint32_t& padding) override;
    bool getPaddingY(uint32_t& padding) override;
    bool getImageFormat(uint32_t& pixelFormat) override;
    bool getRecvFrameTime(uint32_t& microseconds) override;
    bool getDataPtr(uint8_t*& data) override;
    bool getResendPacketCount(uint32_t& count) override;

    /// Begins a new frame: the parts of the last one are forgotten.
    void setFrameInfo(const SGigEFrameInfo& info);
    const SGigEFrameInfo& frameInfo() const { return m_info; }
    void setCompressInfo(const SImageCompressInfo& info) { m_compress = info; }

    /// The frame's bytes: those given to setDataMem(), else the buffer's own.
    MutableBytes getDataMem() const;
    /// What allocDataMem() was asked for, also when it had no need to allocate.
    uint32_t getDataMemSize() const { return m_dataMemSize; }
    /// Replaces the buffer's own memory by a larger block with the same content.
    bool growDataMem(uint32_t bytes);

    /// Shows a payload that lies in the driver's memory.
    void setDataMem(MutableBytes payload) { m_external = payload; }
    /// Keeps the driver's memory from being reused or freed until releaseDriverItem() or freeDataMem().
    void setDriverItem(std::shared_ptr<void> item) { m_driverItem = std::move(item); }
    /// Gives the driver's memory back and forgets all that points into it. False when none was held.
    bool releaseDriverItem();

    /// Finds the parts of the frame. False for a frame without chunks or without memory.
    bool parserChunk();

    /// Finds the parts of a compressed payload, whose image will be decoded into the buffer's own memory. For a frame
    /// higher than half of `heightLimit`, `secondHalfOffset` becomes the word that ends the compressed image.
    bool parserChunkOfCompress(MutableBytes payload, uint32_t decodedSize, uint32_t heightLimit,
                               uint32_t& secondHalfOffset);

    /// The frame's size becomes that of the decoded image; getDataLength() goes on giving the size received.
    void setDecodedSize(uint32_t bytes) { m_info.size = bytes; }

protected:
    /// A driver provides the memory of uncompressed frames, so none is allocated for them.
    void setExternalMemory(bool external) { m_externalMemory = external; }
    void setChunkTagOrder(Gvsp::TagOrder order) { m_tagOrder = order; }

private:
    enum class Image { asReceived, decoded };

    MutableBytes frameBytes() const;
    bool fitLeadingImage();
    std::optional<MutableBytes> findImage(Image form) const;
    bool hasParts() const;

    bool m_externalMemory = false;
    Gvsp::TagOrder m_tagOrder = Gvsp::TagOrder::bigEndian;
    std::shared_ptr<uint8_t> m_own;
    uint32_t m_dataMemSize = 0;
    MutableBytes m_external;
    std::shared_ptr<void> m_driverItem;

    SGigEFrameInfo m_info;
    uint32_t m_receivedSize = 0;
    std::vector<Gvsp::ChunkPart> m_parts; ///< the payload's last part first
    SImageCompressInfo m_compress;
};

/// A stack's frame buffer, which keeps the interface that it was made for.
class CInterfaceFrameBuffer : public TComponent<CGevFrameBuffer> {
protected:
    /// `versionName` is a literal.
    CInterfaceFrameBuffer(const char* versionName, TLInterfacePtr parent)
        : TComponent(versionName), m_parent(std::move(parent))
    {}

    const TLInterfacePtr& parent() const { return m_parent; }

private:
    const TLInterfacePtr m_parent;
};

} // namespace Korva::KRGenTL
