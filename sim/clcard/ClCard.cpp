/*
 * Simulates a capture card with serial-controlled cameras behind the driver interface, entirely in
 * memory. The driver object lists cards and opens them, and each opened device turns control codes
 * into work on the card or on its own queues. A serial write goes to the card, which records the
 * command, acts on the port's register memory and returns packets that later serial reads fetch
 * one at a time. A soft trigger with value 1 fills a free ring buffer, which then passes to the
 * client and back through the get and queue requests. Where both mutexes matter, the card's is
 * taken before the device's, never after it.
 */
#include "sim/clcard/ClCard.h"
#include "sim/HeldBuffers.h"
#include "sim/Records.h"

#include "EmbeddedFiles.h"
#include "sim/firmware/Description.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

namespace Sim {

using Korva::Platform::RequestResult;
using namespace std::chrono_literals;

namespace {

// Control codes of the card's driver, by their numbers.
constexpr uint32_t ReadSerial = 0x22200A, WriteSerial = 0x22200C, GetBuffer = 0x222010, QueueBuffer = 0x222014,
                   StartStream = 0x222018, StopStream = 0x22201C, SoftTrigger = 0x222020, ReleaseBlock = 0x222024,
                   Open = 0x222028, BoardInfo = 0x22202C, SetBoard = 0x222030, ClearFrames = 0x222034,
                   OpenEvent = 0x222038, CloseEvent = 0x22203C;

constexpr uint64_t ManifestTable = 0x01D0, ManifestAddress = 0x10000, DescriptionAddress = 0x100000;
constexpr uint64_t EventSwitch = 0x3A000000;
/// Width, then Height, PixelFormat and PayloadSize, which follows the three.
constexpr uint64_t GeometryAddress = 0x61000000;
// The three words before it take 4 bytes each, so this is 0x6100000C.
constexpr uint64_t PayloadSizeAddress = GeometryAddress + 12;
// Bytes ahead of the pixels in each ring buffer: a stream started with size 1000 allocates 2024
// bytes per buffer.
constexpr uint32_t FrameHeader = 1024;

// Copies through memcpy because the fields may lie at unaligned offsets. It takes the host's byte
// order and checks no length, so the caller must have sizeof(T) bytes at the pointer.
template <class T>
T little(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void putLittle(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

/// The checksum of GenCP's serial prefix, computed here on its own, big-endian words.
uint16_t internetChecksum(ByteView bytes)
{
    // An odd last byte counts as the high half of a word: 01 02 03 gives 0x0102 + 0x0300 = 0x0402,
    // and the result is 0xFBFD.
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0));
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Builds a 16-byte head and the data: status at byte 8, id at 10, data length at 12, request id at
// 14, data from 16. With corrupt set only the second checksum is spoilt, so the head alone still
// checks out.
Bytes packetOf(uint16_t status, uint16_t id, uint16_t requestId, ByteView scd, bool corrupt = false)
{
    Bytes packet =
        Writer().u16(0x0100).u16(0).u16(0).u16(0).u16(status).u16(id).u16(scd.size()).u16(requestId).bytes(scd).take();
    // Both sums start at byte 6, behind the two checksum fields, so neither covers the other and
    // their order is free. The first covers the 10 head bytes, the second those and the data.
    setBig(packet, 2, 2, internetChecksum(ByteView(packet).subspan(6, 10)));
    setBig(packet, 4, 2, internetChecksum(ByteView(packet).subspan(6)) ^ (corrupt ? 0x5A5A : 0));
    return packet;
}

// Copies at most 63 characters, so the field always ends in a zero byte; longer text is cut.
Bytes text64(const std::string& text)
{
    Bytes field(64, 0);
    std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), 63));
    return field;
}

} // namespace

