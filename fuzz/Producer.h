#pragma once

// What the targets that take a producer's buffers share: a GenTL producer's data stream played from the input. It
// allocates each buffer that is announced, names buffers in new-buffer events and answers the questions about each
// from the script; it may claim sizes that are not those of what it hands over. Whatever it does, a frame that the
// consumer hands out lies within the buffer that the last event named, or is a copy of it: its image, and the picture
// that its geometry describes.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "transport/contract/TLFrameBuffer.h"
#include "transport/contract/TLStream.h"
#include "transport/gentl/ProducerEntries.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace Korva::KRGenTL::Fuzzing {

/// The data stream's buffers, which the producer allocates, and what it says of them.
struct ProducerStream {
    enum class Base : uint8_t {
        Known,          ///< the buffer's address is its true one, from its announcement on
        OnlyOnDelivery, ///< not known when the buffer is announced
        Never,          ///< nor later
    };

    std::deque<std::vector<uint8_t>> memory; ///< each buffer's handle is the address of its vector
    Base base = Base::Known;
    bool announced = false;                ///< past the announcement, when the address may be asked again
    std::vector<uint8_t>* named = nullptr; ///< by the last new buffer, if it was announced
    ByteReader script{nullptr, 0};
    int handle = 0; ///< the data stream's handle is its address, and each buffer's user pointer
    int event = 0;  ///< and so is the new-buffer event's

    /// Forgets the buffers of the last input; the script gives the events and the answers.
    void reset(ByteReader events, Base answersBase)
    {
        memory.clear();
        base = answersBase;
        announced = false;
        named = nullptr;
        script = events;
    }

    std::vector<uint8_t>* bufferOf(GenTL::BUFFER_HANDLE buffer)
    {
        for (auto& each : memory) {
            if (&each == buffer)
                return &each;
        }
        return nullptr;
    }
};

inline ProducerStream producerStream;

namespace Played {

inline GenTL::GC_ERROR succeed()
{
    return GenTL::GC_ERR_SUCCESS;
}

inline GenTL::GC_ERROR numDataStreams(GenTL::DEV_HANDLE, uint32_t* count)
{
    *count = 1;
    return GenTL::GC_ERR_SUCCESS;
}

inline GenTL::GC_ERROR dataStreamId(GenTL::DEV_HANDLE, uint32_t, char* id, size_t* size)
{
    if (*size < 2)
        return GenTL::GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(id, "0", 2);
    *size = 2;
    return GenTL::GC_ERR_SUCCESS;
}

inline GenTL::GC_ERROR openDataStream(GenTL::DEV_HANDLE, const char*, GenTL::DS_HANDLE* handle)
{
    *handle = &producerStream.handle;
    return GenTL::GC_ERR_SUCCESS;
}

inline GenTL::GC_ERROR registerEvent(GenTL::EVENTSRC_HANDLE, GenTL::EVENT_TYPE, GenTL::EVENT_HANDLE* handle)
{
    *handle = &producerStream.event;
    return GenTL::GC_ERR_SUCCESS;
}

inline GenTL::GC_ERROR allocAndAnnounce(GenTL::DS_HANDLE, size_t size, void*, GenTL::BUFFER_HANDLE* handle)
{
    *handle = &producerStream.memory.emplace_back(size);
    return GenTL::GC_ERR_SUCCESS;
}

/// Each new buffer is a byte that names it, or names one that was never announced; once the script is spent, no buffer
/// comes.
inline GenTL::GC_ERROR eventData(GenTL::EVENT_HANDLE, void* buffer, size_t* size, uint64_t)
{
    ProducerStream& stream = producerStream;
    if (stream.script.remaining() == 0 || *size < sizeof(GenTL::EVENT_NEW_BUFFER_DATA))
        return GenTL::GC_ERR_TIMEOUT;
    const size_t which = stream.script.u8() % (stream.memory.size() + 1);
    GenTL::EVENT_NEW_BUFFER_DATA event{};
    stream.named = which < stream.memory.size() ? &stream.memory[which] : nullptr;
    event.BufferHandle = stream.named ? stream.named : reinterpret_cast<void*>(0xB0FF);
    event.pUserPointer = &stream.handle;
    std::memcpy(buffer, &event, sizeof event);
    *size = sizeof event;
    return GenTL::GC_ERR_SUCCESS;
}

/// The address of a buffer is its true one, or not known. Every other answer is a byte whose low two bits give the
/// result and whose next three the size claimed, then the bytes of the value, as many as the size given allows.
inline GenTL::GC_ERROR bufferInfo(GenTL::DS_HANDLE, GenTL::BUFFER_HANDLE handle, GenTL::BUFFER_INFO_CMD command,
                                  GenTL::INFO_DATATYPE* type, void* value, size_t* size)
{
    using Base = ProducerStream::Base;
    ProducerStream& stream = producerStream;
    std::vector<uint8_t>* const buffer = stream.bufferOf(handle);
    if (buffer == nullptr)
        return GenTL::GC_ERR_INVALID_HANDLE;
    if (command == GenTL::BUFFER_INFO_BASE) {
        if (stream.base == Base::Never || (stream.base == Base::OnlyOnDelivery && !stream.announced))
            return GenTL::GC_ERR_NOT_AVAILABLE;
        if (*size < sizeof(void*))
            return GenTL::GC_ERR_BUFFER_TOO_SMALL;
        *type = GenTL::INFO_DATATYPE_PTR;
        void* const base = buffer->data();
        std::memcpy(value, &base, sizeof base);
        *size = sizeof base;
        return GenTL::GC_ERR_SUCCESS;
    }
    if (stream.script.remaining() == 0)
        return GenTL::GC_ERR_NOT_AVAILABLE;
    const uint8_t how = stream.script.u8();
    constexpr GenTL::GC_ERROR results[] = {GenTL::GC_ERR_SUCCESS, GenTL::GC_ERR_NOT_IMPLEMENTED,
                                           GenTL::GC_ERR_NOT_AVAILABLE, GenTL::GC_ERR_ERROR};
    constexpr size_t claims[] = {8, 8, 4, 4, 2, 1, 0, 16};
    const Bytes bytes = stream.script.bytes(std::min({*size, size_t{8}, stream.script.remaining()}));
    std::ranges::copy(bytes, static_cast<uint8_t*>(value));
    *type = GenTL::INFO_DATATYPE_UINT64;
    *size = claims[how >> 2 & 7];
    return results[how & 3];
}

} // namespace Played

