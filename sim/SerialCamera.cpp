/*
 * Plays the camera's end of a pseudo-terminal: a thread reads command packets from the master
 * side, carries them out on a sparse map of register bytes and writes acknowledges back. run()
 * cuts the byte stream into packets, handle() checks and executes one, and answer() frames the
 * reply. The constructor fills the map before it starts the thread; from then on the thread and
 * the callers share the state under one mutex. The destructor wakes the thread through a pipe and
 * joins it before it closes the descriptors.
 */
#include "sim/SerialCamera.h"
#include "sim/Records.h"

#include "EmbeddedFiles.h"
#include "sim/Bytes.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Sim {

namespace {

constexpr uint64_t ManifestTable = 0x10000;
constexpr uint64_t DescriptionAddress = 0x100000;
constexpr size_t LogPiece = 500;
constexpr uint16_t InvalidAddress = 0x8003;

// Numbers on the line are big-endian: the bytes 08 02 give 0x0802.
uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint64_t get64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | p[i];
    return value;
}

void append16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Appends the low `width` bytes of the value, highest first: 640 in a width of 4 becomes 00 00 02
// 80.
void appendBig(std::vector<uint8_t>& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> 8 * i));
}

// A rate is a single bit, as in the mask of supported rates. Anything else, a combination of bits
// included, gives B0.
speed_t speedOf(uint32_t rate)
{
    switch (rate) {
    case 0x01: return B9600;
    case 0x02: return B19200;
    case 0x04: return B38400;
    case 0x08: return B57600;
    case 0x10: return B115200;
    case 0x20: return B230400;
    case 0x40: return B460800;
    case 0x80: return B921600;
    default: return B0;
    }
}

// Pads with zeros to the width, so "left" in 64 bytes is followed by 60 zeros. Longer text is cut
// and then has no terminating zero.
std::vector<uint8_t> field(const std::string& text, size_t width)
{
    std::vector<uint8_t> bytes(width);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), width));
    return bytes;
}

} // namespace

// m_rate is read from m_config because the parameter has been moved from by then, which relies on
// m_config being declared before it.
SerialCamera::SerialCamera(SerialCameraConfig config) : m_config(std::move(config)), m_rate(m_config.rate)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_path = ::ptsname(m_master);
    // Non-blocking, so that run() can read events until there are none left without getting stuck.
    m_watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_watch < 0 || ::inotify_add_watch(m_watch, m_path.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch the pseudo-terminal");
    // Until the library opens the tty, the line is at the camera's own rate.
    termios line{};
    ::tcgetattr(m_master, &line);
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, speedOf(m_rate));
    ::tcsetattr(m_master, TCSANOW, &line);

    const std::string xml = m_config.description.empty() ? SerialCameraXml : m_config.description;
    put(0x0000, {0, 1, 0, 0});
    put(0x0004, field(m_config.vendor, 64));
    put(0x0044, field(m_config.model, 64));
    put(0x0084, field("", 64));
    put(0x00C4, field(m_config.version, 64));
    put(0x0104, field(m_config.manufacturerInfo, 64));
    put(0x0144, field(m_config.serialNumber, 64));
    put(0x0184, field(m_config.userName, 64));
    // Two addresses side by side: the manifest table's at 0x01D0 and the baud-rate block's at
    // 0x01D8.
    std::vector<uint8_t> pointers;
    appendBig(pointers, ManifestTable, 8);
    appendBig(pointers, RateBlock, 8);
    put(0x01D0, pointers);
    // A count of one entry in 8 bytes, then the entry itself: its version, schema, address and
    // size take 24 of its 64 bytes, and resize() fills the other 40 with zeros.
    std::vector<uint8_t> manifest;
    appendBig(manifest, 1, 8);
    appendBig(manifest, 0x01020003, 4); // file version 1.2.3
    appendBig(manifest, 0x01010000, 4); // schema 1.1, plain text
    appendBig(manifest, DescriptionAddress, 8);
    appendBig(manifest, xml.size(), 8);
    manifest.resize(8 + 64);
    put(ManifestTable, manifest);
    std::vector<uint8_t> file(xml.begin(), xml.end());
    // 1001 bytes of XML become 1004, while the manifest keeps the true size. Without the padding,
    // a read of the last word would touch addresses that aren't in the map and be refused.
    file.resize((file.size() + 3) / 4 * 4); // reads ask for whole words
    put(DescriptionAddress, file);
    // The supported rates are at RateBlock and the current one at RateBlock + 4, the address at
    // which handle() looks for a change of rate.
    std::vector<uint8_t> rates;
    appendBig(rates, m_config.supportedRates, 4);
    appendBig(rates, m_rate, 4);
    put(RateBlock, rates);
    // Consecutive registers from 0x30000: 4 bytes each at 0x30000 and 0x30004, 2 bytes each at
    // 0x30008 and 0x3000A, and 4 bytes at 0x3000C.
    std::vector<uint8_t> features;
    appendBig(features, 640, 4);
    appendBig(features, 480, 4);
    appendBig(features, 0, 2);
    appendBig(features, 0, 2);
    appendBig(features, 640 * 480, 4);
    put(WidthAddress, features);
    put(NoteAddress, std::vector<uint8_t>(16)); // reads ask for whole words
    // LogChannel gets no bytes in the map, as handle() serves it from the text buffers instead.
    put(LogControl, {0, 0, 0, 0});
    // Has to come last: put() takes no lock, and the thread may use the map and the descriptors at
    // once.
    m_thread = std::thread([this] { run(); });
}

