// Calls the exported functions of the driver clients with the counts and sizes that the input gives, as a program that
// uses them may: each step is a byte that picks the call, then its numbers, little-endian. The driver behind them
// completes every request, and answers each fetch from the input too: with no buffer, all ones, any number, a buffer
// of the present ring whose record the input fills, a buffer of a ring that was replaced, an address inside a buffer,
// the ring itself or the address that it answered last, with any result. A call refuses what does not fit, or builds
// only what its numbers describe: nothing is written outside a block, a record that the call writes back holds what it
// built, a fetch hands out only a buffer of the present ring that is not out already, whose parts lie within it, and
// once every device is closed, no ring holds a part of the machine's memory any more.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "platform/Driver.h"
#include "qxsdk/driver/gige_filter.h"
#include "qxsdk/driver/pcie.h"
#include "qxsdk/driver/pcie_cl.h"
#include "qxsdk/driver/pcie_gige.h"
#include "qxsdk/driver/u3v_.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/RingMemory.h"
#include "transport/gige/filter/FilterProtocol.h"
#include "transport/gigecard/driver/CardCodes.h"
#include "transport/usb3/driver/DriverProtocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

using namespace Korva;

namespace {

namespace U3v = KRGenTL::U3vDriver;
namespace Filter = KRGenTL::Filter;
namespace Cl = KRGenTL::ClCard;
using Platform::DriverFamily;
using Platform::RequestResult;

/// The memory of one buffer that a ring names.
struct Buffer {
    uint8_t* memory;
    uint64_t size;
};

/// What a fetch may be answered with.
enum class Fetched { streamBuffer, messageBuffer, item, lentBuffer };

/// What the driver knows of the rings that its clients handed over, and what it answered; shared by the families.
struct World {
    explicit World(ByteReader& input) : script(input) {}