/// Makes the entries of a data stream those of the played producer.
inline void playDataStream(ProducerEntries& entries)
{
    using namespace GenTL;
    entries.DevGetNumDataStreams = &Played::numDataStreams;
    entries.DevGetDataStreamID = &Played::dataStreamId;
    entries.DevOpenDataStream = &Played::openDataStream;
    entries.GCRegisterEvent = &Played::registerEvent;
    entries.GCUnregisterEvent = [](EVENTSRC_HANDLE, EVENT_TYPE) { return Played::succeed(); };
    entries.DSAllocAndAnnounceBuffer = &Played::allocAndAnnounce;
    entries.DSQueueBuffer = [](DS_HANDLE, BUFFER_HANDLE) { return Played::succeed(); };
    entries.DSRevokeBuffer = [](DS_HANDLE, BUFFER_HANDLE, void**, void**) { return Played::succeed(); };
    entries.DSFlushQueue = [](DS_HANDLE, ACQ_QUEUE_TYPE) { return Played::succeed(); };
    entries.DSStartAcquisition = [](DS_HANDLE, ACQ_START_FLAGS, uint64_t) { return Played::succeed(); };
    entries.DSStopAcquisition = [](DS_HANDLE, ACQ_STOP_FLAGS) { return Played::succeed(); };
    entries.DSClose = [](DS_HANDLE) { return Played::succeed(); };
    entries.EventKill = [](EVENT_HANDLE) { return Played::succeed(); };
    entries.EventGetData = &Played::eventData;
    entries.DSGetBufferInfo = &Played::bufferInfo;
}

/// The requirement on a frame that a consumer handed out: it lies within the buffer that the last event named, or it
/// is a copy of the start of that buffer and holds every byte that its geometry describes.
inline void requireWithinNamed(ITLFrameBuffer& frame)
{
    require(producerStream.named != nullptr);
    const Bytes lent(*producerStream.named);
    uint8_t* image = nullptr;
    uint32_t bytes = 0;
    if (!frame.getImageBuffer(image) || !frame.getImageSize(bytes))
        return;
    const bool inPlace = bytes == 0 || within(Bytes(image, bytes), lent);
    require(inPlace || (bytes <= lent.size() && std::equal(image, image + bytes, lent.begin())));
    const size_t held = inPlace ? lent.size() : bytes;
    uint32_t width = 0, height = 0, pixelFormat = 0;
    if (frame.getImageWidth(width) && frame.getImageHeight(height) && frame.getImageFormat(pixelFormat)) {
        // The picture that the geometry describes, as a reader reckons it: counted so that no geometry wraps. The
        // lines of a packed format follow one another within a byte, and the picture ends on a whole one.
        const auto picture =
            (static_cast<unsigned __int128>(uint64_t{width} * height) * ((pixelFormat >> 16) & 0xFFu) + 7) / 8u;
        require(picture == 0 || (image != nullptr && picture <= held &&
                                 (!inPlace || within(Bytes(image, static_cast<size_t>(picture)), lent))));
    }
}

/// Fetches frames until the script is spent, holds each delivered one to requireWithinNamed() and queues it again.
inline void takeEveryFrame(ITLStream& stream)
{
    while (producerStream.script.remaining() > 0) {
        TLFrameBufferPtr frame;
        if (!stream.getNextBuffer(frame, 0))
            continue;
        require(static_cast<bool>(frame));
        requireWithinNamed(*frame);
        require(stream.queueBuffer(frame));
    }
}

} // namespace Korva::KRGenTL::Fuzzing