// The byte in the pipe ends the poll() in run(), which has no time limit. The join must precede
// the closes, or the thread could go on using descriptor numbers that the system has already given
// to something else.
SerialCamera::~SerialCamera()
{
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_master);
    ::close(m_watch);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// Creates bytes that aren't there yet, so it also decides which addresses exist for handle(). It
// doesn't lock: once the thread runs, the caller must hold m_mutex.
void SerialCamera::put(uint64_t address, const std::vector<uint8_t>& data)
{
    for (size_t i = 0; i < data.size(); ++i)
        m_memory[address + i] = data[i];
}

void SerialCamera::setSilent(bool silent)
{
    const std::lock_guard lock(m_mutex);
    m_silent = silent;
}

// Stays in force for all later answers until it is set again; a count of 0 turns it off.
void SerialCamera::setPending(unsigned count, uint16_t milliseconds)
{
    const std::lock_guard lock(m_mutex);
    m_pendingCount = count;
    m_pendingMs = milliseconds;
}

// Replaces what is left of an earlier call instead of adding to it.
void SerialCamera::refuseNext(unsigned count, uint16_t status)
{
    const std::lock_guard lock(m_mutex);
    m_refusals = count;
    m_refusal = status;
}

// Must not be called with m_mutex held, since bytes() locks it and the mutex isn't recursive.
uint32_t SerialCamera::u32(uint64_t address) const
{
    const std::vector<uint8_t> b = bytes(address, 4);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// Goes past handle(): it can create new addresses, leaves no entry in the commands, and at
// RateBlock + 4 changes the register but not m_rate.
void SerialCamera::setU32(uint64_t address, uint32_t value)
{
    std::vector<uint8_t> data;
    appendBig(data, value, 4);
    const std::lock_guard lock(m_mutex);
    put(address, data);
}

// An address that doesn't exist reads as 0 here, whereas a read over the line is refused with
// InvalidAddress.
std::vector<uint8_t> SerialCamera::bytes(uint64_t address, size_t count) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<uint8_t> data(count);
    for (size_t i = 0; i < count; ++i) {
        const auto found = m_memory.find(address + i);
        data[i] = found != m_memory.end() ? found->second : 0;
    }
    return data;
}

std::vector<SerialCommand> SerialCamera::commands() const
{
    const std::lock_guard lock(m_mutex);
    return m_commands;
}

void SerialCamera::clearCommands()
{
    const std::lock_guard lock(m_mutex);
    forget(m_commands);
}

// Counts in the recorded commands, so clearCommands() sets this back to 0 too.
size_t SerialCamera::probes() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_commands.begin(), m_commands.end(),
                                             [](const SerialCommand& c) { return !c.write && c.address == 0; }));
}

size_t SerialCamera::opens() const
{
    const std::lock_guard lock(m_mutex);
    return m_opens;
}

size_t SerialCamera::noise() const
{
    const std::lock_guard lock(m_mutex);
    return m_noise;
}

uint32_t SerialCamera::rate() const
{
    const std::lock_guard lock(m_mutex);
    return m_rate;
}

std::string SerialCamera::logCommands() const
{
    const std::lock_guard lock(m_mutex);
    return m_logCommands;
}

