/*
 * Answers a frame buffer's queries from the one record that its stream last set, or from zeros
 * before the first. There is no lock here, so setting a record must not overlap with reading it.
 */
#include "transport/common/FrameInfoBuffer.h"

namespace Korva::KRGenTL {

bool CFrameInfoBuffer::getFrameStatus(uint32_t& status)
{
    status = m_info.status;
    return true;
}

bool CFrameInfoBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    timeStamp = m_info.timeStamp;
    return true;
}

bool CFrameInfoBuffer::getBlockId(uint64_t& blockId)
{
    blockId = m_info.blockId;
    return true;
}

bool CFrameInfoBuffer::getImageWidth(uint32_t& width)
{
    width = m_info.width;
    // The output is written in either case, so it holds 0 after a false.
    return width != 0;
}

bool CFrameInfoBuffer::getImageHeight(uint32_t& height)
{
    height = m_info.height;
    return height != 0;
}

bool CFrameInfoBuffer::getPaddingX(uint32_t& padding)
{
    padding = m_info.paddingX;
    return true;
}

bool CFrameInfoBuffer::getPaddingY(uint32_t& padding)
{
    padding = m_info.paddingY;
    return true;
}

bool CFrameInfoBuffer::getImageFormat(uint32_t& pixelFormat)
{
    pixelFormat = m_info.pixelFormat;
    return true;
}

} // namespace Korva::KRGenTL
