#pragma once

#include "transport/gentl/ProducerEntries.h"

#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace Korva::KRGenTL::Testing {

/// A producer's data stream, as small as a consumer of its buffers needs: it allocates the buffers announced, names
/// the first in every new-buffer event, tells of each the values of `answers` and counts the buffers queued.
struct ProducerStream {
    std::deque<std::vector<uint8_t>> buffers;
    std::map<GenTL::BUFFER_INFO_CMD, uint64_t> answers;
    int queued = 0;
    int handle = 0; ///< the data stream's handle is its address
    int event = 0;  ///< and so is its new-buffer event's
};

inline ProducerStream producerStream;

/// Makes the entries of a device's data stream those of `producerStream`, which it empties.
inline void playProducerStream(ProducerEntries& entries)
{
    using namespace GenTL;
    producerStream = {};
    entries.DevGetNumDataStreams = [](DEV_HANDLE, uint32_t* count) -> GC_ERROR {
        *count = 1;
        return GC_ERR_SUCCESS;
    };
    entries.DevGetDataStreamID = [](DEV_HANDLE, uint32_t, char* id, size_t* size) -> GC_ERROR {
        std::memcpy(id, "0", 2);
        *size = 2;
        return GC_ERR_SUCCESS;
    };
    entries.DevOpenDataStream = [](DEV_HANDLE, const char*, DS_HANDLE* opened) -> GC_ERROR {
        *opened = &producerStream.handle;
        return GC_ERR_SUCCESS;
    };
    entries.GCRegisterEvent = [](EVENTSRC_HANDLE, EVENT_TYPE, EVENT_HANDLE* event) -> GC_ERROR {
        *event = &producerStream.event;
        return GC_ERR_SUCCESS;
    };
    entries.GCUnregisterEvent = [](EVENTSRC_HANDLE, EVENT_TYPE) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.DSAllocAndAnnounceBuffer = [](DS_HANDLE, size_t size, void*, BUFFER_HANDLE* buffer) -> GC_ERROR {
        *buffer = &producerStream.buffers.emplace_back(size);
        return GC_ERR_SUCCESS;
    };
    entries.DSQueueBuffer = [](DS_HANDLE, BUFFER_HANDLE) -> GC_ERROR {
        ++producerStream.queued;
        return GC_ERR_SUCCESS;
    };
    entries.DSRevokeBuffer = [](DS_HANDLE, BUFFER_HANDLE, void**, void**) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.DSFlushQueue = [](DS_HANDLE, ACQ_QUEUE_TYPE) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.DSStartAcquisition = [](DS_HANDLE, ACQ_START_FLAGS, uint64_t) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.DSStopAcquisition = [](DS_HANDLE, ACQ_STOP_FLAGS) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.DSClose = [](DS_HANDLE) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.EventKill = [](EVENT_HANDLE) -> GC_ERROR { return GC_ERR_SUCCESS; };
    entries.EventGetData = [](EVENT_HANDLE, void* data, size_t* size, uint64_t) -> GC_ERROR {
        const EVENT_NEW_BUFFER_DATA event{&producerStream.buffers.front(), &producerStream.handle};
        std::memcpy(data, &event, sizeof event);
        *size = sizeof event;
        return GC_ERR_SUCCESS;
    };
    entries.DSGetBufferInfo = [](DS_HANDLE, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE*, void* value,
                                 size_t* size) -> GC_ERROR {
        uint64_t answer = 0;
        if (command == BUFFER_INFO_BASE)
            answer = reinterpret_cast<uintptr_t>(static_cast<std::vector<uint8_t>*>(buffer)->data());
        else if (const auto found = producerStream.answers.find(command); found != producerStream.answers.end())
            answer = found->second;
        else
            return GC_ERR_NOT_AVAILABLE;
        std::memcpy(value, &answer, sizeof answer);
        *size = sizeof answer;
        return GC_ERR_SUCCESS;
    };
}

} // namespace Korva::KRGenTL::Testing
