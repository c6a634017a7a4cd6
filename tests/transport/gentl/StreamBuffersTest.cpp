#include "transport/gentl/StreamBuffers.h"
#include "core/LoggedLines.h"
#include "log/Log.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace Korva::KRGenTL;
using namespace GenTL;

namespace {

/// A producer that numbers its buffers from 1 and gives a revoked buffer's number to the next one, as a producer that
/// hands out addresses of its own may; that refuses a second queueing of a buffer; that frees its own memory when
/// a buffer is revoked; and that lets no buffer that it fills be revoked until it is stopped.
struct Producer {
    struct Buffer {
        uint8_t* base = nullptr;
        std::vector<uint8_t> own; ///< of a buffer that it allocated
        bool queued = false;
        bool filling = false; ///< taken off the queue, and written into until the acquisition stops
    };
    std::map<uintptr_t, Buffer> buffers;
    bool refusesMemory = false;
    bool refusesRevoke = false;
    int misuses = 0; ///< calls on a buffer that is not announced, or queueings of a queued one

    static Producer* current;

    BUFFER_HANDLE add(Buffer buffer)
    {
        uintptr_t number = 1;
        while (buffers.contains(number))
            ++number;
        buffers[number] = std::move(buffer);
        return reinterpret_cast<BUFFER_HANDLE>(number);
    }
    Buffer* find(BUFFER_HANDLE handle)
    {
        const auto found = buffers.find(reinterpret_cast<uintptr_t>(handle));
        return found == buffers.end() ? nullptr : &found->second;
    }
    /// Takes a queued buffer off the queue, as a frame starts to arrive in it.
    void startFilling(BUFFER_HANDLE handle)
    {
        Buffer* buffer = find(handle);
        ASSERT_TRUE(buffer && buffer->queued);
        buffer->queued = false;
        buffer->filling = true;
    }
    /// Fills a queued buffer, as a frame arrives in it, and takes it off the queue.
    void fill(BUFFER_HANDLE handle, uint8_t value, size_t size)
    {
        Buffer* buffer = find(handle);
        ASSERT_TRUE(buffer && buffer->queued);
        std::memset(buffer->base, value, size);
        buffer->queued = false;
    }

    ProducerEntries entries() const
    {
        ProducerEntries entries;
        entries.DSAnnounceBuffer = [](DS_HANDLE, void* memory, size_t, void*, BUFFER_HANDLE* handle) -> GC_ERROR {
            if (current->refusesMemory)
                return GC_ERR_NOT_IMPLEMENTED;
            *handle = current->add({.base = static_cast<uint8_t*>(memory)});
            return GC_ERR_SUCCESS;
        };
        entries.DSAllocAndAnnounceBuffer = [](DS_HANDLE, size_t size, void*, BUFFER_HANDLE* handle) -> GC_ERROR {
            Buffer buffer{.own = std::vector<uint8_t>(size)};
            buffer.base = buffer.own.data();
            *handle = current->add(std::move(buffer));
            return GC_ERR_SUCCESS;
        };
        entries.DSQueueBuffer = [](DS_HANDLE, BUFFER_HANDLE handle) -> GC_ERROR {
            Buffer* buffer = current->find(handle);
            if (buffer == nullptr || buffer->queued) {
                ++current->misuses;
                return GC_ERR_INVALID_HANDLE;
            }
            buffer->queued = true;
            return GC_ERR_SUCCESS;
        };
        entries.DSFlushQueue = [](DS_HANDLE, ACQ_QUEUE_TYPE) -> GC_ERROR {
            for (auto& [number, buffer] : current->buffers)
                buffer.queued = false;
            return GC_ERR_SUCCESS;
        };
        entries.DSStopAcquisition = [](DS_HANDLE, ACQ_STOP_FLAGS) -> GC_ERROR {
            // An unfinished buffer goes back to the input pool.
            for (auto& [number, buffer] : current->buffers) {
                buffer.queued = buffer.queued || buffer.filling;
                buffer.filling = false;
            }
            return GC_ERR_SUCCESS;
        };
        entries.DSRevokeBuffer = [](DS_HANDLE, BUFFER_HANDLE handle, void**, void**) -> GC_ERROR {
            const Buffer* buffer = current->find(handle);
            if (buffer == nullptr || buffer->queued) {
                ++current->misuses;
                return GC_ERR_INVALID_HANDLE;
            }
            if (buffer->filling)
                return GC_ERR_RESOURCE_IN_USE;
            if (current->refusesRevoke)
                return GC_ERR_BUSY;
            current->buffers.erase(reinterpret_cast<uintptr_t>(handle));
            return GC_ERR_SUCCESS;
        };
        entries.DSGetBufferInfo = [](DS_HANDLE, BUFFER_HANDLE handle, BUFFER_INFO_CMD command, INFO_DATATYPE*,
                                     void* value, size_t* size) -> GC_ERROR {
            const Buffer* buffer = current->find(handle);
            if (buffer == nullptr || command != BUFFER_INFO_BASE || *size != sizeof(void*))
                return GC_ERR_INVALID_PARAMETER;
            std::memcpy(value, &buffer->base, sizeof(void*));
            return GC_ERR_SUCCESS;
        };
        return entries;
    }
};

Producer* Producer::current = nullptr;

class StreamBuffersTest : public testing::Test {
protected:
    StreamBuffersTest()
    {
        DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
        Producer::current = &producer;
    }
    ~StreamBuffersTest() override { Producer::current = nullptr; }