// One open handle on a card. Its own mutex guards the answer, frame and event queues and the
// buffers. Since the card calls into it with the card's mutex held, no method here may take the
// card's mutex while holding its own, or the two could deadlock.
class ClCard::OpenPort final : public Korva::Platform::Device {
public:
    explicit OpenPort(std::shared_ptr<ClCard> card) : m_owner(std::move(card)), m_card(*m_owner)
    {
        const std::lock_guard lock(m_card.m_mutex);
        // A reset can begin between the card's check in open() and this point. loseBoard only
        // reaches devices already in the card's set, so a late one must pick up the state here,
        // under the same lock as the insertion.
        m_lost = m_card.m_inReset;
        m_card.m_open.insert(this);
    }
    ~OpenPort() override
    {
        // The thread is joined before any lock is taken: deliver locks m_mutex, so joining with it
        // held would hang. After the join nothing writes to the client's event ring.
        m_deliverer.request_stop();
        if (m_deliverer.joinable())
            m_deliverer.join();
        {
            const std::lock_guard lock(m_card.m_mutex);
            // Once out of the set, the device can no longer be reached by a reset or a posted
            // event.
            m_card.m_open.erase(this);
        }
        const std::lock_guard lock(m_mutex);
        // Buffers that the client still holds move to the retired ones, so whoever keeps the lent
        // memory keeps them valid after this device is gone.
        dropBuffers();
    }

    // Hands out the shared list itself, not a snapshot, so a pointer taken early also covers
    // buffers retired later, even those of the destructor.
    std::shared_ptr<const void> lentMemory() override { return m_retired; }

    // Only the serial read and GetBuffer wait, and only they use the timeout. The spans are not
    // measured here: the caller must pass blocks as large as the code's layout needs.
    RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                          std::chrono::milliseconds timeout) override
    {
        // Read without the mutex, which is why the flag is atomic. It is never cleared, so a
        // device lost in a reset stays lost and the client must open a new one.
        if (m_lost)
            return RequestResult::failed;
        switch (code) {
        case Open: {
            const uint32_t port = little<uint32_t>(in.data());
            const std::lock_guard lock(m_card.m_mutex);
            // An index past the last camera is refused, and the device keeps the port it had,
            // which is 0 at first.
            if (port >= m_card.m_config.cameras.size())
                return RequestResult::refused;
            m_port = port;
            ++m_card.m_opens[port];
            return RequestResult::done;
        }
        case BoardInfo: {
            std::fill(out.begin(), out.end(), uint8_t{0});
            putLittle<uint32_t>(out.data(), m_card.m_config.boardMode);
            // Pairs of 8 bytes start at byte 4, so port 1 fills bytes 12 to 19. The fourth pair
            // ends just before byte 36, where the next field begins, hence the limit of four.
            for (uint32_t port = 0; port < m_card.m_config.cameras.size() && port < 4; ++port) {
                putLittle<uint32_t>(out.data() + 4 + 8 * port, port);
                putLittle<uint32_t>(out.data() + 8 + 8 * port, 3 + port);
            }
            // tm() takes the card's mutex itself, so this case must not hold it already.
            putLittle<uint32_t>(out.data() + 36, m_card.tm());
            putLittle<uint32_t>(out.data() + 40, 0x100);
            return RequestResult::done;
        }
        case SetBoard: {
            const std::lock_guard lock(m_card.m_mutex);
            // The value decides whether the card answers at all: answer() stays silent unless it
            // equals the configured answersAtTm.
            m_card.m_tm = little<uint32_t>(in.data());
            return RequestResult::done;
        }
        case WriteSerial: {
            // Called before m_mutex is taken, because it locks the card's mutex. The write
            // succeeds even when no answer comes; the client learns of that only when its read
            // times out.
            std::vector<Bytes> answers = m_card.answer(m_port, in);
            const std::lock_guard lock(m_mutex);
            for (Bytes& answer : answers)
                m_answers.push_back(std::move(answer));
            m_changed.notify_all();
            return RequestResult::done;
        }
        case ReadSerial: {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, timeout, [&] { return !m_answers.empty() || m_lost; }))
                return RequestResult::timedOut;
            // The wait ended with nothing queued, so it was the loss of the board that ended it.
            if (m_answers.empty())
                return RequestResult::failed;
            const Bytes answer = std::move(m_answers.front());
            m_answers.pop_front();
            // Each read consumes one whole answer. What does not fit into the client's block is
            // dropped, not kept for the next read.
            std::memcpy(out.data(), answer.data(), std::min(answer.size(), out.size()));
            return RequestResult::done;
        }
        case StartStream: return start(in);
        case ClearFrames: {
            // The frames that wait are dropped; those that the client holds stay its own.
            const std::lock_guard lock(m_mutex);
            m_free.insert(m_free.end(), m_filled.begin(), m_filled.end());
            m_filled.clear();
            return RequestResult::done;
        }
        case StopStream:
        case ReleaseBlock: {
            const std::lock_guard lock(m_mutex);
            // A stop keeps the ring for the next start, whereas a release gives it up first.
            if (code == ReleaseBlock)
                dropBuffers();
            refill();
            return RequestResult::done;
        }
        case SoftTrigger: return trigger(little<int32_t>(in.data()));
        case GetBuffer: {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, timeout, [&] { return !m_filled.empty() || m_lost; }))
                return RequestResult::timedOut;
            if (m_filled.empty())
                return RequestResult::failed;
            const uint64_t address = reinterpret_cast<uintptr_t>(m_filled.front());
            // From here the client owns the frame: refill leaves such a buffer alone, and
            // dropBuffers retires it instead of freeing it.
            m_out.insert(m_filled.front());
            m_filled.pop_front();
            putLittle<uint64_t>(out.data(), address);
            return RequestResult::done;
        }
        case QueueBuffer: {
            auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(little<uint64_t>(in.data())));
            const std::lock_guard lock(m_mutex);
            // Only a buffer of the present ring that is out can come back: one that the driver holds again would be
            // filled twice, and one of a released ring is no longer the driver's to take.
            const auto isBuffer = [&](const auto& held) { return held.get() == buffer; };
            // This must come before the erase below. m_out may still name buffers of a former
            // ring, and erasing one would succeed and put a retired buffer among the free ones.
            if (std::any_of(m_retired->begin(), m_retired->end(), isBuffer)) {
                ++m_card.m_staleQueues;
                return RequestResult::refused;
            }
            // A buffer queued twice is no longer in m_out the second time and is refused, so
            // m_free never holds it twice.
            if (m_out.erase(buffer) == 0)
                return RequestResult::refused;
            m_free.push_back(buffer);
            return RequestResult::done;
        }
        case OpenEvent: {
            // Set before the thread starts, since deliver reads through this pointer once an event
            // waits. The memory belongs to the client.
            m_ring = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(little<uint64_t>(in.data())));
            if (!m_deliverer.joinable())
                m_deliverer = std::jthread([this](const std::stop_token& stop) { deliver(stop); });
            return RequestResult::done;
        }
        case CloseEvent: return RequestResult::done;
        default: return RequestResult::refused;
        }
    }

    uint32_t port() const { return m_port; }

    // The card calls this with its own mutex held. There is no wake-up, because deliver polls;
    // events posted before the ring is opened simply wait.
    void queueEvent(Bytes packet)
    {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(packet));
    }

    /// The board was reset under the port: each request fails from now on, those that wait end, and the event ring is
    /// left alone. Under the card's mutex.
    void loseBoard()
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so that a waiting request cannot test its condition and then miss
        // the wake-up. deliver checks the flag under the same mutex, so the ring is untouched once
        // this returns.
        m_lost = true;
        // The queues are emptied so that requests woken here find nothing and fail, instead of
        // returning an answer or frame from before the reset.
        m_filled.clear();
        m_answers.clear();
        m_events.clear();
        m_changed.notify_all();
    }

