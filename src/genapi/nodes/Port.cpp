/*
 * Carries register accesses either to the connected device or to a copy of received chunk or event
 * data. While data is attached, reads and the access mode follow it and the device is left aside;
 * writes go to the device alone. The registers that use the port determine how much of the data
 * attach() has to copy.
 */
#include "genapi/nodes/Port.h"

#include "genapi/Limits.h"
#include "genapi/NodeMap.h"
#include "genapi/nodes/Register.h"

#include <algorithm>
#include <charconv>

namespace GenApi {

void Port::loadProperty(const Property& property)
{
    if (property.is("ChunkID"))
        m_chunkId = Number(static_cast<int64_t>(property.hexId()));
    else if (property.is("pChunkID"))
        m_chunkId = use(property.text(), Role::Input);
    else if (property.is("CacheChunkData"))
        m_keepsChunk = property.isYes();
    else if (property.is("SwapEndianess"))
        m_swapsBytes = property.isYes();
    else
        Node::loadProperty(property);
}

std::optional<uint64_t> Port::chunkId()
{
    try {
        return isChunkPort() ? std::optional(static_cast<uint64_t>(m_chunkId.integer())) : std::nullopt;
    } catch (const GenericException&) {
        return std::nullopt; // The other chunks of the payload stay usable.
    }
}

std::string Port::GetChunkID()
{
    if (!m_chunkId.node)
        return describe("ChunkID");

    const auto guard = map().lock();
    // 64 bits take at most 16 hexadecimal digits. No terminating zero is needed, as the string is
    // built from the range that to_chars filled; 255 gives "ff".
    char digits[16];
    return {digits, std::to_chars(digits, std::end(digits), static_cast<uint64_t>(m_chunkId.integer()), 16).ptr};
}

EAccessMode Port::ownAccess()
{
    if (m_isAttached)
        return RO;
    return m_device ? m_device->GetAccessMode() : NA;
}

void Port::bind(IPort* device)
{
    m_device = device;
    // The remembered words describe the previous device and must not be merged into bit fields of
    // the next one.
    m_lastWritten.clear();
}

void Port::read(int64_t address, MutableBytes bytes)
{
    const NodeMap::Step step(*this, m_isAttached ? 1 : Limits::PortAccessWork);
    if (m_isAttached)
        readAttached(address, bytes);
    else if (m_device)
        m_device->Read(bytes.data(), address, std::ssize(bytes));
    else
        fail<AccessException>("the port is not connected");

    // Reverses the whole buffer, so the outcome depends on how many bytes are asked for in one
    // access.
    if (m_swapsBytes)
        std::ranges::reverse(bytes);
}

void Port::readAttached(int64_t address, MutableBytes bytes)
{
    // A negative address counts from the end of the data.
    const int64_t start = address < 0 ? address + std::ssize(m_data) : address;
    // Subtracting avoids an overflow of start plus size. If more bytes are wanted than there are,
    // the right side is negative and every start is refused. With 100 bytes of data, address -4
    // becomes 96 and allows up to 4 bytes.
    if (start < 0 || start > std::ssize(m_data) - std::ssize(bytes))
        fail(std::to_string(bytes.size()) + " bytes at " + std::to_string(address) + " lie outside the data received");
    std::copy_n(m_data.begin() + start, bytes.size(), bytes.begin());
}

void Port::write(int64_t address, Bytes bytes)
{
    const NodeMap::Step step(*this, Limits::PortAccessWork);
    if (!m_device)
        fail<AccessException>("the port is not connected");

    std::vector<uint8_t> swapped;
    // Reversed in a copy, because the caller's bytes are constant and Register::write may still
    // put them into its cache in their own order.
    if (m_swapsBytes)
        swapped.assign(bytes.rbegin(), bytes.rend());
    m_device->Write(m_swapsBytes ? swapped.data() : bytes.data(), address, std::ssize(bytes));
}

size_t Port::reach() const
{
    size_t result = 0;
    // One register without a fixed end makes the result SIZE_MAX, so that everything is kept. This
    // includes registers at a negative fixed address, which need the true end of the data. Without
    // registers the result is 0.
    for (const Register* user : m_registers)
        result = std::max(result, user->fixedEnd().value_or(SIZE_MAX));
    return result;
}

void Port::attach(Bytes data)
{
    // The image is a chunk too, and its port usually reads a few bytes of it at most.
    data = data.first(std::min(data.size(), reach()));
    m_data.assign(data.begin(), data.end());
    m_isAttached = true;
}

} // namespace GenApi
