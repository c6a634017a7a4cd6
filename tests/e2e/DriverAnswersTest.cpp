// What the driver clients make of a driver whose fetches answer addresses that are none of their buffers.

#include "HostileModule.h"
#include "qxsdk/driver/gige_filter.h"
#include "qxsdk/driver/u3v_.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/// A buffer of the ring that the present one replaced, freed by now, whose address no buffer of the present ring took
/// again; 0 when there is none. The present ring is the smaller.
uint64_t staleBuffer(const HostileModule& module, int fetch)
{
    for (unsigned old = 0; module.buffer(fetch, 1, old) != 0; ++old) {
        const uint64_t address = module.buffer(fetch, 1, old);
        bool taken = false;
        for (unsigned index = 0; module.buffer(fetch, 0, index) != 0; ++index)
            taken = taken || module.buffer(fetch, 0, index) == address;
        if (!taken)
            return address;
    }
    return 0;
}

/// Addresses that are none of the present ring's buffers: all ones, an odd one, a buffer of the ring that this one
/// replaced, and one inside a buffer of this ring; `offset` from the start of each buffer.
std::vector<uint64_t> foreignAddresses(const HostileModule& module, int fetch, uint64_t inside, uint64_t offset = 0)
{
    return {UINT64_MAX, 0x1001, staleBuffer(module, fetch) + offset, inside};
}

int probeUsb3Vision()
{
    Findings findings;
    const HostileModule module;
    findings.check(module.loaded(), "the module is loaded");
    const U3VOpenParam param{{0, 0}, "hostile"};
    const uint64_t handle = U3V_openDevice(&param);
    findings.check(handle != 0, "the device opens");
    if (findings.count != 0)
        return findings.count;

    // A ring of three buffers of 1 KiB of payload, then one of two, which replaces it.
    U3VStreamConfig config{.bufferCount = 3, .payloadTransferSize = 1024, .payloadTransferCount = 1, .grabModel = 1};
    findings.check(U3V_startStream(handle, &config, 0) == 0 && U3V_stopStream(handle) == 0, "the first ring starts");
    config.bufferCount = 2;
    findings.check(U3V_startStream(handle, &config, 0) == 0, "the second ring starts");
    const uint64_t first = module.buffer(QXHOSTILE_STREAM, 0, 0);
    const uint64_t second = module.buffer(QXHOSTILE_STREAM, 0, 1);
    findings.check(first != 0 && second != 0 && staleBuffer(module, QXHOSTILE_STREAM) != 0, "both rings are known");

    for (const uint64_t address : foreignAddresses(module, QXHOSTILE_STREAM, first + 8)) {
        module.answer(QXHOSTILE_STREAM, address);
        U3VBufferRecord* record = nullptr;
        findings.check(U3V_getBuffer(handle, &record, 0) == -1 && record == nullptr, "a foreign address is refused");
    }
    findings.check(module.givenBack(QXHOSTILE_STREAM) == 0, "no foreign address is given back");

    // The record of a good frame, as the driver writes it at the start of the buffer.
    U3VBufferRecord good{};
    good.leaderOffset = 64;
    good.leaderSize = 52;
    good.payloadOffset = 1024;
    good.payloadSize = 1024;
    good.trailerOffset = 2048;
    good.trailerSize = 32;
    std::memcpy(reinterpret_cast<void*>(first), &good, sizeof good);
    module.answer(QXHOSTILE_STREAM, first);
    module.answer(QXHOSTILE_STREAM, first);
    U3VBufferRecord* record = nullptr;
    findings.check(U3V_getBuffer(handle, &record, 0) == 0 && reinterpret_cast<uintptr_t>(record) == first,
                   "a buffer of the ring is handed out");
    findings.check(U3V_getBuffer(handle, &record, 0) == -1 && record == nullptr,
                   "a buffer that is out is not handed out twice");

    // A payload that would lie beyond its buffer is not handed out, and the buffer goes back to the driver.
    U3VBufferRecord beyond = good;
    beyond.payloadOffset = 0xFFFFFF00;
    std::memcpy(reinterpret_cast<void*>(second), &beyond, sizeof beyond);
    module.answer(QXHOSTILE_STREAM, second);
    findings.check(U3V_getBuffer(handle, &record, 0) == -1 && record == nullptr, "a payload beyond its buffer");
    findings.check(module.givenBack(QXHOSTILE_STREAM) == 1, "that buffer goes back");
    findings.check(U3V_queueBuffer(handle, first) == 0 && module.givenBack(QXHOSTILE_STREAM) == 2,
                   "the buffer handed out goes back");

    // The message ring: the same rules, with the packet in place of the frame's parts.
    U3VMsgConfig messages{4, 1024};
    findings.check(U3V_startMsgEvent(handle, &messages) == 0 && U3V_stopMsgEvent(handle) == 0,
                   "the first message ring starts");
    messages = {2, 1024};
    findings.check(U3V_startMsgEvent(handle, &messages) == 0, "the second message ring starts");
    findings.check(staleBuffer(module, QXHOSTILE_MESSAGE) != 0, "both message rings are known");
    const uint64_t message = module.buffer(QXHOSTILE_MESSAGE, 0, 0);
    for (const uint64_t address : foreignAddresses(module, QXHOSTILE_MESSAGE, message + 4)) {
        module.answer(QXHOSTILE_MESSAGE, address);
        uint64_t out = 0;
        findings.check(U3V_getMsgEventBuffer(handle, &out, 0) == -1 && out == 0, "a foreign message is refused");
    }
    const U3VMsgRecord tooLong{0, 64, 4096, 0};
    std::memcpy(reinterpret_cast<void*>(message), &tooLong, sizeof tooLong);
    module.answer(QXHOSTILE_MESSAGE, message);
    uint64_t out = 0;
    findings.check(U3V_getMsgEventBuffer(handle, &out, 0) == -1 && module.givenBack(QXHOSTILE_MESSAGE) == 1,
                   "a packet beyond its buffer goes back");
    const U3VMsgRecord fits{0, 64, 16, 0};
    std::memcpy(reinterpret_cast<void*>(message), &fits, sizeof fits);
    module.answer(QXHOSTILE_MESSAGE, message);
    findings.check(U3V_getMsgEventBuffer(handle, &out, 0) == 0 && out == message, "a message is handed out");

    findings.check(U3V_closeDevice(handle) == 0, "the device closes");
    return findings.count;
}