private:
    RequestResult start(ByteView block)
    {
        const uint32_t size = little<uint32_t>(block.data() + 24);
        const uint32_t count = little<uint32_t>(block.data() + 28);
        const std::lock_guard lock(m_mutex);
        // A restart with the same size and count keeps the buffers, so those the client still
        // holds remain part of the ring and can be queued again. Any difference retires the held
        // ones and builds a new ring.
        if (m_buffers.size() != count || m_size != size) {
            dropBuffers();
            for (uint32_t i = 0; i < count; ++i)
                m_buffers.push_back(std::make_unique<uint8_t[]>(FrameHeader + size));
            m_size = size;
        }
        refill();
        return RequestResult::done;
    }

    /// Waiting frames are dropped, and every buffer that the client does not hold is free again. Under the mutex.
    void refill()
    {
        // Both lists are rebuilt from the ring and m_out: with buffers A, B and C and B held by
        // the client, A and C become free.
        m_filled.clear();
        m_free.clear();
        for (auto& buffer : m_buffers) {
            if (!m_out.contains(buffer.get()))
                m_free.push_back(buffer.get());
        }
    }

    /// Lets the buffers go; those that the client holds wait in the retired ones. Under the mutex.
    void dropBuffers()
    {
        retireHeld(m_buffers, m_out, *m_retired);
        // These lists hold bare pointers into the ring, so they must be cleared under the same
        // lock that lets the ring go.
        m_free.clear();
        m_filled.clear();
    }

    RequestResult trigger(int32_t value)
    {
        // The geometry is copied under the card's mutex, which is released before m_mutex is
        // taken. Later register writes do not change the frame being made.
        ClCard::Geometry camera;
        {
            const std::lock_guard lock(m_card.m_mutex);
            m_card.m_triggers.push_back(value);
            camera = m_card.geometryOf(m_port);
        }
        // Other values are recorded but make no frame.
        if (value != 1)
            return RequestResult::done;
        const std::lock_guard lock(m_mutex);
        // With no free buffer the trigger is lost, yet the request succeeds. The frame counter
        // does not move, so the next frame's number shows no gap.
        if (m_free.empty())
            return RequestResult::done;
        uint8_t* buffer = m_free.front();
        m_free.pop_front();
        std::memset(buffer, 0, FrameHeader);
        putLittle<uint32_t>(buffer + 4, camera.pixelFormat);
        putLittle<uint32_t>(buffer + 8, m_frames + 1);
        putLittle<uint32_t>(buffer + 16, 1000 + m_frames);
        putLittle<uint32_t>(buffer + 24, camera.width);
        // A loose card leaves the height out of the header, though the pixels below still cover
        // the camera's full height.
        putLittle<uint32_t>(buffer + 28, m_card.m_config.loose ? 0 : camera.height);
        putLittle<uint16_t>(buffer + 44, 1);
        // Bits 16 to 23 of the pixel format give the bits per pixel. For 640 x 480 at 0x01080001
        // that is 8, hence 307200 bytes. The product is cut to m_size, the room behind the header.
        const size_t bytes =
            std::min<size_t>(size_t{camera.width} * camera.height * (camera.pixelFormat >> 16 & 0xFF) / 8, m_size);
        for (size_t i = 0; i < bytes; ++i)
            buffer[FrameHeader + i] = pixel(i, m_frames);
        // The hook sees the finished header and pixels before the client can. It runs under
        // m_mutex, so a request on this device that needs the mutex would deadlock from inside it.
        if (m_card.m_faults.mangleFrame)
            m_card.m_faults.mangleFrame(buffer);
        ++m_frames;
        m_filled.push_back(buffer);
        m_changed.notify_all();
        return RequestResult::done;
    }

    /// Puts the waiting events into the ring one by one, each once the client has taken the one before.
    void deliver(const std::stop_token& stop)
    {
        // Index of the ring slot to fill next, kept by this thread alone.
        uint32_t next = 0;
        while (!stop.stop_requested()) {
            // Sleeps before locking, so that requests and the card can take the mutex between
            // polls.
            std::this_thread::sleep_for(1ms);
            const std::lock_guard lock(m_mutex);
            std::atomic_ref ready(*reinterpret_cast<uint32_t*>(m_ring + 244));
            std::atomic_ref pending(*reinterpret_cast<uint32_t*>(m_ring + 248));
            // A ready word that is not zero means the client has not yet taken the previous event;
            // the packet stays queued for a later pass.
            if (m_lost || m_events.empty() || ready.load() != 0)
                continue;
            // Both are read from the client's block for each event. The first 56 bytes of a slot's
            // buffer are its head, so only the rest holds packet data.
            const uint32_t count = little<uint32_t>(m_ring + 12);
            const uint32_t room = little<uint32_t>(m_ring + 20) - 56;
            uint8_t* buffer =
                reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(little<uint64_t>(m_ring + 288 + 112 * next)));
            const Bytes packet = std::move(m_events.front());
            m_events.pop_front();
            // A packet longer than the room is cut, and the length written is that of the cut
            // packet.
            const auto length = static_cast<uint32_t>(std::min<size_t>(packet.size(), room));
            std::memcpy(buffer + 56, packet.data(), length);
            putLittle<uint32_t>(buffer + 16, length);
            pending.fetch_add(1);
            // Stored last, so a client that sees the slot number also sees the packet, its length
            // and the pending count. Numbers start at 1 because 0 means taken: with 4 slots they
            // run 1, 2, 3, 4, 1.
            ready.store(next + 1);
            next = (next + 1) % count;
        }
    }

    // Keeps the card alive while the device is open. It must be declared before m_card, which is
    // initialised from it.
    const std::shared_ptr<ClCard> m_owner;
    ClCard& m_card;
    uint32_t m_port = 0;
    std::atomic<bool> m_lost = false; ///< the board was reset under it
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Bytes> m_answers;
    using Buffers = std::vector<std::unique_ptr<uint8_t[]>>;
    Buffers m_buffers;
    // Bytes per buffer for pixels, without the frame header.
    uint32_t m_size = 0;
    std::deque<uint8_t*> m_free;
    std::deque<uint8_t*> m_filled;
    std::set<uint8_t*> m_out; ///< handed to the client, and not yet queued again, of these buffers or former ones
    /// Former buffers that the client held when their ring was released; they are freed after the close, with the last
    /// keeper of the lent memory.
    const std::shared_ptr<Buffers> m_retired = std::make_shared<Buffers>();
    // Frames made since this device was opened; starting a new stream does not reset it.
    uint32_t m_frames = 0;
    uint8_t* m_ring = nullptr;
    std::deque<Bytes> m_events;
    std::jthread m_deliverer;
};

