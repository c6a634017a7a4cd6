// Reads the input as a buffer that the GigE capture card filled: its record, then the block's leader, payload and
// trailer where the record says. The block is either refused or lies within the buffer, and a frame that is handed
// out shows bytes of the buffer only.

#include "Fuzz.h"
#include "log/Log.h"
#include "transport/gigecard/camera/CardCamFrameBuffer.h"
#include "transport/gigecard/camera/CardCamStream.h"

#include <vector>

using namespace Korva;
using namespace Korva::KRGenTL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    // Exactly as long as the input, so that a read past the buffer is a read past the allocation.
    std::vector<uint8_t> buffer(data, data + size);
    const Bytes whole(buffer);
    const std::optional<DriverBlock> block = blockInCardBuffer(buffer.data(), buffer.size());
    if (!block)
        return 0;
    require(within(block->leaderPacket, whole) && within(block->payload, whole) && within(block->trailerPacket, whole));

    BlockDelivery delivery;
    delivery.start(nullptr);
    TLFrameBufferPtr frame(new CGigECardCamFrameBuffer(nullptr));
    require(delivery.queueBuffer(frame, 1) == BlockDelivery::Queued::fresh);
    TLFrameBufferPtr delivered;
    if (delivery.deliver(*block, delivered).outcome == BlockDelivery::Outcome::delivered) {
        uint8_t* image = nullptr;
        uint32_t bytes = 0;
        // A payload without a picture has no image.
        require(static_cast<bool>(delivered));
        if (delivered->getImageBuffer(image)) {
            require(delivered->getImageSize(bytes));
            require(within(Bytes(image, bytes), whole));
        }
    }
    delivery.stop();
    return 0;
}