void SerialCamera::queueLogText(const std::string& text)
{
    const std::lock_guard lock(m_mutex);
    m_logText += text;
}

// On Linux both ends of a pseudo-terminal share the tty's settings, so the master shows the speed
// that the opener has set. The lock is held just for the copy of m_rate; callers must not hold it
// already.
bool SerialCamera::atRate() const
{
    std::unique_lock lock(m_mutex);
    const uint32_t rate = m_rate;
    lock.unlock();
    termios line{};
    return ::tcgetattr(m_master, &line) == 0 && ::cfgetospeed(&line) == speedOf(rate);
}

void SerialCamera::run()
{
    // Bytes that don't make up a whole packet yet wait here for the next read.
    std::vector<uint8_t> pending;
    for (;;) {
        pollfd entries[3] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}, {m_watch, POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0)
            continue;
        if (entries[1].revents != 0)
            return;
        if (entries[2].revents != 0) {
            alignas(inotify_event) char events[4096];
            for (ssize_t got; (got = ::read(m_watch, events, sizeof events)) > 0;) {
                const std::lock_guard lock(m_mutex);
                // Events differ in length: each is a fixed head plus `len` bytes of name, so the
                // step is taken from the event itself.
                for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(sizeof(inotify_event)) +
                                                     reinterpret_cast<const inotify_event*>(events + at)->len)
                    ++m_opens;
            }
            // An open alone brings no data, and the master is a blocking descriptor: a read() now
            // could hold the thread where it can't see the wake pipe.
            if (entries[0].revents == 0)
                continue;
        }
        uint8_t chunk[4096];
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        // Once the last opener has closed the tty, poll() reports the hang-up at once every time.
        // The wait of 10 ms on the wake pipe keeps the loop from spinning and still notices the
        // destructor.
        if (got <= 0) {
            // Nobody has the tty open: wait for the next one to open it.
            ::poll(&entries[1], 1, 10);
            if (entries[1].revents != 0)
                return;
            continue;
        }
        // Bytes sent at another rate than the camera's are noise to it.
        if (!atRate()) {
            const std::lock_guard lock(m_mutex);
            ++m_noise;
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + got);
        // The fixed head is 16 bytes, enough to read the data length at offset 12.
        while (pending.size() >= 16) {
            // Drops one byte at a time until a packet start is in front, so the stream falls into
            // step again after stray bytes: FF 01 00 loses just the FF.
            if (get16(pending.data()) != 0x0100) {
                pending.erase(pending.begin());
                continue;
            }
            // A length field of 12 makes a packet of 28 bytes; if 20 have arrived, they stay until
            // the rest does.
            const size_t size = 16 + get16(&pending[12]);
            if (pending.size() < size)
                break;
            const std::vector<uint8_t> packet(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(size));
            handle(packet);
        }
    }
}

// Both checksums start at offset 6, so the zeros at offsets 2 and 4 are outside them and can be
// filled in afterwards. With 4 bytes of data, the first covers bytes 6 to 15 and the second bytes
// 6 to 19.
void SerialCamera::answer(uint16_t status, uint16_t ackId, uint16_t requestId, const std::vector<uint8_t>& scd)
{
    std::vector<uint8_t> packet;
    append16(packet, 0x0100);
    append16(packet, 0);
    append16(packet, 0);
    append16(packet, 0);
    append16(packet, status);
    append16(packet, ackId);
    append16(packet, static_cast<uint16_t>(scd.size()));
    append16(packet, requestId);
    packet.insert(packet.end(), scd.begin(), scd.end());
    const uint16_t ccd = internetChecksum(&packet[6], 10);
    const uint16_t all = internetChecksum(&packet[6], 10 + scd.size());
    packet[2] = static_cast<uint8_t>(ccd >> 8);
    packet[3] = static_cast<uint8_t>(ccd);
    packet[4] = static_cast<uint8_t>(all >> 8);
    packet[5] = static_cast<uint8_t>(all);
    size_t done = 0;
    // write() may take just a part of the packet. On a failure the rest of the answer is dropped.
    while (done < packet.size()) {
        const ssize_t put = ::write(m_master, packet.data() + done, packet.size() - done);
        if (put <= 0)
            return;
        done += static_cast<size_t>(put);
    }
}