// Gives each camera its own register memory, while all share one description, which readMemory
// serves from m_description and which is not copied into the registers.
ClCard::ClCard(ClCardConfig config)
    : m_config(std::move(config)), m_description(zipDescription(ClCardXml)), m_memory(m_config.cameras.size()),
      m_opens(m_config.cameras.size()), m_tm(m_config.tm)
{
    for (size_t port = 0; port < m_config.cameras.size(); ++port) {
        const ClCardCameraConfig& camera = m_config.cameras[port];
        auto put = [&](uint64_t address, ByteView bytes) {
            for (size_t i = 0; i < bytes.size(); ++i)
                m_memory[port][address + i] = bytes[i];
        };
        put(0x0000, Writer().u32(1).take());
        put(0x0004, text64(camera.vendor));
        put(0x0044, text64(camera.model));
        put(0x00C4, text64(camera.version));
        put(0x0104, text64(camera.manufacturerInfo));
        put(0x0144, text64(camera.serialNumber));
        put(0x0184, text64(camera.userName));
        put(ManifestTable, Writer().u64(ManifestAddress).take());
        // In this entry the description's address lies at byte 8 and its size at byte 16, the
        // place that answer() overwrites when a false manifest size is set.
        put(ManifestAddress + 8, Writer()
                                     .u32(1u << 24 | 2u << 16 | 3)
                                     .u32(1u << 24 | 1u << 16)
                                     .u64(DescriptionAddress)
                                     .u64(m_description.size())
                                     .take());
        Bytes geometry(12, 0);
        putLittle<uint32_t>(geometry.data(), camera.width);
        putLittle<uint32_t>(geometry.data() + 4, camera.height);
        putLittle<uint32_t>(geometry.data() + 8, camera.pixelFormat);
        // Goes through writeMemory, not put, so that the payload size is worked out from the three
        // values.
        writeMemory(static_cast<uint32_t>(port), GeometryAddress, geometry);
        Bytes eventSwitch(32, 0);
        putLittle<uint64_t>(eventSwitch.data(), camera.eventSwitch);
        put(EventSwitch, eventSwitch);
    }
}