    static bool shows(const BufferLease& lease, uint8_t value)
    {
        return lease &&
               std::all_of(lease->memory.get(), lease->memory.get() + Size, [=](uint8_t v) { return v == value; });
    }

    static constexpr size_t Size = 32;
    int m_stream = 0;
    DS_HANDLE stream = &m_stream;
    Producer producer;
    ProducerEntries entries = producer.entries();
    std::shared_ptr<StreamBuffers> buffers = std::make_shared<StreamBuffers>(entries);
};

// Each buffer is told by its number among those of the start, whichever way the producer takes it.
TEST_F(StreamBuffersTest, TellsEachBufferThatItAnnouncesAndQueuesByItsNumber)
{
    for (const bool ownMemory : {false, true}) {
        SCOPED_TRACE(ownMemory ? "the producer's memory" : "the library's memory");
        producer.refusesMemory = ownMemory;
        const std::string announced = ownMemory ? "trace DSAllocAndAnnounceBuffer:[" : "trace DSAnnounceBuffer:[";
        const std::string log =
            logWhile(DUzEre::priorityTrace, [&] { ASSERT_TRUE(buffers->announce(stream, 2, Size)); });
        // The library's memory refused, the first buffer is announced again in the producer's.
        const std::vector<std::string> refusal =
            ownMemory ? std::vector<std::string>{"trace DSAnnounceBuffer:[0]"} : std::vector<std::string>{};
        std::vector<std::string> expected = refusal;
        for (const char* index : {"0", "1"}) {
            expected.push_back(announced + index + "]");
            expected.push_back(std::string("trace DSQueueBuffer:[") + index + "]");
        }
        EXPECT_EQ(said(loggedLines(log, "Buffer:[")), expected);
        buffers->close();
    }
}

// A frame held across a start keeps its bytes, and when it comes back it queues nothing: its buffer was revoked, and
// the producer has given its number to a buffer of the new start, which is queued already or held by another frame.
TEST_F(StreamBuffersTest, AFrameHeldAcrossAStartNeverQueuesTheBufferThatTookItsHandle)
{
    ASSERT_TRUE(buffers->announce(stream, 2, Size));
    const auto first = reinterpret_cast<BUFFER_HANDLE>(uintptr_t{1});
    producer.fill(first, 0xA1, Size);
    const BufferLease held = buffers->handOut(first, Size);
    ASSERT_TRUE(shows(held, 0xA1));

    entries.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); // the stop
    ASSERT_TRUE(buffers->announce(stream, 2, Size));
    ASSERT_NE(producer.find(first), nullptr) << "the producer gives the number to a new buffer";
    producer.fill(first, 0xB2, Size);
    const BufferLease next = buffers->handOut(first, Size);
    ASSERT_TRUE(shows(next, 0xB2));
    EXPECT_TRUE(shows(held, 0xA1));

    buffers->queue(held);
    EXPECT_FALSE(producer.find(first)->queued) << "the old frame queued a buffer that another frame holds";
    buffers->queue(next);
    EXPECT_TRUE(producer.find(first)->queued);
    EXPECT_EQ(producer.misuses, 0);
}

// A producer that refuses the library's memory keeps its own: each frame is a copy, its buffer goes back at once, and
// the copy outlives the close, which frees the producer's memory.
TEST_F(StreamBuffersTest, AFrameOfAProducerThatKeepsItsMemoryIsACopyThatOutlivesTheClose)
{
    producer.refusesMemory = true;
    ASSERT_TRUE(buffers->announce(stream, 2, Size));
    EXPECT_TRUE(buffers->producerMemory());
    const auto first = reinterpret_cast<BUFFER_HANDLE>(uintptr_t{1});
    producer.fill(first, 0xC3, Size);
    const BufferLease copy = buffers->handOut(first, Size);
    ASSERT_TRUE(shows(copy, 0xC3));
    EXPECT_TRUE(producer.find(first)->queued) << "the buffer goes back as soon as it is copied";
    EXPECT_EQ(buffers->handOut(first, Size + 1), nullptr) << "more bytes than the buffer holds";

    buffers->close();
    EXPECT_TRUE(producer.buffers.empty());
    EXPECT_TRUE(shows(copy, 0xC3));
    buffers->queue(copy);
    EXPECT_EQ(producer.misuses, 0);
}

// A buffer that the producer is filling when the stream closes is revoked once the close has stopped the producer, so
// that no memory of the library's is left to a producer that still writes, to be freed with the last frame.
TEST_F(StreamBuffersTest, TheCloseStopsTheProducerSoThatTheBufferThatItFillsIsRevoked)
{
    ASSERT_TRUE(buffers->announce(stream, 2, Size));
    producer.startFilling(reinterpret_cast<BUFFER_HANDLE>(uintptr_t{1}));
    buffers->close();
    EXPECT_TRUE(producer.buffers.empty()) << "a buffer is still announced to the producer";
    EXPECT_EQ(producer.misuses, 0);
}

// Memory that the producer would not give back is its own still: it may write into it after the close, and the table
// keeps it until it ends. A sanitizer sees the write otherwise.
TEST_F(StreamBuffersTest, MemoryWhoseRevokeFailsOutlivesTheClose)
{
    ASSERT_TRUE(buffers->announce(stream, 2, Size));
    producer.refusesRevoke = true;
    buffers->close();
    EXPECT_EQ(buffers->announcedCount(), 0U);
    ASSERT_EQ(producer.buffers.size(), 2U);
    for (auto& [number, buffer] : producer.buffers)
        std::memset(buffer.base, 0xD4, Size);
    EXPECT_EQ(producer.misuses, 0);
}

} // namespace
