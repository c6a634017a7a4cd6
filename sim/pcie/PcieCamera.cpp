/*
 * Simulates a PCIe camera and its driver in memory: a sparse register map answers control packets,
 * and a producer thread fills frame buffers that the caller fetches by address. An Open handle
 * takes requests; SendPacket queues answers that ReceivePacket takes, while StartStream hands over
 * a block and makes the buffers, which then go from free to filled to out and, by QueueBuffer,
 * back to free. All handles and the producer share the camera's state under one mutex, and one
 * condition variable wakes every kind of waiter. Frames flow only while a stream is started, its
 * block is held and the acquisition flag in the register map is set. A stream must be stopped
 * before its block is released; closing the handle that started it does both.
 */
#include "sim/pcie/PcieCamera.h"
#include "sim/HeldBuffers.h"
#include "sim/Records.h"

#include "EmbeddedFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Sim {

namespace {

using Korva::Platform::Device;
using Korva::Platform::Driver;
using Korva::Platform::RequestResult;
using std::chrono::milliseconds;

namespace Code {
constexpr uint32_t SendPacket = 0x222000;
constexpr uint32_t ReceivePacket = 0x222004;
constexpr uint32_t GetBuffer = 0x222010;
constexpr uint32_t QueueBuffer = 0x222014;
constexpr uint32_t StartStream = 0x222018;
constexpr uint32_t StopStream = 0x22201C;
constexpr uint32_t SoftTrigger = 0x222020;
constexpr uint32_t ReleaseBlock = 0x222024;
} // namespace Code

constexpr uint64_t ManifestTable = 0x10000;
constexpr uint64_t Sbrm = 0x20000;
constexpr uint64_t StreamChannelBase = 0x30000;
constexpr uint32_t Mono8 = 0x01080001;
constexpr uint16_t InvalidAddress = 0x8003;
// The picture starts this many bytes into a buffer, after the leader.
constexpr size_t LeaderSize = 1024;
constexpr size_t BlockHeaderSize = 48;
// Offsets into the caller's start block. The last counter written ends at 0xE8 + 16 = 248, inside
// the 408 fixed bytes that startStream demands of every block.
constexpr uint32_t CountersOffset = 0x0CC;
constexpr uint32_t RatesOffset = 0x0E8;

// The claimed scdLength may differ from the size of scd, so that a faulty answer can be built.
Bytes acknowledge(uint16_t status, uint16_t ackId, uint16_t requestId, ByteView scd, uint16_t scdLength)
{
    Bytes packet =
        Writer().u16(0x0100).u16(0).u16(0).u16(0).u16(status).u16(ackId).u16(scdLength).u16(requestId).take();
    packet.insert(packet.end(), scd.begin(), scd.end());
    // The first checksum covers the ten header bytes from offset 6, the second those and the data.
    // Both leave out the checksum fields themselves, so neither depends on the other. The minimum
    // keeps the second inside the packet when the claimed length is larger than the data.
    setBig(packet, 2, 2, internetChecksum(&packet[6], 10));
    setBig(packet, 4, 2, internetChecksum(&packet[6], std::min<size_t>(10 + scdLength, packet.size() - 6)));
    return packet;
}

/// The bytes of a picture of that geometry; a pixel format gives its bits per pixel in bits 16 to 23. The lines of a
/// packed format follow one another within a byte, and only the picture's last byte may be partly filled.
uint64_t imageBytes(uint32_t width, uint32_t height, uint32_t pixelFormat)
{
    // Widening comes first, so that the product of the two sides is not cut to 32 bits. A 5 by 3
    // picture at 12 bits has 180 bits, and (180 + 7) / 8 gives 23 bytes.
    return (uint64_t{width} * height * (pixelFormat >> 16 & 0xFF) + 7) / 8;
}

// Pads with zeros up to the width; a longer value is cut, and one that fills the width has no zero
// at its end.
Bytes text(const std::string& value, size_t width)
{
    Bytes bytes(width);
    std::memcpy(bytes.data(), value.data(), std::min(value.size(), width));
    return bytes;
}

// Copies in the host's byte order, so the name holds on a little-endian host. It copies bytes
// because some fields are unaligned, such as the 64-bit one at offset 20 of a leader.
template <class T>
void putLittle(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// The block is the caller's memory, which may be read there without the camera's mutex, so each
// counter is written as one atomic value. The address must be aligned for T. Relaxed order is
// enough for single numbers, but promises nothing about several read together.
template <class T>
void storeCounter(uint8_t* block, uint32_t offset, T value)
{
    std::atomic_ref(*reinterpret_cast<T*>(block + offset)).store(value, std::memory_order_relaxed);
}

template <class T>
T loadCounter(uint8_t* block, uint32_t offset)
{
    return std::atomic_ref(*reinterpret_cast<T*>(block + offset)).load(std::memory_order_relaxed);
}

} // namespace

/// An open handle of the camera, which it keeps. Several threads may wait in it at once.
class PcieCamera::Open final : public Device {
public:
    /// Under the camera's mutex.
    explicit Open(std::shared_ptr<PcieCamera> camera)
        : m_owner(std::move(camera)), m_camera(*m_owner), m_lent(m_camera.m_retired)
    {}
    // The camera is still alive here, for m_owner is released only after this body has run.
    ~Open() override { m_camera.closed(*this); }

    RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                          milliseconds timeout) override;
    // Gives the list that takes over buffers still out when their stream ends. Whoever keeps it
    // can go on reading such a buffer after the handle is closed.
    std::shared_ptr<const void> lentMemory() override { return m_lent; }

private:
    RequestResult startStream(std::span<const uint8_t> in);
    RequestResult receive(std::span<uint8_t> out, milliseconds timeout);
    RequestResult getBuffer(std::span<uint8_t> out, milliseconds timeout);

    RequestResult serve(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out, milliseconds timeout);

    const std::shared_ptr<PcieCamera> m_owner;
    PcieCamera& m_camera;
    // Taken at opening, because closed() puts a new list into the camera once the last handle is
    // gone; handles that are open together share one.
    const std::shared_ptr<const void> m_lent;
};

PcieCamera::PcieCamera(PcieCameraConfig config) : m_config(std::move(config))
{
    const std::string xml = PcieCameraXml;
    setBytes(0x0000, Writer().u32(0x00010000).take());
    setBytes(0x0004, text(m_config.vendor, 64));
    setBytes(0x0044, text(m_config.model, 64));
    setBytes(0x00C4, text(m_config.version, 64));
    setBytes(0x0104, text(m_config.manufacturerInfo, 64));
    setBytes(0x0144, text(m_config.serialNumber, 64));
    setBytes(0x0184, text(m_config.userName, 64));
    setBytes(0x01CC, Writer().u32(m_config.responseTimeMs).take());
    // These two addresses are how a reader finds the tables written below; the manifest table in
    // turn gives the address and length of the XML description.
    setBytes(0x01D0, Writer().u64(ManifestTable).u64(Sbrm).take());
    setBytes(ManifestTable,
             Writer().u64(1).u32(0x01020003).u32(0x01010000).u64(DescriptionAddress).u64(xml.size()).take());
    setBytes(DescriptionAddress, ByteView(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    setBytes(Sbrm + 0x04, Writer().u64(0).take());
    setBytes(Sbrm + 0x20, Writer().u64(StreamChannelBase).u32(0x40).take());
    setU32(WidthAddress, m_config.width);
    setU32(WidthAddress + 4, m_config.height);
    setU32(WidthAddress + 8, Mono8);
}

PcieCamera::~PcieCamera()
{
    // Assigning an empty thread asks the producer to stop and joins it. It uses the mutex and the
    // other members, so it must end before any of them is destroyed, and the mutex must not be
    // held here.
    m_producer = {};
}

void PcieCamera::setBytes(uint64_t address, ByteView bytes)
{
    const std::lock_guard lock(m_mutex);
    writeMemory(address, bytes);
}

// Needs the mutex held; setBytes is the way in for callers without it. Any write that touches the
// span from WidthAddress up to PayloadSizeAddress recomputes the payload size, while one that
// begins at the payload register stays as written until the geometry is next written.
void PcieCamera::writeMemory(uint64_t address, ByteView bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        m_memory[address + i] = bytes[i];
    // The payload follows the geometry, as a camera's own register does.
    if (address < PayloadSizeAddress && address + bytes.size() > WidthAddress)
        updatePayloadSize();
}

void PcieCamera::setU32(uint64_t address, uint32_t value)
{
    uint8_t bytes[4];
    putLittle(bytes, value);
    setBytes(address, bytes);
}

uint32_t PcieCamera::u32(uint64_t address) const
{
    const std::lock_guard lock(m_mutex);
    return word(address);
}

// Needs the mutex held, unlike u32(), which takes it.
uint32_t PcieCamera::word(uint64_t address) const
{
    const Bytes bytes = readMemory(address, 4);
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

void PcieCamera::updatePayloadSize()
{
    const uint64_t payload = imageBytes(word(WidthAddress), word(WidthAddress + 4), word(WidthAddress + 8));
    // The register has four bytes, so a larger payload is capped instead of wrapping to a small
    // number. A 640 by 480 picture in Mono8 has 307200 bytes, 0x4B000, stored as 00 B0 04 00.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(payload, UINT32_MAX));
    for (size_t i = 0; i < sizeof size; ++i)
        m_memory[PayloadSizeAddress + i] = static_cast<uint8_t>(size >> (8 * i));
}

// Needs the mutex held. An address that was never written reads as 0, so no read fails for want of
// a register.
Bytes PcieCamera::readMemory(uint64_t address, size_t count) const
{
    Bytes data(count);
    for (size_t i = 0; i < count; ++i) {
        const auto found = m_memory.find(address + i);
        data[i] = found != m_memory.end() ? found->second : 0;
    }
    return data;
}

void PcieCamera::setFaults(const PcieFaults& faults)
{
    const std::lock_guard lock(m_mutex);
    m_faults = faults;
}

void PcieCamera::setSilent(bool silent)
{
    const std::lock_guard lock(m_mutex);
    m_silent = silent;
    // Answers not yet fetched are dropped on either change, so none from before a silence turns up
    // after it. Threads waiting in receive() are not woken, for they have nothing to take.
    m_answers.clear();
}

void PcieCamera::holdPackets(bool hold)
{
    const std::lock_guard lock(m_mutex);
    m_holding = hold;
    m_changed.notify_all();
}

// Order matters to the waiters: they wake because m_pulledOut is set, then find their queue empty
// and report failed, not an old answer or frame. Buffers that are out keep their memory, as
// m_buffers is left alone.
void PcieCamera::pullOut()
{
    const std::lock_guard lock(m_mutex);
    m_pulledOut = true;
    m_streaming = false;
    m_answers.clear();
    m_filled.clear();
    m_changed.notify_all();
}

std::vector<PciePacket> PcieCamera::packets() const
{
    const std::lock_guard lock(m_mutex);
    return m_packets;
}

void PcieCamera::clearPackets()
{
    const std::lock_guard lock(m_mutex);
    forget(m_packets);
}

unsigned PcieCamera::opens() const
{
    const std::lock_guard lock(m_mutex);
    return m_opens;
}

std::string PcieCamera::state() const
{
    const std::lock_guard lock(m_mutex);
    // This byte is the acquisition flag, which answer() sets and clears as the start and stop
    // registers are written.
    const bool acquiring = readMemory(AcquisitionStart + 0x200, 1)[0] == 1;
    using std::to_string;
    return to_string(m_openNow) + " open, " + (m_streaming ? "streaming" : "not streaming") +
           (acquiring ? ", acquiring" : ", not acquiring") + (m_block != nullptr ? ", a block" : ", no block") + "; " +
           to_string(m_free.size()) + " buffers free, " + to_string(m_filled.size()) + " filled, " +
           to_string(m_out.size()) + " out";
}

unsigned PcieCamera::openNow() const
{
    const std::lock_guard lock(m_mutex);
    return m_openNow;
}

unsigned PcieCamera::mostOpenAtOnce() const
{
    const std::lock_guard lock(m_mutex);
    return m_mostOpen;
}

unsigned PcieCamera::blockReleases() const
{
    const std::lock_guard lock(m_mutex);
    return m_blockReleases;
}

// The count rises under the same lock that the wait then releases, so a caller who reads 1 knows
// that a thread has already begun to wait.
unsigned PcieCamera::bufferWaiters() const
{
    const std::lock_guard lock(m_mutex);
    return m_bufferWaiters;
}

std::vector<int32_t> PcieCamera::triggers() const
{
    const std::lock_guard lock(m_mutex);
    return m_triggers;
}

uint8_t PcieCamera::pixel(uint64_t blockId, size_t index)
{
    // Block 2, index 300 gives 62 + 2100 + 1 = 2163, which is 115 in a byte. Without the last term
    // the pattern would repeat every 256 bytes, and data shifted by that much would look right.
    return static_cast<uint8_t>(blockId * 31 + index * 7 + (index >> 8));
}

void PcieCamera::setListener(std::function<void(std::span<const uint8_t>)> listener)
{
    const std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

// Copies the listener and handle under the lock but calls outside it, so the listener may call
// back into the camera. A call already begun can therefore still reach a listener that has just
// been replaced. The record is on the stack and is valid only during the call.
void PcieCamera::emitEvent(uint32_t first, uint32_t second, uint64_t third, uint64_t fourth)
{
    std::function<void(std::span<const uint8_t>)> listener;
    uint64_t handle = 0;
    {
        const std::lock_guard lock(m_mutex);
        listener = m_listener;
        handle = m_handle;
    }
    uint8_t record[40] = {};
    putLittle(record + 8, handle);
    putLittle(record + 16, third);
    putLittle(record + 24, fourth);
    putLittle(record + 32, second);
    putLittle(record + 36, first);
    if (listener)
        listener(record);
}

// Gives null once the camera is pulled out. The camera must be owned by a shared_ptr, since the
// handle takes a share in it.
std::unique_ptr<Device> PcieCamera::open()
{
    const std::lock_guard lock(m_mutex);
    if (m_pulledOut)
        return nullptr;
    ++m_opens;
    m_mostOpen = std::max(m_mostOpen, ++m_openNow);
    return std::make_unique<Open>(shared_from_this());
}

void PcieCamera::closed(const Open& open)
{
    // Joined after the lock ends, which the producer takes.
    std::jthread producer;
    // Declared after the thread, so it is released before the thread is joined; swapping the two
    // would deadlock with a producer that waits for the mutex.
    const std::lock_guard lock(m_mutex);
    --m_openNow;
    // Another opener, such as a discovery that reads the camera's identity, leaves the stream as it is.
    if (m_streamer == &open) {
        m_streamer = nullptr;
        m_streaming = false;
        m_block = nullptr;
        dropBuffers();
        // Leaves m_producer empty, by which the next startStream knows to start a new thread.
        producer = std::move(m_producer);
    }
    if (m_openNow == 0) {
        // The buffers that are still out can come back through no handle: they go with the keepers of their memory.
        m_retired = std::make_shared<Buffers>();
        m_out.clear();
        m_answers.clear();
    }
}

// Needs the mutex held. The free and filled lists hold bare pointers into m_buffers, so they are
// emptied with it. m_out is kept, so that a buffer handed out before can still be returned through
// QueueBuffer.
void PcieCamera::dropBuffers()
{
    retireHeld(m_buffers, m_out, *m_retired);
    m_free.clear();
    m_filled.clear();
}

void PcieCamera::queueAnswer(Bytes packet)
{
    // The record takes a copy before the packet is moved into the queue.
    m_packets.push_back({false, packet});
    m_answers.push_back(std::move(packet));
    m_changed.notify_all();
}

/// Under the lock: the answers to one command, with the faults that are due.
void PcieCamera::answer(ByteView command)
{
    // Recorded before any check, so packets() also shows commands that get no answer.
    m_packets.push_back({true, Bytes(command.begin(), command.end())});
    if (m_silent || command.size() < 16 || get16(command, 0) != 0x0100)
        return;
    const uint16_t id = get16(command, 10);
    const uint16_t requestId = get16(command, 14);
    const uint64_t address = getBig(command, 16, 8);
    // All pending acknowledgements that are due go out ahead of this one command's answer, and
    // bear its true request id even when the answer itself gets a wrong one.
    for (; m_faults.pendingAcks > 0; --m_faults.pendingAcks)
        queueAnswer(acknowledge(0, 0x0805, requestId, Writer().u16(0).u16(m_faults.pendingMs).take(), 4));
    const uint16_t answeredId = m_faults.wrongIdAnswers > 0 ? (--m_faults.wrongIdAnswers, requestId + 1) : requestId;
    Bytes ack;
    if (id == 0x0800) {
        const uint16_t count = get16(command, 26);
        Bytes data = readMemory(address, count);
        uint16_t claimed = count;
        // An oversized answer claims 0xFFF0 bytes but carries only the count asked for. A short
        // one is consistent in itself: of 64 bytes asked for it carries and claims 32. When both
        // are due, the oversized ones go first.
        if (m_faults.oversizedAnswers > 0) {
            --m_faults.oversizedAnswers;
            claimed = 0xFFF0;
        } else if (m_faults.shortAnswers > 0) {
            --m_faults.shortAnswers;
            data.resize(count / 2);
            claimed = static_cast<uint16_t>(data.size());
        }
        // Unlike the counted faults this one is not used up: the address is refused until the
        // faults are set anew.
        const bool refused = m_faults.refusedRead == address;
        ack = refused ? acknowledge(InvalidAddress, 0x0801, answeredId, {}, 0)
                      : acknowledge(0, 0x0801, answeredId, data, claimed);
    } else if (id == 0x0802) {
        const size_t count = get16(command, 12) - 8;
        const ByteView data = command.subspan(24, std::min(count, command.size() - 24));
        writeMemory(address, data);
        // The start register is only a trigger; what produce() and state() look at is the flag,
        // set here straight in the map.
        if (address == AcquisitionStart && !data.empty() && data[0] == 1)
            m_memory[AcquisitionStart + 0x200] = 1;
        if (address == AcquisitionStop && !data.empty() && data[0] == 1)
            m_memory[AcquisitionStart + 0x200] = 0;
        ack = acknowledge(0, 0x0803, answeredId, Writer().u16(0).u16(data.size()).take(), 4);
    } else {
        return;
    }
    if (m_faults.corruptAnswers > 0) {
        --m_faults.corruptAnswers;
        // Byte 5 belongs to the checksum over header and data, so the contents arrive intact and
        // only the check fails.
        ack[5] ^= 0x5A;
    }
    queueAnswer(std::move(ack));
}

// Runs in its own thread until asked to stop, and holds the mutex except while it waits.
void PcieCamera::produce(const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        // The predicate is never true, so the many notifications on m_changed do not hasten a
        // frame: the wait lasts the whole interval unless a stop is requested.
        m_changed.wait_for(lock, stop, m_config.frameInterval, [] { return false; });
        const bool acquiring = readMemory(AcquisitionStart + 0x200, 1)[0] == 1;
        if (stop.stop_requested() || !m_streaming || !acquiring || m_block == nullptr)
            continue;
        // Read anew for each frame, so a changed geometry takes effect with the next one, even in
        // mid-stream.
        const uint32_t width = word(WidthAddress), height = word(WidthAddress + 4), format = word(WidthAddress + 8);
        const uint64_t payload = imageBytes(width, height, format);
        // A dropped frame uses up its number too: if block 5 finds no buffer, the receiver sees 4
        // and then 6.
        const uint64_t blockId = m_nextBlockId++;
        // The size check keeps a geometry enlarged after the start from writing past the buffers.
        // Such frames count as dropped, like those without a free buffer.
        if (m_free.empty() || payload > m_bufferSize) {
            storeCounter<uint32_t>(m_block, CountersOffset + 8, loadCounter<uint32_t>(m_block, CountersOffset + 8) + 1);
            continue;
        }
        uint8_t* buffer = m_free.front();
        m_free.pop_front();
        putLittle<uint64_t>(buffer + 8, blockId);
        putLittle<uint64_t>(buffer + 20, blockId * 1000);
        putLittle<uint32_t>(buffer + 28, format);
        putLittle<uint32_t>(buffer + 32, width);
        putLittle<uint32_t>(buffer + 36, height);
        putLittle<uint16_t>(buffer + 48, 0);
        putLittle<uint64_t>(buffer + 56, m_config.loose ? 0 : payload);
        for (size_t i = 0; i < payload; ++i)
            buffer[LeaderSize + i] = pixel(blockId, i);
        // The trailer follows the actual payload, not the buffer size, so its place moves with the
        // geometry.
        putLittle<uint16_t>(buffer + LeaderSize + payload + 16, 0);
        // Comes after all fields are written and before the buffer can be fetched, so it may
        // overwrite any of them. It runs with the mutex held.
        if (m_faults.mangleLeader)
            m_faults.mangleLeader(buffer);
        m_filled.push_back(buffer);
        storeCounter<uint32_t>(m_block, CountersOffset + 16, loadCounter<uint32_t>(m_block, CountersOffset + 16) + 1);
        // An interval count of 40 gives 2500; the maximum keeps a count of 0 from dividing by
        // zero.
        const auto perSecond = static_cast<uint64_t>(100000 / std::max<int64_t>(1, m_config.frameInterval.count()));
        storeCounter<uint64_t>(m_block, RatesOffset, perSecond);
        storeCounter<uint64_t>(m_block, RatesOffset + 8, perSecond * payload);
        m_changed.notify_all();
    }
}

RequestResult PcieCamera::Open::request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                        milliseconds timeout)
{
    {
        // Released again before serve(), whose cases take the mutex themselves. The camera can be
        // pulled out in between, so those that wait, and startStream, look at m_pulledOut once
        // more.
        const std::lock_guard lock(m_camera.m_mutex);
        if (m_camera.m_pulledOut)
            return RequestResult::failed;
    }
    return serve(code, in, out, timeout);
}

RequestResult PcieCamera::Open::serve(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                      milliseconds timeout)
{
    switch (code) {
    case Code::SendPacket: {
        std::unique_lock lock(m_camera.m_mutex);
        // Has no time limit: the timeout of the request is not used, and only holdPackets(false)
        // or pullOut() ends the wait.
        m_camera.m_changed.wait(lock, [&] { return !m_camera.m_holding || m_camera.m_pulledOut; });
        if (m_camera.m_pulledOut)
            return RequestResult::failed;
        m_camera.answer(in);
        return RequestResult::done;
    }
    case Code::ReceivePacket: return receive(out, timeout);
    case Code::StartStream: return startStream(in);
    case Code::GetBuffer: return getBuffer(out, timeout);
    case Code::QueueBuffer: {
        uint64_t address = 0;
        if (in.size() != sizeof address)
            return RequestResult::refused;
        std::memcpy(&address, in.data(), sizeof address);
        auto* buffer = reinterpret_cast<uint8_t*>(address);
        const std::lock_guard lock(m_camera.m_mutex);
        // Only a buffer that is out can come back: one that the driver holds again would be filled twice.
        if (m_camera.m_out.erase(buffer) == 0)
            return RequestResult::refused;
        // A buffer whose stream has been dropped is found in the retired list and freed by this
        // return; any other goes back to the producer.
        const auto isBuffer = [&](const auto& held) { return held.get() == buffer; };
        if (std::erase_if(*m_camera.m_retired, isBuffer) == 0)
            m_camera.m_free.push_back(buffer);
        return RequestResult::done;
    }
    case Code::StopStream: {
        const std::lock_guard lock(m_camera.m_mutex);
        // Only the flag falls. Block, buffers and producer stay, so frames already filled can
        // still be fetched, and a new start with the same block can use them again.
        m_camera.m_streaming = false;
        return RequestResult::done;
    }
    case Code::SoftTrigger: {
        int32_t value = 0;
        if (in.size() != sizeof value)
            return RequestResult::refused;
        std::memcpy(&value, in.data(), sizeof value);
        const std::lock_guard lock(m_camera.m_mutex);
        // The value is only recorded for triggers(); it makes no frame.
        m_camera.m_triggers.push_back(value);
        return RequestResult::done;
    }
    case Code::ReleaseBlock: {
        const std::lock_guard lock(m_camera.m_mutex);
        // While streaming, the producer writes counters into the block. Once this request is done
        // no pointer to it is left, and the caller may free it.
        if (m_camera.m_streaming)
            return RequestResult::refused;
        ++m_camera.m_blockReleases;
        m_camera.m_block = nullptr;
        m_camera.dropBuffers();
        return RequestResult::done;
    }
    default: return RequestResult::refused;
    }
}

RequestResult PcieCamera::Open::receive(std::span<uint8_t> out, milliseconds timeout)
{
    std::unique_lock lock(m_camera.m_mutex);
    if (!m_camera.m_changed.wait_for(lock, timeout,
                                     [&] { return !m_camera.m_answers.empty() || m_camera.m_pulledOut; }))
        return RequestResult::timedOut;
    // The wait ended without an answer, which happens only when the camera was pulled out.
    if (m_camera.m_answers.empty())
        return RequestResult::failed;
    const Bytes packet = std::move(m_camera.m_answers.front());
    m_camera.m_answers.pop_front();
    // A packet longer than the caller's room is cut, and its rest is lost, for it has already left
    // the queue.
    std::memcpy(out.data(), packet.data(), std::min(packet.size(), out.size()));
    return RequestResult::done;
}

/// The block holds its own address, so the driver takes only the block it was given in place.
RequestResult PcieCamera::Open::startStream(std::span<const uint8_t> in)
{
    if (in.size() < BlockHeaderSize)
        return RequestResult::refused;
    uint64_t self = 0;
    uint32_t size = 0;
    uint64_t handle = 0;
    uint32_t bufferSize = 0;
    uint32_t count = 0;
    uint32_t room = 0;
    std::memcpy(&self, in.data(), 8);
    std::memcpy(&size, in.data() + 8, 4);
    std::memcpy(&handle, in.data() + 16, 8);
    std::memcpy(&bufferSize, in.data() + 24, 4);
    std::memcpy(&count, in.data() + 28, 4);
    std::memcpy(&room, in.data() + 36, 4);
    // Each size must agree with the others: 4 buffers need a block of 4 * 128 + 408 = 920 bytes,
    // and a buffer size of 307200 needs a room of 311296. A block that was copied on its way fails
    // the test of its own address.
    if (self != reinterpret_cast<uintptr_t>(in.data()) || size != in.size() || size != count * 128 + 408 ||
        room != bufferSize + 4096 || count == 0)
        return RequestResult::refused;
    {
        const std::lock_guard lock(m_camera.m_mutex);
        if (m_camera.m_pulledOut)
            return RequestResult::failed;
        if (m_camera.m_streaming)
            return RequestResult::refused;
        // The camera keeps this pointer and writes through it after the request has returned, so
        // the caller must leave the block in place until ReleaseBlock or until the handle is
        // closed.
        auto* block = const_cast<uint8_t*>(in.data());
        // A restart with the same block, count and size keeps the buffers where they are, filled
        // or out. The comparison needs the old values, so the members are set only below.
        if (m_camera.m_block != block || m_camera.m_buffers.size() != count || m_camera.m_bufferSize != bufferSize) {
            m_camera.dropBuffers();
            for (uint32_t i = 0; i < count; ++i) {
                // Leader, then the picture, then 4096 bytes in which the trailer fits even behind
                // a picture of full size: 1024 + 307200 + 4096 bytes for the sizes above.
                m_camera.m_buffers.push_back(std::make_unique<uint8_t[]>(LeaderSize + room));
                m_camera.m_free.push_back(m_camera.m_buffers.back().get());
            }
        }
        m_camera.m_block = block;
        m_camera.m_handle = handle;
        m_camera.m_bufferSize = bufferSize;
        m_camera.m_streaming = true;
        m_camera.m_streamer = this;
        // One thread serves all restarts. It holds only a reference to the camera, which is why
        // closed() and the destructor join it.
        if (!m_camera.m_producer.joinable())
            m_camera.m_producer =
                std::jthread([&camera = m_camera](const std::stop_token& stop) { camera.produce(stop); });
    }
    return RequestResult::done;
}

RequestResult PcieCamera::Open::getBuffer(std::span<uint8_t> out, milliseconds timeout)
{
    if (out.size() != 8)
        return RequestResult::refused;
    std::unique_lock lock(m_camera.m_mutex);
    ++m_camera.m_bufferWaiters;
    // Stopping the stream does not end this wait; a frame, the timeout or a pulled-out camera
    // does.
    const bool ended =
        m_camera.m_changed.wait_for(lock, timeout, [&] { return !m_camera.m_filled.empty() || m_camera.m_pulledOut; });
    --m_camera.m_bufferWaiters;
    if (!ended)
        return RequestResult::timedOut;
    if (m_camera.m_filled.empty())
        return RequestResult::failed;
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_camera.m_filled.front()));
    // From here the buffer is the caller's, and the producer cannot reuse it before QueueBuffer
    // brings it back. The address is a plain pointer, good only within this process.
    m_camera.m_out.insert(m_camera.m_filled.front());
    m_camera.m_filled.pop_front();
    std::memcpy(out.data(), &address, sizeof address);
    return RequestResult::done;
}

