// A driver module that answers fetches with the addresses that a test queues (see HostileDriver.h). It reads the rings
// that its clients hand over only for the addresses of their buffers, and never touches a buffer itself.

#include "sim/hostile/HostileDriver.h"

#include "include/qxsdk/driver/driver_module.h"

#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#define QXHOSTILE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t fetchKinds = 3;

/// Where a family's client says what it hands over: the code of the hand-over, of the fetch and of the giving back.
struct Codes {
    uint32_t handOver;
    uint32_t fetch;
    uint32_t giveBack;
};

// The USB3 Vision driver's codes, and those of the GigE filter driver.
constexpr std::array<Codes, fetchKinds> codes = {{
    {0x220018, 0x220020, 0x220024},
    {0x220044, 0x22004C, 0x220050},
    {0x170040, 0x170044, 0x170048},
}};
constexpr uint32_t filterBind = 0x170038;

struct State {
    std::mutex mutex;
    std::array<std::deque<uint64_t>, fetchKinds> answers;
    /// The buffers of each ring handed over, the latest last.
    std::array<std::vector<std::vector<uint64_t>>, fetchKinds> rings;
    std::array<unsigned, fetchKinds> givenBack{};
    uint32_t bindings = 0;
};

State& state()
{
    static State* const shared = new State;
    return *shared;
}

template <class T>
T valueAt(const uint8_t* data, size_t offset)
{
    T value{};
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

/// The addresses of the buffers that a ring names: `count` entries of `entrySize` bytes from `entries`, each with the
/// address first.
std::vector<uint64_t> buffersOf(const uint8_t* ring, uint32_t count, size_t entries, size_t entrySize)
{
    std::vector<uint64_t> buffers;
    for (uint32_t index = 0; index < count; ++index)
        buffers.push_back(valueAt<uint64_t>(ring, entries + entrySize * index));
    return buffers;
}

/// The buffers of what a client hands over: the USB3 Vision stream ring itself, the message ring by its address, or
/// the filter's block, whose records of 112 bytes end it.
std::vector<uint64_t> handedOver(size_t kind, std::span<const uint8_t> in)
{
    switch (kind) {
    case QXHOSTILE_STREAM: {
        if (in.size() < 16)
            return {};
        const uint32_t count = valueAt<uint32_t>(in.data(), 12);
        if (1104 + uint64_t{count} * 112 > in.size())
            return {};
        return buffersOf(in.data(), count, 1104, 112);
    }
    case QXHOSTILE_MESSAGE: {
        if (in.size() < 8)
            return {};
        const auto* ring = reinterpret_cast<const uint8_t*>(valueAt<uint64_t>(in.data(), 0));
        return ring != nullptr ? buffersOf(ring, valueAt<uint32_t>(ring, 12), 200, 112) : std::vector<uint64_t>{};
    }
    default: {
        constexpr size_t recordSize = 112;
        if (in.size() < 12)
            return {};
        const uint32_t count = valueAt<uint32_t>(in.data(), 8);
        if (uint64_t{count} * recordSize > in.size())
            return {};
        return buffersOf(in.data(), count, in.size() - count * recordSize, recordSize);
    }
    }
}

int32_t request(void*, uint32_t code, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, uint32_t)
{
    State& shared = state();
    const std::lock_guard lock(shared.mutex);
    if (code == filterBind && outSize >= 4) {
        const uint32_t handle = 0x70000 + ++shared.bindings;
        std::memcpy(out, &handle, sizeof handle);
        return QX_DRIVER_DONE;
    }
    for (size_t kind = 0; kind < fetchKinds; ++kind) {
        if (code == codes[kind].handOver) {
            shared.rings[kind].push_back(handedOver(kind, std::span(in, inSize)));
        } else if (code == codes[kind].fetch) {
            if (shared.answers[kind].empty() || outSize < 8)
                return QX_DRIVER_TIMED_OUT;
            std::memcpy(out, &shared.answers[kind].front(), 8);
            shared.answers[kind].pop_front();
        } else if (code == codes[kind].giveBack) {
            ++shared.givenBack[kind];
        }
    }
    return QX_DRIVER_DONE;
}

void list(QX_DriverNameSink sink, void* context)
{
    sink(context, "hostile");
}

void* open(const char*)
{
    static int device;
    return &device;
}

void close(void*) {}

void listen(QX_DriverListener, void*) {}

const char* driverVersion()
{
    return "1.0";
}

void* keepLentMemory(void*)
{
    return nullptr;
}

void releaseLentMemory(void*) {}

constexpr QX_DriverTable table = {
    QX_DRIVER_TABLE_VERSION, list, open, close, request, listen, driverVersion, keepLentMemory, releaseLentMemory};

} // namespace

QXHOSTILE_EXPORT const QX_DriverTable* QX_getDriverModule(const char* family)
{
    const std::string_view name = family != nullptr ? family : "";
    return name == "USB3Vision" || name == "GigEFilter" ? &table : nullptr;
}

QXHOSTILE_EXPORT void QXHOSTILE_answer(int fetch, uint64_t address)
{
    if (fetch < 0 || static_cast<size_t>(fetch) >= fetchKinds)
        return;
    const std::lock_guard lock(state().mutex);
    state().answers[fetch].push_back(address);
}

QXHOSTILE_EXPORT uint64_t QXHOSTILE_buffer(int fetch, unsigned age, unsigned index)
{
    if (fetch < 0 || static_cast<size_t>(fetch) >= fetchKinds)
        return 0;
    const std::lock_guard lock(state().mutex);
    const auto& rings = state().rings[fetch];
    if (age >= rings.size())
        return 0;
    const std::vector<uint64_t>& ring = rings[rings.size() - 1 - age];
    return index < ring.size() ? ring[index] : 0;
}

QXHOSTILE_EXPORT unsigned QXHOSTILE_givenBack(int fetch)
{
    if (fetch < 0 || static_cast<size_t>(fetch) >= fetchKinds)
        return 0;
    const std::lock_guard lock(state().mutex);
    return state().givenBack[fetch];
}