ClCard::~ClCard() = default;

// Returns a copy, so the caller can go through it while other threads send commands.
std::vector<ClCardCommand> ClCard::commands() const
{
    const std::lock_guard lock(m_mutex);
    return m_commands;
}

void ClCard::clearCommands()
{
    const std::lock_guard lock(m_mutex);
    forget(m_commands);
    forget(m_triggers);
}

// Counts successful opens of the port, not devices open now. An unknown port throws
// std::out_of_range.
unsigned ClCard::opens(uint32_t port) const
{
    const std::lock_guard lock(m_mutex);
    return m_opens.at(port);
}

unsigned ClCard::openNow() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(m_open.size());
}

unsigned ClCard::staleQueues() const
{
    return m_staleQueues;
}

uint32_t ClCard::tm() const
{
    const std::lock_guard lock(m_mutex);
    return m_tm;
}

std::vector<int32_t> ClCard::triggers() const
{
    const std::lock_guard lock(m_mutex);
    return m_triggers;
}

void ClCard::setInReset(bool resetting)
{
    const std::lock_guard lock(m_mutex);
    // Only the start of a reset has these effects, so repeating it changes nothing. The cameras'
    // registers keep what was written to them, and ending the reset revives no device.
    if (resetting && !m_inReset) {
        for (OpenPort* open : m_open)
            open->loseBoard();
        m_tm = m_config.tm;
    }
    m_inReset = resetting;
}