namespace {

// Serves a fixed set of cameras; when devices come or go a new driver is made. Handles opened
// through an old one go on working, as each holds its camera itself.
class PcieDriver final : public Driver {
public:
    explicit PcieDriver(std::vector<std::shared_ptr<PcieCamera>> cameras) : m_cameras(std::move(cameras)) {}

    std::vector<std::string> list() override
    {
        std::vector<std::string> paths;
        for (const auto& camera : m_cameras)
            paths.push_back(camera->path());
        return paths;
    }

    // Null means either that no camera has that path or that the one that has it was pulled out.
    std::unique_ptr<Device> open(const std::string& name) override
    {
        for (const auto& camera : m_cameras)
            if (camera->path() == name)
                return camera->open();
        return nullptr;
    }

    // The listener is kept by the cameras, so it outlasts this driver, and a camera passed on to a
    // newer one keeps it until another is set.
    void listen(Listener listener) override
    {
        for (const auto& camera : m_cameras)
            camera->setListener(listener);
    }

    std::optional<std::string> version() override { return "1.2.3.4"; }

private:
    const std::vector<std::shared_ptr<PcieCamera>> m_cameras;
};

} // namespace

std::shared_ptr<Driver> makePcieDriver(std::vector<std::shared_ptr<PcieCamera>> cameras)
{
    return std::make_shared<PcieDriver>(std::move(cameras));
}

} // namespace Sim
