#include "transport/common/DriverFrameBuffer.h"

#include <utility>

namespace Korva::KRGenTL {

namespace {
constexpr uint32_t ImagePayload = 1;
} // namespace

CDriverFrameBuffer::~CDriverFrameBuffer()
{
    // The client refuses a handle that has been closed since, so a late give-back cannot reach another device.
    if (m_driverBuffer != 0 && m_giveBack != nullptr)
        m_giveBack(m_handle, m_driverBuffer);
}

void CDriverFrameBuffer::fill(const SFrameInfo& info, uint64_t driverBuffer, uint8_t* pixels, GiveBack giveBack,
                              uint64_t handle, std::shared_ptr<const void> memory)
{
    setFrameInfo(info);
    m_driverBuffer = driverBuffer;
    m_pData = pixels;
    m_giveBack = giveBack;
    m_handle = handle;
    m_memory = std::move(memory);
}

uint64_t CDriverFrameBuffer::takeDriverBuffer()
{
    // The caller gives the buffer back at once, and shows it no more.
    m_pData = nullptr;
    m_memory = nullptr;
    return std::exchange(m_driverBuffer, 0);
}

bool CDriverFrameBuffer::getImageBuffer(uint8_t*& data)
{
    if (info().payloadType != ImagePayload)
        return false;
    data = m_pData;
    return true;
}

bool CDriverFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (info().payloadType != ImagePayload)
        return false;
    bytes = info().imageSize;
    return true;
}

bool CDriverFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = info().payloadType;
    return true;
}

} // namespace Korva::KRGenTL