bool ClCard::isInReset() const
{
    const std::lock_guard lock(m_mutex);
    return m_inReset;
}

void ClCard::postEvent(uint32_t port, uint16_t eventId, uint64_t timeStamp, ByteView data)
{
    // The length field counts itself, the event id and the 8-byte time stamp, 12 bytes in all, and
    // the data: 4 bytes of data give 16.
    const Bytes scd = Writer().u16(12 + data.size()).u16(eventId).u64(timeStamp).bytes(data).take();
    Bytes packet = packetOf(0, 0x0C00, 0, scd);
    const std::lock_guard lock(m_mutex);
    // Each device open on the port gets its own copy. With none open, the event is gone.
    for (OpenPort* open : m_open) {
        if (open->port() == port)
            open->queueEvent(packet);
    }
}

// Bytes that were never written read as zero. Within the description's range the description wins
// over anything written there. Apart from the constructor, callers hold m_mutex, so it takes no
// lock.
Bytes ClCard::readMemory(uint32_t port, uint64_t address, uint32_t count)
{
    Bytes data(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = address + i;
        if (at >= DescriptionAddress && at < DescriptionAddress + m_description.size())
            data[i] = m_description[at - DescriptionAddress];
        else if (const auto found = m_memory[port].find(at); found != m_memory[port].end())
            data[i] = found->second;
    }
    return data;
}

void ClCard::writeMemory(uint32_t port, uint64_t address, ByteView data)
{
    for (size_t i = 0; i < data.size(); ++i)
        m_memory[port][address + i] = data[i];
    // The payload follows the geometry, as a camera's own register does.
    if (address < PayloadSizeAddress && address + data.size() > GeometryAddress) {
        // Reached when the write touches any of the three geometry words, such as 4 bytes at
        // 0x61000004. A write to the payload size alone leaves the value as the client wrote it.
        const Geometry geometry = geometryOf(port);
        const uint64_t payload = uint64_t{geometry.width} * geometry.height * (geometry.pixelFormat >> 16 & 0xFF) / 8;
        Bytes size(4, 0);
        // The product is formed in 64 bits and capped at the largest 32-bit value, so a huge
        // geometry does not wrap to a small payload.
        putLittle<uint32_t>(size.data(), static_cast<uint32_t>(std::min<uint64_t>(payload, UINT32_MAX)));
        for (size_t i = 0; i < size.size(); ++i)
            m_memory[port][PayloadSizeAddress + i] = size[i];
    }
}

// Needs the card's mutex held by the caller and must not take it itself, as it is also reached
// from answer() through writeMemory.
ClCard::Geometry ClCard::geometryOf(uint32_t port)
{
    const auto word = [&](uint64_t address) { return little<uint32_t>(readMemory(port, address, 4).data()); };
    return {word(GeometryAddress), word(GeometryAddress + 4), word(GeometryAddress + 8)};
}

