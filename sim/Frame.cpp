/*
 * Appends chunk data, then its tag, whose length counts the padding.
 */
#include "sim/Frame.h"

namespace Sim {

void appendChunk(Bytes& payload, uint32_t chunkId, ByteView data)
{
    // Unsigned wrap-around: 5 bytes need 3 more, 8 none.
    const size_t padding = -data.size() % 4;
    const Bytes tail = Writer().zeros(padding).u32(chunkId).u32(data.size() + padding).take();
    payload.insert(payload.end(), data.begin(), data.end());
    payload.insert(payload.end(), tail.begin(), tail.end());
}

} // namespace Sim