void SerialCamera::handle(const std::vector<uint8_t>& packet)
{
    const size_t length = get16(&packet[12]);
    // A damaged packet gets no answer and isn't recorded, so to the sender it looks like a lost
    // one.
    if (internetChecksum(&packet[6], 10) != get16(&packet[2]) ||
        internetChecksum(&packet[6], 10 + length) != get16(&packet[4]))
        return;
    const uint16_t command = get16(&packet[10]);
    const uint16_t requestId = get16(&packet[14]);
    if ((command != 0x0800 && command != 0x0802) || length < 8)
        return;
    SerialCommand understood{command == 0x0802, get64(&packet[16]), 0, {}};
    // A write's length isn't sent separately but follows from the packet: 28 bytes leave 4 of data
    // after the address, which ends at offset 24.
    if (understood.write) {
        understood.data.assign(packet.begin() + 24, packet.end());
        understood.length = static_cast<uint32_t>(understood.data.size());
    } else {
        understood.length = get16(&packet[26]);
    }

    std::unique_lock lock(m_mutex);
    // Recorded before the test for silence, so commands() and probes() also show what went
    // unanswered. A silent camera doesn't use up refusals either.
    m_commands.push_back(understood);
    if (m_silent)
        return;
    // Copied under the lock, because the answers go out after it is released.
    const unsigned pendings = m_pendingCount;
    const uint16_t pendingMs = m_pendingMs;
    uint16_t status = 0;
    if (m_refusals > 0) {
        --m_refusals;
        status = m_refusal;
    }
    std::vector<uint8_t> scd;
    bool switchRate = false;
    if (status == 0 && !understood.write && understood.address == LogChannel) {
        // Takes the piece off the queue for good: 1200 queued bytes go out as 500, 500 and 200,
        // and field() brings each to the length asked for.
        const std::string piece = m_logText.substr(0, std::min(m_logText.size(), LogPiece));
        m_logText.erase(0, piece.size());
        scd = field(piece, understood.length);
    } else if (status == 0 && !understood.write) {
        // One missing byte refuses the whole read; what was gathered up to then is cleared below.
        for (uint32_t i = 0; i < understood.length && status == 0; ++i) {
            const auto found = m_memory.find(understood.address + i);
            if (found == m_memory.end())
                status = InvalidAddress;
            else
                scd.push_back(found->second);
        }
    } else if (status == 0 && understood.address == LogChannel) {
        m_logCommands.append(understood.data.begin(), understood.data.end());
    } else if (status == 0) {
        // Checks the whole range before put(), which would create the missing bytes. A refused
        // write therefore changes nothing.
        for (uint32_t i = 0; i < understood.length && status == 0; ++i)
            if (m_memory.count(understood.address + i) == 0)
                status = InvalidAddress;
        if (status == 0)
            put(understood.address, understood.data);
        // Requires exactly 4 bytes, since the switch at the end reads v[0] to v[3].
        switchRate = status == 0 && understood.address == RateBlock + 4 && understood.length == 4;
    }
    // A refusal carries no data. A write is acknowledged with two zero bytes and the count
    // written, so 4 bytes give 00 00 00 04.
    if (status != 0)
        scd.clear();
    else if (understood.write)
        scd = {0, 0, static_cast<uint8_t>(understood.length >> 8), static_cast<uint8_t>(understood.length)};
    // Writing to the pseudo-terminal can block while nobody reads it, and with the lock held every
    // caller would hang as well.
    lock.unlock();

    // These repeat the command's request id and have status 0 even if the final answer is a
    // refusal. 200 ms is sent as 00 00 00 C8.
    for (unsigned i = 0; i < pendings; ++i)
        answer(0, 0x0805, requestId, {0, 0, static_cast<uint8_t>(pendingMs >> 8), static_cast<uint8_t>(pendingMs)});
    answer(status, understood.write ? 0x0803 : 0x0801, requestId, scd);
    // Comes after the answer, so the write is acknowledged while the old rate still holds. Without
    // followsRate the register keeps the new value but m_rate stays.
    if (switchRate && m_config.followsRate) {
        const std::lock_guard relock(m_mutex);
        const std::vector<uint8_t>& v = understood.data;
        m_rate = uint32_t{v[0]} << 24 | uint32_t{v[1]} << 16 | uint32_t{v[2]} << 8 | v[3];
    }
}

} // namespace Sim