int probeFilter()
{
    Findings findings;
    const HostileModule module;
    findings.check(module.loaded(), "the module is loaded");
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    uint64_t handle = 0;
    findings.check(bindFilter(mac, 50000, &handle), "the filter binds");
    SFilterInfo info{};
    info.payloadSize = 4096;
    info.bufferCount = 3;
    info.packetSize = 1500;
    findings.check(setFilterInfo(handle, &info), "the first block is taken");
    info.bufferCount = 2;
    findings.check(setFilterInfo(handle, &info), "the second block is taken");
    findings.check(staleBuffer(module, QXHOSTILE_ITEM) != 0, "both blocks are known");
    if (findings.count != 0)
        return findings.count;

    // The item follows the driver's part of its record, anywhere in its buffer, but it must fit.
    constexpr uint64_t itemOffset = 24;
    constexpr uint64_t bufferSize = 4096 + 0x4000;
    const uint64_t item = module.buffer(QXHOSTILE_ITEM, 0, 0) + itemOffset;
    std::vector<uint64_t> foreign = foreignAddresses(module, QXHOSTILE_ITEM, item + 1, itemOffset);
    foreign.push_back(module.buffer(QXHOSTILE_ITEM, 0, 0) + bufferSize - 8);
    for (const uint64_t address : foreign) {
        module.answer(QXHOSTILE_ITEM, address);
        uint64_t out = 0;
        findings.check(!getDataItem(handle, 0, &out) && out == 0, "a foreign item is refused");
    }

    // A whole item whose payload would lie beyond its buffer is dropped.
    SFilterDataItem beyond{};
    beyond.payloadOffset = 4096;
    beyond.payloadLength = 0x4000;
    std::memcpy(reinterpret_cast<void*>(item), &beyond, sizeof beyond);
    module.answer(QXHOSTILE_ITEM, item);
    uint64_t out = 0;
    findings.check(!getDataItem(handle, 0, &out) && out == 0, "an item beyond its buffer is dropped");
    const SFilterDataItem fits{};
    std::memcpy(reinterpret_cast<void*>(item), &fits, sizeof fits);
    module.answer(QXHOSTILE_ITEM, item);
    module.answer(QXHOSTILE_ITEM, item);
    findings.check(getDataItem(handle, 0, &out) && out == item, "an item of the block is handed out");
    findings.check(!getDataItem(handle, 0, &out), "an item that is out is not handed out twice");
    findings.check(releaseDataItem(handle, item), "the item goes back");
    findings.check(unbindFilter(handle), "the filter unbinds");
    return findings.count;
}

// Each probe runs in a child process, which a read at a foreign address would end with a signal.
TEST(DriverAnswers, AUsb3VisionFetchReadsNothingAtAnAddressThatIsNoBufferOfItsRing)
{
    EXPECT_EXIT(std::_Exit(probeUsb3Vision()), testing::ExitedWithCode(0), "");
}

TEST(DriverAnswers, AFilterFetchReadsNothingAtAnAddressThatIsNoItemOfItsBlock)
{
    EXPECT_EXIT(std::_Exit(probeFilter()), testing::ExitedWithCode(0), "");
}

} // namespace