std::vector<Bytes> ClCard::answer(uint32_t port, ByteView command)
{
    // Too short to hold an address: the command is neither recorded nor answered.
    if (command.size() < 24)
        return {};
    const uint16_t id = get16(command, 10);
    const uint16_t requestId = get16(command, 14);
    const uint64_t address = getBig(command, 16, 8);
    // Any other id is handled as a read, whose count stands at byte 26; a write's data starts at
    // byte 24 and runs to the end.
    const bool write = id == 0x0802;
    const auto length = static_cast<uint32_t>(write ? command.size() - 24 : get16(command, 26));

    const std::lock_guard lock(m_mutex);
    // Recorded before the check below, so commands() also shows those that got no answer.
    m_commands.push_back({port, write, address, length, Bytes(command.begin(), command.end())});
    if (m_tm != m_config.answersAtTm)
        return {};
    std::vector<Bytes> answers;
    // This count is not used up: each answered command gets as many pending acknowledges, with the
    // right request id, ahead of its answer.
    for (unsigned i = 0; i < m_faults.pendingAcks; ++i)
        answers.push_back(packetOf(0, 0x0805, requestId, Writer().u16(0).u16(m_faults.pendingMs).take()));
    // The first test keeps the unsigned counter from wrapping below zero. The fault is spent on
    // this command even if a failed manifest read then answers without it.
    const bool corrupt = m_faults.corruptAnswers > 0 && m_faults.corruptAnswers-- > 0;
    // The false id is the next one, and 0xFFFF wraps to 0.
    const uint16_t answeredId =
        m_faults.wrongRequestIds > 0 && m_faults.wrongRequestIds-- > 0 ? requestId + 1 : requestId;
    if (write) {
        writeMemory(port, address, command.subspan(24));
        answers.push_back(packetOf(0, 0x0803, answeredId, Writer().u16(0).u16(length).take(), corrupt));
        return answers;
    }
    if (address == ManifestAddress + 8 && m_faults.failedManifestReads > 0) {
        --m_faults.failedManifestReads;
        answers.push_back(packetOf(0x8006, 0x0801, answeredId, {}));
        return answers;
    }
    Bytes data = readMemory(port, address, length);
    // Needs at least 24 bytes, since the size fills bytes 16 to 23 of the entry. It is changed
    // before the packet is built, so the checksum matches the false size.
    if (address == ManifestAddress + 8 && length >= 24 && m_faults.manifestSize != 0)
        setBig(data, 16, 8, m_faults.manifestSize);
    Bytes answer = packetOf(0, 0x0801, answeredId, data, corrupt);
    if (m_faults.shortAnswers > 0) {
        --m_faults.shortAnswers;
        // Cut after the packet is built, so the head still claims the full length: a read of 64
        // bytes yields 48 bytes, 16 of head and 32 of data.
        answer.resize(16 + length / 2);
    }
    // Adds all copies but the last, which is moved in below: answerCopies of 3 gives three equal
    // answers, while 0 and 1 both give one.
    for (unsigned copy = 1; copy < m_faults.answerCopies; ++copy)
        answers.push_back(answer);
    answers.push_back(std::move(answer));
    return answers;
}

std::unique_ptr<Korva::Platform::Device> ClCard::open()
{
    if (isInReset())
        return nullptr;
    // Requires that the card itself is held by a shared_ptr, as shared_from_this throws otherwise.
    return std::make_unique<OpenPort>(shared_from_this());
}

namespace {

// The list of cards never changes after construction, so listing and opening need no lock here;
// the mutex guards only the listener.
class ClCardDriver final : public Korva::Platform::Driver {
public:
    ClCardDriver(std::vector<std::shared_ptr<ClCard>> cards, std::optional<std::string> version)
        : m_cards(std::move(cards)), m_version(std::move(version))
    {}

    /// Each path twice, as a device-interface enumeration may give it.
    std::vector<std::string> list() override
    {
        std::vector<std::string> paths;
        for (const auto& card : m_cards) {
            if (card->isInReset())
                continue;
            paths.push_back(card->path());
            paths.push_back(card->path());
        }
        return paths;
    }
    std::unique_ptr<Korva::Platform::Device> open(const std::string& name) override
    {
        // The first card with the path is used. A card in reset yields null, just as an unknown
        // path does.
        for (const auto& card : m_cards) {
            if (card->path() == name)
                return card->open();
        }
        return nullptr;
    }
    void listen(Listener listener) override
    {
        const std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }
    std::optional<std::string> version() override { return m_version; }

private:
    const std::vector<std::shared_ptr<ClCard>> m_cards;
    const std::optional<std::string> m_version;
    std::mutex m_mutex;
    Listener m_listener;
};

} // namespace

// The driver shares ownership of the cards, so they live at least as long as it does.
std::shared_ptr<Korva::Platform::Driver> makeClCardDriver(std::vector<std::shared_ptr<ClCard>> cards,
                                                          std::optional<std::string> version)
{
    return std::make_shared<ClCardDriver>(std::move(cards), std::move(version));
}

} // namespace Sim
