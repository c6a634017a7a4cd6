#pragma once

#include "transport/common/Component.h"
#include "transport/common/FrameInfo.h"
#include "transport/contract/TLFrameBuffer.h"

namespace Korva::KRGenTL {

/// A frame buffer whose stream tells it of each frame with an SFrameInfo: what such a frame answers alike in every
/// stack. Its memory, payload type and chunks are the stack's own.
class CFrameInfoBuffer : public TComponent<ITLFrameBuffer> {
public:
    bool getFrameStatus(uint32_t& status) override;
    bool getImageTimeStamp(uint64_t& timeStamp) override;
    bool getBlockId(uint64_t& blockId) override;
    /// False while the width is not known (0).
    bool getImageWidth(uint32_t& width) override;
    /// False while the height is not known (0).
    bool getImageHeight(uint32_t& height) override;
    bool getPaddingX(uint32_t& padding) override;
    bool getPaddingY(uint32_t& padding) override;
    bool getImageFormat(uint32_t& pixelFormat) override;

    void setFrameInfo(const SFrameInfo& info) { m_info = info; }

protected:
    /// `versionName` is a literal.
    explicit CFrameInfoBuffer(const char* versionName) : TComponent(versionName) {}

    const SFrameInfo& info() const { return m_info; }

private:
    SFrameInfo m_info;
};

} // namespace Korva::KRGenTL