    ByteReader& script;
    std::vector<Buffer> stream, messages, items, events;
    uint8_t* streamRing = nullptr;
    uint8_t* messageRing = nullptr;
    uint8_t* filterBlock = nullptr;
    uint8_t* eventRing = nullptr;
    std::vector<uint64_t> stale; ///< buffers of rings that were replaced
    uint64_t last = 0;
    /// The card families' drivers lend buffers of their own.
    std::array<std::array<uint64_t, 8>, 4> lent{};
    std::vector<uint8_t> filterCopy; ///< the last block that a filter was handed, as it came
};

template <class T>
T valueAt(const uint8_t* data, size_t offset)
{
    T value{};
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

/// The buffers of a ring: `count` entries of `entrySize` bytes from `entries`, each with the buffer's address at 0 and
/// its size at 32.
std::vector<Buffer> buffersOf(World& world, std::vector<Buffer>& old, const uint8_t* ring, uint32_t count,
                              size_t entries, size_t entrySize)
{
    for (const Buffer& buffer : old)
        world.stale.push_back(KRGenTL::addressOf(buffer.memory));
    std::vector<Buffer> buffers;
    for (uint32_t index = 0; index < count; ++index)
        buffers.push_back({KRGenTL::pointerAt<uint8_t>(valueAt<uint64_t>(ring, entries + entrySize * index)),
                           valueAt<uint32_t>(ring, entries + entrySize * index + 32)});
    return buffers;
}

/// A value from the input that is small, so that it often lies within a buffer, or now and then any value.
uint32_t lengthFrom(ByteReader& script, bool any)
{
    return any ? script.le32() : script.le16();
}

/// Writes what the driver puts at the start of a buffer that it filled.
void fill(World& world, Fetched kind, uint8_t* memory, bool any)
{
    ByteReader& in = world.script;
    if (kind == Fetched::streamBuffer) {
        U3VBufferRecord record{};
        for (uint32_t* field : {&record.leaderOffset, &record.leaderSize, &record.payloadOffset, &record.payloadSize,
                                &record.trailerOffset, &record.trailerSize})
            *field = lengthFrom(in, any);
        record.status = in.u8() % 6;
        std::memcpy(memory, &record, sizeof record);
    } else if (kind == Fetched::messageBuffer) {
        U3VMsgRecord record{};
        record.packetOffset = lengthFrom(in, any);
        record.packetLength = lengthFrom(in, any);
        std::memcpy(memory, &record, sizeof record);
    } else if (kind == Fetched::item) {
        Filter::ItemRecord record{};
        record.bytesMissing = lengthFrom(in, any);
        record.bufferIndex = in.le16();
        SFilterDataItem& item = record.item;
        for (uint32_t* field : {&item.leaderOffset, &item.leaderLength, &item.payloadOffset, &item.payloadLength,
                                &item.trailerOffset, &item.trailerLength})
            *field = lengthFrom(in, any);
        const uint8_t status = in.u8() % 4;
        item.status = status == 1 ? Filter::ItemStatus::BufferTooSmall : status;
        std::memcpy(memory, &record, sizeof record);
    }
}

/// The buffers that a fetch of the kind may be answered with, and the ring itself.
std::pair<const std::vector<Buffer>*, uint8_t*> ringOf(World& world, Fetched kind)
{
    switch (kind) {
    case Fetched::streamBuffer: return {&world.stream, world.streamRing};
    case Fetched::messageBuffer: return {&world.messages, world.messageRing};
    case Fetched::item: return {&world.items, world.filterBlock};
    default: return {nullptr, nullptr};
    }
}

/// The answer to a fetch, from the input: a result, and an address that the output gets first.
RequestResult answerFetch(World& world, Fetched kind, size_t lender, std::span<uint8_t> out)
{
    ByteReader& in = world.script;
    const uint8_t pick = in.u8();
    const auto [ring, self] = ringOf(world, kind);
    uint64_t address = 0;
    switch (pick >> 2 & 7) {
    case 0: break;
    case 1: address = UINT64_MAX; break;
    case 2: address = in.le64(); break;
    case 3:
        if (kind == Fetched::lentBuffer) {
            address = world.lent[lender][in.u8() % world.lent[lender].size()];
        } else if (!ring->empty()) {
            const Buffer& buffer = (*ring)[in.u8() % ring->size()];
            // An item lies after the driver's part of its record.
            const size_t at = kind == Fetched::item ? offsetof(Filter::ItemRecord, item) : 0;
            fill(world, kind, buffer.memory, (pick & 0x20) != 0);
            address = KRGenTL::addressOf(buffer.memory) + at;
        }
        break;
    case 4:
        if (!world.stale.empty())
            address = world.stale[in.u8() % world.stale.size()];
        break;
    case 5:
        if (ring != nullptr && !ring->empty())
            address = KRGenTL::addressOf((*ring)[in.u8() % ring->size()].memory) + 1 + in.u8();
        break;
    case 6: address = KRGenTL::addressOf(self); break;
    default: address = world.last; break;
    }
    world.last = address;
    std::ranges::fill(out, uint8_t{0});
    std::memcpy(out.data(), &address, std::min(out.size(), sizeof address));
    if (out.size() >= sizeof(KRGenTL::GigECard::BufferInfo)) {
        const uint32_t tag = in.le32();
        std::memcpy(out.data() + offsetof(KRGenTL::GigECard::BufferInfo, tag), &tag, sizeof tag);
    }
    constexpr RequestResult results[] = {RequestResult::done, RequestResult::refused, RequestResult::failed,
                                         RequestResult::timedOut};
    return results[pick & 3];
}

/// A driver of one family over the shared world: it completes every request, records the rings that it is handed,
/// and answers fetches from the input. A filter binding is answered with a handle.
class HostileDriver final : public Platform::Driver {
public:
    HostileDriver(DriverFamily family, World& world) : m_family(family), m_world(world) {}

    std::vector<std::string> list() override { return {"scripted"}; }
    std::unique_ptr<Platform::Device> open(const std::string&) override { return std::make_unique<Device>(*this); }
    void listen(Listener) override {}
    std::optional<std::string> version() override { return "1.0"; }

private:
    class Device final : public Platform::Device {
    public:
        explicit Device(HostileDriver& owner) : m_driver(owner) {}
        RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                              std::chrono::milliseconds) override
        {
            return m_driver.answer(code, in, out);
        }
        std::shared_ptr<const void> lentMemory() override { return nullptr; }

    private:
        HostileDriver& m_driver;
    };

    RequestResult answer(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out);

    const DriverFamily m_family;
    World& m_world;
};

RequestResult HostileDriver::answer(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out)
{
    World& world = m_world;
    auto* given = const_cast<uint8_t*>(in.data());
    switch (m_family) {
    case DriverFamily::usb3Vision:
        if (code == U3v::Code::StartStream && in.size() >= U3v::StreamRing::Entries) {
            world.streamRing = given;
            world.stream = buffersOf(world, world.stream, given, valueAt<uint32_t>(given, U3v::StreamRing::Count),
                                     U3v::StreamRing::Entries, U3v::StreamRing::EntrySize);
        } else if (code == U3v::Code::StartMessageEvents && in.size() >= sizeof(U3v::MessageStart)) {
            auto* ring = KRGenTL::pointerAt<uint8_t>(valueAt<uint64_t>(given, 0));
            world.messageRing = ring;
            world.messages = buffersOf(world, world.messages, ring, valueAt<uint32_t>(ring, U3v::MessageRing::Count),
                                       U3v::MessageRing::Entries, U3v::MessageRing::EntrySize);
        } else if (code == U3v::Code::GetStreamBuffer) {
            return answerFetch(world, Fetched::streamBuffer, 0, out);
        } else if (code == U3v::Code::GetMessageBuffer) {
            return answerFetch(world, Fetched::messageBuffer, 0, out);
        }
        break;
    case DriverFamily::gigeFilter:
        if (code == Filter::Code::HandOverBlock && in.size() >= sizeof(Filter::StreamControlBlock)) {
            world.filterCopy.assign(in.begin(), in.end());
            world.filterBlock = given;
            const uint32_t count = valueAt<uint32_t>(given, offsetof(Filter::StreamControlBlock, bufferCount));
            for (const Buffer& buffer : world.items)
                world.stale.push_back(KRGenTL::addressOf(buffer.memory) + offsetof(Filter::ItemRecord, item));
            world.items.clear();
            for (uint32_t index = 0; index < count && Filter::blockSizeFor(index + 1) <= in.size(); ++index) {
                Filter::BufferRecord record{};
                std::memcpy(&record, given + Filter::blockSizeFor(index), sizeof record);
                world.items.push_back({KRGenTL::pointerAt<uint8_t>(record.address), record.size});
            }
        } else if (code == Filter::Code::WaitForItem) {
            return answerFetch(world, Fetched::item, 0, out);
        }
        break;
    case DriverFamily::clCard:
        if (code == Cl::Code::OpenEvent && in.size() >= Cl::Ring::Entries) {
            world.eventRing = given;
            world.events = buffersOf(world, world.events, given, valueAt<uint32_t>(given, Cl::Ring::Count),
                                     Cl::Ring::Entries, Cl::Ring::EntrySize);
            return RequestResult::done;
        }
        [[fallthrough]];
    case DriverFamily::pcie:
    case DriverFamily::gigeCard:
        // PCIe and the CameraLink card share the codes of their fetch and of giving a buffer back; all three lend
        // buffers of their own.
        if (code == Cl::Code::GetBuffer || code == KRGenTL::GigECard::Code::GetBuffer)
            return answerFetch(world, Fetched::lentBuffer, static_cast<size_t>(m_family) % 4, out);
        break;
    }
    std::ranges::fill(out, uint8_t{0});
    if (code == Filter::Code::Bind && !out.empty())
        out[0] = 1;
    return RequestResult::done;
}

/// Stream rings that the client accepts are built in full; those larger than this are not asked for, so that a run
/// stays in memory. Sizes that wrap or pass the client's bounds are asked for whatever they come to.
constexpr uint64_t largestRingAsked = 64 << 20;

/// The USB3 Vision stream's slack per buffer, beyond the payload.
constexpr uint64_t streamSlack = 16384;

struct Opened {
    uint64_t u3v = 0;
    PCIE_HANDLE pcie = 0;
    PCIE_CL_HANDLE clCard = 0;
    PCIE_GIGE_HANDLE gigeCard = 0;
    uint64_t filter = 0;
};

Opened openAll()
{
    Opened opened;
    const U3VOpenParam param{{0, 0}, "scripted"};
    opened.u3v = U3V_openDevice(&param);
    PCIE_openDevice("scripted", &opened.pcie);
    CLCardOpenInfo clInfo{};
    std::strcpy(clInfo.devicePath, "scripted");
    PCIE_CL_openDevice(&clInfo, &opened.clCard);
    SGigECardOpenParam cardParam{};
    cardParam.openKind = PCIE_GIGE_OPEN_CAMERA;
    std::strcpy(cardParam.devicePath, "scripted");
    PCIE_GIGE_openDevice(&cardParam, &opened.gigeCard);
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    bindFilter(mac, 50000, &opened.filter);
    return opened;
}

void closeAll(const Opened& opened)
{
    U3V_closeDevice(opened.u3v);
    PCIE_closeDevice(opened.pcie);
    PCIE_CL_closeDevice(opened.clCard);
    PCIE_GIGE_closeDevice(opened.gigeCard);
    unbindFilter(opened.filter);
}

void u3vMessages(uint64_t handle, ByteReader& in)
{
    const uint32_t count = in.le32();
    const uint32_t size = in.le32();
    U3VMsgConfig config{count, size};
    if (U3V_startMsgEvent(handle, &config) == 0) {
        require(config.bufferCount >= 2 && config.bufferCount >= count);
        require(config.bufferSize % 1024 == 0 && config.bufferSize >= uint64_t{size} + 1024);
        U3VMsgStats statistics{};
        require(U3V_getMsgEventStatistics(handle, &statistics) == 0);
        U3V_stopMsgEvent(handle);
    } else {
        require(config.bufferCount == count && config.bufferSize == size);
    }
}

void u3vStream(uint64_t handle, ByteReader& in)
{
    U3VStreamConfig config{};
    config.bufferCount = in.le32();
    config.payloadTransferSize = in.le32();
    config.payloadTransferCount = in.le32();
    config.finalTransfer1Size = in.le32();
    config.finalTransfer2Size = in.le32();
    config.extraSize = in.le32();
    config.grabModel = in.u8();
    const uint64_t payload = uint64_t{config.payloadTransferSize} * config.payloadTransferCount +
                             config.finalTransfer1Size + config.finalTransfer2Size;
    const uint64_t entries = uint64_t{config.bufferCount} + 4;
    if (payload + streamSlack <= UINT32_MAX && config.bufferCount <= 200 &&
        entries * (payload + streamSlack) > largestRingAsked)
        return;
    if (U3V_startStream(handle, &config, in.u8()) == 0) {
        require(config.bufferCount != 0 && config.bufferCount <= 200 && payload + streamSlack <= UINT32_MAX);
        U3VStreamStats statistics{};
        require(U3V_getStreamStatistics(handle, &statistics) == 0);
        U3VBufferRecord* record = nullptr;
        U3V_getBuffer(handle, &record, 0);
        U3V_stopStream(handle);
    }
}

void u3vControl(uint64_t handle, ByteReader& in)
{
    // The caller's buffer is as large as any request may be; a length beyond it must be refused before it is used.
    std::array<uint8_t, 1036> data{};
    U3VControlBuffer buffer{in.le32(), 0, data.data()};
    const uint32_t asked = buffer.length;
    const int sent = U3V_controlSendData(handle, &buffer);
    require(sent != 0 || asked <= 1024);
    const int sentAsync = U3V_controlSendDataAsync(handle, &buffer);
    require(sentAsync != 0 || asked <= 1024);
    const int received = U3V_controlRecvData(handle, &buffer);
    require(received != 0 || (asked <= 1036 && buffer.length <= asked));
}

void pcieStream(PCIE_HANDLE handle, ByteReader& in)
{
    const uint32_t size = in.le32();
    const uint32_t count = in.le32();
    if (PCIE_startStream(handle, size, count) == PCIE_OK) {
        require(size != 0 && count != 0 && count <= 4096);
        PCIE_stopStream(handle);
    }
}

void clCardStream(PCIE_CL_HANDLE handle, ByteReader& in)
{
    CLCardStreamParam stream{in.le32(), in.le32()};
    const CLCardStreamParam asked = stream;
    if (PCIE_CL_startStream(handle, &stream, 0) == PCIE_CL_OK) {
        require(stream.bufferSize == asked.bufferSize && stream.bufferCount != 0 && stream.bufferCount <= 32);
        PCIE_CL_stopStream(handle);
    }
    CLCardEventParam events{};
    events.bufferSize = in.le32();
    events.bufferCount = in.le32();
    if (PCIE_CL_openEvent(handle, &events) == PCIE_CL_OK) {
        require(events.bufferSize <= 1024 && events.bufferCount >= 2 && events.bufferCount <= 582);
        PCIE_CL_closeEvent(handle);
    }
}

void gigeCardStream(PCIE_GIGE_HANDLE handle, ByteReader& in)
{
    const SGigECardStreamConfig config{in.le32(), in.le32(), in.le32()};
    if (PCIE_GIGE_startStream(handle, &config, 0) == PCIE_GIGE_OK) {
        require(config.frameSize != 0 && config.bufferCount != 0 && config.bufferCount <= 4096);
        PCIE_GIGE_stopStream(handle);
    }
}

void gigeCardRequests(PCIE_GIGE_HANDLE handle, ByteReader& in)
{
    // Records as large as their types, so that a read beyond one is seen.
    const auto force = std::make_unique<SGigECardForceIpRequest>();
    force->length = in.le32();
    std::array<uint8_t, 64> answer{};
    const uint32_t answerSize = in.le32() % (answer.size() + 1);
    const uint8_t nulls = in.u8();
    const int32_t forced =
        PCIE_GIGE_froceCameraIp(handle, force.get(), answer.data(), (nulls & 1) != 0 ? nullptr : &answerSize);
    require(forced != PCIE_GIGE_OK || (force->length != 0 && force->length <= sizeof *force && (nulls & 1) == 0));

    const auto udp = std::make_unique<SGigECardUdpRequest>();
    udp->length = in.le32();
    udp->cardPort = in.le16();
    udp->cameraPort = in.le16();
    uint16_t received = 0;
    const int32_t negotiated = PCIE_GIGE_negotiatePacketSize(handle, udp.get(), (nulls & 2) != 0 ? nullptr : &received);
    require(negotiated != PCIE_GIGE_OK ||
            (udp->length <= 982 && udp->cardPort != 0 && udp->cameraPort != 0 && (nulls & 2) == 0));
}

void filterBuffers(uint64_t handle, World& world, ByteReader& in)
{
    SFilterInfo info{};
    info.payloadSize = in.le32();
    info.bufferCount = in.le32();
    info.packetSize = in.le32();
    using namespace KRGenTL::Filter;
    const uint64_t blockSize = blockSizeFor(info.bufferCount);
    const uint64_t bufferSize = uint64_t{info.payloadSize} + bufferSurplus;
    if (info.bufferCount != 0 && blockSize <= UINT16_MAX && bufferSize <= UINT32_MAX &&
        info.bufferCount * bufferSize > largestRingAsked)
        return;
    world.filterCopy.clear();
    if (setFilterInfo(handle, &info)) {
        require(info.bufferCount != 0 && blockSize <= UINT16_MAX && bufferSize <= UINT32_MAX);
        require(world.filterCopy.size() == blockSize);
        // Each buffer that the block names is of the size that the payload asks for.
        for (uint32_t index = 0; index < info.bufferCount; ++index) {
            BufferRecord record{};
            std::memcpy(&record, world.filterCopy.data() + blockSizeFor(index), sizeof record);
            require(record.address != 0 && record.size == bufferSize);
        }
    }
    // Counts that are only compared with.
    setSingleResendMaxPacketNum(handle, in.le32());
    setMaxLostPacketNum(handle, in.le32());
    setResendRequestRetryByPacket(handle, in.le32());
}

/// The buffer of the ring that begins `at` bytes before the address, if there is one.
const Buffer* bufferAt(const std::vector<Buffer>& ring, uint64_t address, uint64_t at = 0)
{
    const auto found = std::ranges::find_if(
        ring, [&](const Buffer& buffer) { return KRGenTL::addressOf(buffer.memory) + at == address; });
    return found != ring.end() ? &*found : nullptr;
}

/// Whether the part of `length` bytes at `offset` from `base` lies within the buffer.
bool liesIn(const Buffer& buffer, uint64_t base, int64_t offset, uint64_t length)
{
    // In 128 bits, so that no sum wraps.
    const __int128 at = static_cast<__int128>(base) - KRGenTL::addressOf(buffer.memory) + offset;
    return at >= 0 && at + length <= buffer.size;
}

/// Fetches from a small ring of the USB3 Vision stream and of its messages, as many times as the input says.
void u3vFetches(uint64_t handle, World& world, ByteReader& in)
{
    U3VStreamConfig config{};
    config.bufferCount = 1 + in.u8() % 4;
    config.payloadTransferSize = 1 + in.le16();
    config.payloadTransferCount = 1;
    config.grabModel = 1;
    if (U3V_startStream(handle, &config, 0) == 0) {
        std::set<uint64_t> out;
        for (unsigned fetches = in.u8() % 8; fetches > 0; --fetches) {
            U3VBufferRecord* record = nullptr;
            if (U3V_getBuffer(handle, &record, 0) != 0) {
                require(record == nullptr);
                continue;
            }
            const uint64_t address = KRGenTL::addressOf(record);
            const Buffer* buffer = bufferAt(world.stream, address);
            require(buffer != nullptr && out.insert(address).second && record->status == 0);
            require(liesIn(*buffer, address, record->leaderOffset, record->leaderSize) &&
                    liesIn(*buffer, address, record->payloadOffset, record->payloadSize) &&
                    liesIn(*buffer, address, record->trailerOffset, record->trailerSize));
            if (in.u8() & 1) {
                require(U3V_queueBuffer(handle, address) == 0);
                out.erase(address);
            }
        }
        U3V_stopStream(handle);
    }
    U3VMsgConfig messages{2u + in.u8() % 3, 1024};
    if (U3V_startMsgEvent(handle, &messages) == 0) {
        std::set<uint64_t> out;
        for (unsigned fetches = in.u8() % 8; fetches > 0; --fetches) {
            uint64_t address = 0;
            if (U3V_getMsgEventBuffer(handle, &address, 0) != 0)
                continue;
            const Buffer* buffer = bufferAt(world.messages, address);
            require(buffer != nullptr && out.insert(address).second);
            const auto* record = KRGenTL::pointerAt<const U3VMsgRecord>(address);
            require(liesIn(*buffer, address, record->packetOffset, record->packetLength));
        }
        U3V_stopMsgEvent(handle);
    }
}

/// Fetches items from a small block of the filter, as many times as the input says.
void filterFetches(uint64_t handle, World& world, ByteReader& in)
{
    SFilterInfo info{};
    info.payloadSize = in.le16();
    info.bufferCount = 1 + in.u8() % 4;
    info.packetSize = 1500;
    if (!setFilterInfo(handle, &info))
        return;
    std::set<uint64_t> out;
    for (unsigned fetches = in.u8() % 8; fetches > 0; --fetches) {
        uint64_t address = 0;
        if (!getDataItem(handle, 0, &address))
            continue;
        // The item's whole record lies in a buffer, or in the memory that a buffer that grew was given since, which
        // its record names.
        std::vector<Buffer> memories = world.items;
        for (uint32_t index = 0; index < world.items.size(); ++index) {
            Filter::BufferRecord record{};
            std::memcpy(&record, world.filterBlock + Filter::blockSizeFor(index), sizeof record);
            if (record.enlargedAddress != 0)
                memories.push_back({KRGenTL::pointerAt<uint8_t>(record.enlargedAddress), record.enlargedSize});
        }
        const auto found = std::ranges::find_if(memories, [&](const Buffer& memory) {
            return liesIn(memory, address, -int64_t{offsetof(Filter::ItemRecord, item)}, sizeof(Filter::ItemRecord));
        });
        require(found != memories.end() && address % 8 == 0 && out.insert(address).second);
        const Buffer* buffer = &*found;
        const auto& item = *KRGenTL::pointerAt<const SFilterDataItem>(address);
        require(item.status == 0 && liesIn(*buffer, address, item.leaderOffset, item.leaderLength) &&
                liesIn(*buffer, address, item.payloadOffset, item.payloadLength) &&
                liesIn(*buffer, address, item.trailerOffset, item.trailerLength));
        if (in.u8() & 1) {
            releaseDataItem(handle, address);
            out.erase(address);
        }
    }
    for (const uint64_t address : out)
        releaseDataItem(handle, address);
}

/// Fetches from the card families' streams, whose drivers lend their own buffers: none is handed out twice. Then
/// fetches events of the CameraLink card, whose ring the input fills.
void cardFetches(const Opened& opened, World& world, ByteReader& in)
{
    const uint32_t size = 1 + in.le16();
    const uint32_t count = 1 + in.u8() % 8;
    const SGigECardStreamConfig cardConfig{size, count, 1500};
    CLCardStreamParam clParam{size, count};
    const bool started[] = {PCIE_startStream(opened.pcie, size, count) == PCIE_OK,
                            PCIE_CL_startStream(opened.clCard, &clParam, 0) == PCIE_CL_OK,
                            PCIE_GIGE_startStream(opened.gigeCard, &cardConfig, 0) == PCIE_GIGE_OK};
    std::array<std::set<uint64_t>, 3> out;
    for (unsigned fetches = in.u8() % 16; fetches > 0; --fetches) {
        const uint8_t which = in.u8() % 3;
        uint64_t address = 0;
        const int32_t result = which == 0   ? PCIE_getBuffer(opened.pcie, &address, 0)
                               : which == 1 ? PCIE_CL_getBuffer(opened.clCard, &address, 0)
                                            : PCIE_GIGE_getBuffer(opened.gigeCard, &address, 0);
        if (result != 0)
            continue;
        require(address != 0 && out[which].insert(address).second);
        if (in.u8() & 1) {
            const int32_t queued = which == 0   ? PCIE_queueBuffer(opened.pcie, address)
                                   : which == 1 ? PCIE_CL_queueBuffer(opened.clCard, address)
                                                : PCIE_GIGE_queueBuffer(opened.gigeCard, address);
            require(queued == 0);
            out[which].erase(address);
        }
    }
    if (started[0])
        PCIE_stopStream(opened.pcie);
    if (started[1])
        PCIE_CL_stopStream(opened.clCard);
    if (started[2])
        PCIE_GIGE_stopStream(opened.gigeCard);

    CLCardEventParam events{};
    events.bufferSize = 1024;
    events.bufferCount = 2 + in.u8() % 4;
    if (PCIE_CL_openEvent(opened.clCard, &events) != PCIE_CL_OK || world.eventRing == nullptr)
        return;
    // The driver marks a buffer as ready, by a number that may name none, with a length that may be any.
    const uint32_t ready = in.u8() % (world.events.size() + 2);
    std::memcpy(world.eventRing + Cl::Ring::Ready, &ready, sizeof ready);
    if (ready != 0 && ready <= world.events.size()) {
        const uint32_t length = lengthFrom(in, in.u8() & 1);
        std::memcpy(world.events[ready - 1].memory + Cl::Ring::BufferLength, &length, sizeof length);
    }
    CLCardEventBuffer buffer{};
    if (PCIE_CL_getEventBuffer(opened.clCard, &buffer, 0) == PCIE_CL_OK) {
        const auto it = std::ranges::find_if(world.events, [&](const Buffer& each) {
            return within(std::span(buffer.data, buffer.length), std::span(each.memory, each.size));
        });
        require(it != world.events.end());
        PCIE_CL_queueEventBuffer(opened.clCard);
    }
    PCIE_CL_closeEvent(opened.clCard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    constexpr DriverFamily families[] = {DriverFamily::usb3Vision, DriverFamily::pcie, DriverFamily::clCard,
                                         DriverFamily::gigeCard, DriverFamily::gigeFilter};
    ByteReader in(data, size);
    World world(in);
    // Addresses that the card drivers lend; the clients never read at them.
    for (size_t lender = 0; lender < world.lent.size(); ++lender)
        for (size_t index = 0; index < world.lent[lender].size(); ++index)
            world.lent[lender][index] = 0x100000 * (lender + 1) + 0x1000 * index;
    for (const auto family : families)
        Platform::installDriver(family, std::make_shared<HostileDriver>(family, world));
    const uint64_t heldBefore = KRGenTL::CRingMemory::held();
    const Opened opened = openAll();
    while (in.remaining() > 0) {
        switch (in.u8() % 11) {
        case 0: u3vMessages(opened.u3v, in); break;
        case 1: u3vStream(opened.u3v, in); break;
        case 2: u3vControl(opened.u3v, in); break;
        case 3: pcieStream(opened.pcie, in); break;
        case 4: clCardStream(opened.clCard, in); break;
        case 5: gigeCardStream(opened.gigeCard, in); break;
        case 6: gigeCardRequests(opened.gigeCard, in); break;
        case 7: filterBuffers(opened.filter, world, in); break;
        case 8: u3vFetches(opened.u3v, world, in); break;
        case 9: filterFetches(opened.filter, world, in); break;
        default: cardFetches(opened, world, in); break;
        }
    }
    closeAll(opened);
    require(KRGenTL::CRingMemory::held() == heldBefore);
    for (const auto family : families)
        Platform::installDriver(family, nullptr);
    return 0;
}
