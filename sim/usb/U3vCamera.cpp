/*
 * Plays a USB3 Vision camera on a simulated bus, with a sparse map of bytes as its register
 * memory. Commands arrive in received(), which reads or writes that memory and sends the answer
 * back over the bus; a successful write then goes to written(), where registers take effect. A
 * producer thread runs between start and stop and sends each frame as leader, payload transfers
 * and trailer, laid out by the registers the host programmed. m_mutex guards memory, faults and
 * triggers, m_streamMutex the thread's start and stop; where both are held, m_streamMutex comes
 * first.
 */
#include "sim/usb/U3vCamera.h"
#include "sim/Records.h"

#include "EmbeddedFiles.h"

#include <algorithm>
#include <utility>

namespace Sim {
namespace {

using Korva::Platform::UsbSpeed;

// The camera's own reading of the protocol; every field is little-endian.
constexpr uint32_t commandPrefix = 0x43563355;
constexpr uint16_t readMem = 0x0800;
constexpr uint16_t writeMem = 0x0802;
constexpr uint16_t pendingAck = 0x0805;
// A flag bit of the command. Only a well-formed write looks at it: without the bit the write is
// done and stays unanswered.
constexpr uint16_t askAcknowledge = 0x4000;
constexpr uint16_t invalidParameter = 0x8002;
constexpr uint16_t invalidHeader = 0x800F;

// Bytes past the end count as zero, so a truncated packet can be decoded before its length is
// checked. Bytes 34 12 read with size 2 give 0x1234; size may be at most 8.
uint64_t getLittle(ByteView bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t{offset + i < bytes.size() ? bytes[offset + i] : uint8_t{0}} << 8 * i;
    return value;
}

// Appends the low `size` bytes, lowest first, and drops the rest: 0x0802 with size 2 becomes 02
// 08.
void putLittle(Bytes& bytes, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
}

// The first byte is the length of the whole descriptor, 12 for "1.0.0", so the text may have at
// most 126 characters. Each char is widened as unsigned, which keeps the high byte of its UTF-16
// unit zero.
Bytes utf16Descriptor(const std::string& text)
{
    Bytes descriptor{static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (const char c : text)
        putLittle(descriptor, static_cast<uint8_t>(c), 2);
    return descriptor;
}

// Descriptors carry these indices and stringDescriptor() resolves them, so both follow a change of
// order here. Zero has to stay noString: USB uses it for "no string", and a request for index 0
// asks for the languages.
enum StringIndex : uint8_t {
    noString,
    guidString,
    vendorString,
    modelString,
    familyString,
    versionString,
    infoString,
    serialString,
    userString,
    usbSerialString,
    stringCount
};

} // namespace

// Fills the memory through the plain write functions, which do not call written(), so nothing here
// starts a stream or recomputes a register.
U3vCamera::U3vCamera(UsbBus& bus, std::string portPath, U3vCameraConfig config)
    : m_bus(bus), m_portPath(std::move(portPath)), m_config(std::move(config))
{
    const std::string description = m_config.description.empty() ? std::string(Usb3CameraXml) : m_config.description;
    // Technology agnostic bootstrap registers.
    write(0x0000, Bytes{0, 0, 1, 0});
    writeText(0x0004, m_config.vendor, 64);
    writeText(0x0044, m_config.model, 64);
    writeText(0x0084, m_config.familyName, 64);
    writeText(0x00C4, "1.0.0", 64);
    writeText(0x0104, "simulated", 64);
    writeText(0x0144, m_config.serialNumber, 64);
    writeText(0x0184, m_config.userDefinedName, 64);
    write64(0x01C4, 0x1F);
    writeRegister(0x01CC, 200);
    write64(0x01D0, Manifest);
    write64(0x01D8, Sbrm);
    // The USB3 Vision bootstrap: version, capabilities (SIRM and EIRM present), one stream channel.
    writeRegister(Sbrm + 0x00, 0x00010000);
    write64(Sbrm + 0x04, 0x3);
    // Room for 1024 bytes of data: a write command puts 20 bytes before them (a 12-byte header and
    // the address), an answer just its 12-byte header.
    writeRegister(Sbrm + 0x14, 1024 + 20);
    writeRegister(Sbrm + 0x18, 1024 + 12);
    writeRegister(Sbrm + 0x1C, 1);
    write64(Sbrm + 0x20, Sirm);
    writeRegister(Sbrm + 0x28, 0x40);
    write64(Sbrm + 0x2C, Eirm);
    writeRegister(Sbrm + 0x34, 0x20);
    writeRegister(Sbrm + 0x40, 4);
    // One manifest entry: the description file, uncompressed.
    write64(Manifest, 1);
    writeRegister(Manifest + 0x08, 0x00010000);
    writeRegister(Manifest + 0x0C, 0x00000000);
    write64(Manifest + 0x10, DescriptionFile);
    write64(Manifest + 0x18, description.size());
    write(DescriptionFile, Bytes(description.begin(), description.end()));
    // Features.
    writeRegister(0x51000000, m_config.width);
    writeRegister(0x51000004, m_config.height);
    writeRegister(0x51000008, 0x01080001);
    // One byte per pixel, for bits 16 to 23 of the format 0x01080001 give 8 bits. Later changes go
    // through updatePayloadSize().
    writeRegister(0x5100000C, m_config.width * m_config.height);
    // The largest frame of a sequence; in sequence mode every second frame has half the height.
    writeRegister(0x51000114, m_config.width);
    writeRegister(0x51000118, m_config.height);
    // Transfers other than the last end on whole packets.
    writeRegister(Sirm + 0x00, 10u << 24);
}

Korva::Platform::UsbDeviceRecord U3vCamera::describe() const
{
    Korva::Platform::UsbDeviceRecord record;
    record.speed = m_config.speed;
    record.mayOpen = m_config.mayOpen;
    record.controllerName = m_config.controller;
    record.controllerDescription = m_config.controllerDescription;
    record.controllerPci = m_config.controllerPci;
    record.serialNumber = m_config.serialNumber;
    record.manufacturer = m_config.vendor;
    record.product = m_config.model;
    // A composite device of class "miscellaneous", with interface associations.
    record.deviceDescriptor = {18,
                               1,
                               0x20,
                               0x03,
                               0xEF,
                               0x02,
                               0x01,
                               9,
                               0x34,
                               0x12,
                               static_cast<uint8_t>(m_config.productId),
                               static_cast<uint8_t>(m_config.productId >> 8),
                               0x00,
                               0x01,
                               vendorString,
                               modelString,
                               usbSerialString,
                               1};
    // The body is built before the configuration header, which has to state the total length.
    Bytes body;
    // Appends an interface descriptor and, for each endpoint, its bulk endpoint descriptor and
    // SuperSpeed companion. The packet size 00 04 is 1024 bytes, the unit to which sendFrame()
    // pads.
    const auto interface = [&](uint8_t number, uint8_t protocol, std::initializer_list<uint8_t> endpoints) {
        body.insert(body.end(), {9, 4, number, 0, static_cast<uint8_t>(endpoints.size()), 0xEF, 0x05, protocol, 0});
        for (const uint8_t endpoint : endpoints) {
            body.insert(body.end(), {7, 5, endpoint, 2, 0x00, 0x04, 0});
            body.insert(body.end(), {6, 0x30, 15, 0, 0, 0});
        }
    };
    // Groups three interfaces from number 0 on, so it precedes them and must match the three added
    // below.
    body.insert(body.end(), {8, 0x0B, 0, 3, 0xEF, 0x05, 0, 0}); // interface association
    interface(0, 0, {ControlIn, ControlOut});
    // Belongs to the control interface and so has to follow its endpoints directly. Its first byte
    // counts all 20 bytes, and its string indices are those of StringIndex.
    body.insert(body.end(), {20,
                             0x24,
                             1,
                             0,
                             0,
                             1,
                             0,
                             0,
                             0,
                             1,
                             0,
                             guidString,
                             vendorString,
                             modelString,
                             familyString,
                             versionString,
                             infoString,
                             serialString,
                             userString,
                             0x0F});
    interface(1, 1, {EventIn});
    interface(2, 2, {StreamIn});
    // Here 9 + 8 + 35 + 20 + 22 + 22 = 116 bytes: header, association, control interface, the
    // descriptor above, then the event and stream interfaces.
    const size_t total = 9 + body.size();
    record.configuration = {9, 2, static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8), 3, 1, 0, 0x80, 112};
    record.configuration.insert(record.configuration.end(), body.begin(), body.end());
    return record;
}

// Index 0 yields the language list with the one entry 0x0409, US English. An unknown index yields
// no bytes at all, which differs from a descriptor with empty text.
Bytes U3vCamera::stringDescriptor(uint8_t index) const
{
    switch (index) {
    case 0: return {4, 3, 0x09, 0x04};
    case guidString: return utf16Descriptor("0f3a6c8e51d24b7a");
    case vendorString: return utf16Descriptor(m_config.vendor);
    case modelString: return utf16Descriptor(m_config.model);
    case familyString: return utf16Descriptor(m_config.familyName);
    case versionString: return utf16Descriptor("1.0.0");
    case infoString: return utf16Descriptor("simulated");
    case serialString:
    case usbSerialString: return utf16Descriptor(m_config.serialNumber);
    case userString: return utf16Descriptor(m_config.userDefinedName);
    default: return {};
    }
}

// Handles one command packet to its end: a write's effects, even the wait for the stream thread to
// stop, are complete before its acknowledge is sent.
void U3vCamera::received(uint8_t endpoint, ByteView data)
{
    if (endpoint != ControlOut)
        return;
    // The packet is recorded even if it will be ignored or refused. One-time faults are used up by
    // this packet whether or not they apply to it, while pendingMs stays for later ones. The lock
    // must go before read(), write() and written(), which take m_mutex themselves.
    std::unique_lock lock(m_mutex);
    m_requests.emplace_back(data.begin(), data.end());
    U3vControlFaults faults = m_faults;
    m_faults.wrongIdOnce = m_faults.shortReadOnce = m_faults.silentOnce = false;
    m_faults.statusOnce = 0;
    lock.unlock();

    const uint16_t flags = static_cast<uint16_t>(getLittle(data, 4, 2));
    const uint16_t command = static_cast<uint16_t>(getLittle(data, 6, 2));
    const uint16_t length = static_cast<uint16_t>(getLittle(data, 8, 2));
    uint16_t id = static_cast<uint16_t>(getLittle(data, 10, 2));
    const uint64_t address = getLittle(data, 12, 8);
    if (faults.silentOnce)
        return;
    // The pending acknowledge goes out before the real answer, with no delay between them, and
    // carries the right id even when the final answer will not.
    if (faults.pendingMs) {
        Bytes pending;
        putLittle(pending, 0, 2);
        putLittle(pending, faults.pendingMs, 2);
        answer(0, pendingAck, id, pending);
    }
    if (faults.wrongIdOnce)
        id = static_cast<uint16_t>(id + 1);
    // The length field counts what follows the 12-byte header, so a read command, with its 12
    // bytes of address, reserved field and count, has 24 in total.
    const bool wellFormed = data.size() >= 20 && getLittle(data, 0, 4) == commandPrefix && 12u + length == data.size();
    if (command == readMem) {
        const size_t count = getLittle(data, 22, 2);
        if (!wellFormed || length != 12) {
            answer(invalidHeader, readMem + 1, id, {});
            return;
        }
        Bytes value = read(address, count);
        // The answer's length field is taken from the data, so the packet stays consistent and
        // merely holds one byte less than asked for.
        if (faults.shortReadOnce && !value.empty())
            value.pop_back();
        // A forced status does not remove the data: the answer carries both.
        answer(faults.statusOnce, readMem + 1, id, value);
    } else if (command == writeMem) {
        if (!wellFormed || length < 8) {
            answer(invalidParameter, writeMem + 1, id, {});
            return;
        }
        const ByteView value = data.subspan(20);
        // A forced failure leaves memory as it was and triggers no effect. Otherwise the bytes
        // must be stored first, because written() reads the registers back.
        if (!faults.statusOnce) {
            write(address, value);
            written(address);
        }
        if (flags & askAcknowledge) {
            Bytes written;
            // Two reserved bytes, then the number of bytes written. It is the full size of the
            // value even when a failure is forced.
            putLittle(written, 0, 2);
            putLittle(written, value.size(), 2);
            answer(faults.statusOnce, writeMem + 1, id, written);
        }
    } else {
        answer(invalidHeader, static_cast<uint16_t>(command + 1), id, {});
    }
}

// Assigning an empty jthread requests a stop and joins, so the producer is gone before the members
// it uses are destroyed.
U3vCamera::~U3vCamera()
{
    const std::lock_guard lock(m_streamMutex);
    m_streaming = {};
}

namespace {

constexpr uint64_t acquisitionStart = 0x51000100;
constexpr uint64_t acquisitionStop = 0x51000104;
constexpr uint64_t triggerMode = 0x51000120;
constexpr uint64_t triggerSoftware = 0x51000128;
constexpr size_t waitingTransfers = 64; ///< the camera's own memory, in transfers
constexpr uint32_t chunkId = 0x0A000001;
constexpr uint32_t chunkLength = 8;
constexpr uint32_t imageChunkId = 0x0A000000;
// The id and the length, four bytes each, that end each part of a chunk payload.
constexpr uint32_t chunkTag = 8;

} // namespace

// Applies the effect of a host's write, by its start address alone. The registers are read before
// any lock is taken, since readRegister() locks m_mutex.
void U3vCamera::written(uint64_t address)
{
    if (address >= 0x51000000 && address < 0x5100000C)
        updatePayloadSize();
    // Streaming needs both the stream enable at Sirm + 0x04 and the acquisition start to be 1.
    // Either write may come last and start it.
    const bool start = address == acquisitionStart || address == Sirm + 0x04;
    // A write to the stop register stops with any value; the stream enable stops when it becomes
    // 0.
    const bool stop = address == acquisitionStop || (address == Sirm + 0x04 && readRegister(address) == 0);
    const bool streaming = readRegister(Sirm + 0x04) == 1 && readRegister(acquisitionStart) == 1;
    const bool on = readRegister(triggerMode) == 1;
    const std::lock_guard lock(m_streamMutex);
    if (address == triggerMode || address == triggerSoftware) {
        const std::lock_guard triggers(m_mutex);
        m_triggerMode = on;
        // A trigger counts while the camera acquires and waits for one; else it is ignored.
        m_triggers += address == triggerSoftware && on && m_streaming.joinable();
        // Wakes the producer for a change of mode too, so that it leaves the wait of the old mode
        // at once.
        m_wake.notify_all();
        return;
    }
    if (stop) {
        // Joins the producer. m_mutex must not be held here, because the thread takes it for
        // registers and faults and could then never finish.
        m_streaming = {};
        // Without this reset, enabling the stream again would restart acquisition with no new
        // start command.
        writeRegister(acquisitionStart, 0);
    } else if (start && streaming && !m_streaming.joinable()) {
        {
            const std::lock_guard triggers(m_mutex);
            // Triggers left from an earlier run must not release frames in this one.
            m_triggers = 0;
        }
        m_streaming = std::jthread([this](std::stop_token token) { stream(token); });
    }
}

// Returns false and sends nothing unless the host has set the event enable register to 1;
// otherwise the result is the bus's.
bool U3vCamera::sendEvent(uint16_t eventId, ByteView data)
{
    if (readRegister(Eirm) != 1)
        return false;
    Bytes packet;
    putLittle(packet, 0x45563355, 4);
    putLittle(packet, 0, 2);
    putLittle(packet, 0x0C00, 2);
    // The 12 bytes are the reserved field, the event id and the timestamp, which come before the
    // caller's data.
    putLittle(packet, 12 + data.size(), 2);
    putLittle(packet, ++m_eventId, 2);
    putLittle(packet, 0, 2);
    putLittle(packet, eventId, 2);
    // Leaders are stamped with block id times 1000, so in the first run an event sent after frame
    // 3 has 3001, just past that frame's 3000.
    putLittle(packet, m_framesSent * 1000 + 1, 8);
    packet.insert(packet.end(), data.begin(), data.end());
    return m_bus.send(m_portPath, EventIn, std::move(packet));
}

void U3vCamera::setStreamFaults(U3vStreamFaults faults)
{
    {
        const std::lock_guard lock(m_mutex);
        m_streamFaults = faults;
    }
    // Chunks change the payload size, so the register is refreshed, after the lock is released,
    // since the function takes it again.
    updatePayloadSize();
}

// Bits 16 to 23 of the format are the bits per pixel. A 64 x 48 image at 8 bits takes 3072 bytes,
// and with chunks 24 more: the image's tag, the 8-byte block id and that chunk's tag.
void U3vCamera::updatePayloadSize()
{
    const uint32_t image =
        readRegister(0x51000000) * readRegister(0x51000004) * (readRegister(0x51000008) >> 16 & 0xFF) / 8;
    std::unique_lock lock(m_mutex);
    const bool chunks = m_streamFaults.chunks;
    lock.unlock();
    writeRegister(0x5100000C, image + (chunks ? chunkTag + chunkLength + chunkTag : 0));
}

/// Until the next frame may begin: the due time in free run, a trigger in trigger mode. False when the stream stops,
/// which wakes it at once, as a camera takes a stop at any time.
bool U3vCamera::awaitFrameStart(std::stop_token stop, std::chrono::steady_clock::time_point due)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_triggerMode) {
            // The wait fails only on a stop with nothing to do. It also ends when trigger mode is
            // switched off; then no trigger is used up and the loop goes on to wait for the due
            // time.
            if (!m_wake.wait(lock, stop, [&] { return !m_triggerMode || m_triggers > 0; }))
                return false;
            if (m_triggerMode) {
                --m_triggers;
                return true;
            }
        } else if (!m_wake.wait_until(lock, stop, due, [&] { return m_triggerMode; })) {
            // The wait ended with free run still on: either the due time came, which begins a
            // frame, or a stop was requested.
            return !stop.stop_requested();
        }
    }
}

void U3vCamera::stream(std::stop_token stop)
{
    // Due at once, so the first frame in free run has no delay.
    auto due = std::chrono::steady_clock::now();
    for (uint64_t blockId = 1; awaitFrameStart(stop, due); ++blockId) {
        std::unique_lock lock(m_mutex);
        // The frame works on its own copy of the faults. The four cleared here hit one frame; the
        // others stay until they are set anew.
        const U3vStreamFaults faults = m_streamFaults;
        m_streamFaults.shortFrame = m_streamFaults.cutTransfer = m_streamFaults.junkFirst = false;
        m_streamFaults.noTrailer = false;
        lock.unlock();
        // With a second cable, odd block ids use the main port and even ones the second.
        const std::string& cable = m_config.secondCable.empty() || blockId % 2 ? m_portPath : m_config.secondCable;
        // USB holds the camera back while the host has no transfer waiting.
        while (!stop.stop_requested() && m_bus.waiting(cable, StreamIn) > waitingTransfers)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The wait above also ends on a stop, and a frame must not begin then.
        if (stop.stop_requested())
            break;
        sendFrame(blockId, faults, cable);
        if (faults.shortFrame || faults.cutTransfer || faults.junkFirst || faults.noTrailer)
            m_lastFaultyBlock = blockId;
        ++m_framesSent;
        // Counted from the end of sending, so the interval is a pause between frames and time
        // spent waiting for the host adds to it.
        due = std::chrono::steady_clock::now() + m_config.frameInterval;
    }
}

void U3vCamera::sendFrame(uint64_t blockId, const U3vStreamFaults& faults, const std::string& cable)
{
    const bool sequence = readRegister(0x51000110) == 1;
    const uint32_t width = sequence ? readRegister(0x51000114) : readRegister(0x51000000);
    // In sequence mode even blocks have half the height, so 48 lines alternate with 24.
    const uint32_t height = sequence ? readRegister(0x51000118) / (blockId % 2 ? 1 : 2) : readRegister(0x51000004);
    const uint32_t format = readRegister(0x51000008);
    // Only the payload and the trailer shrink with fewer lines; the leader still announces the
    // full height.
    const uint32_t sentLines = faults.lines ? std::min(*faults.lines, height) : height;
    const size_t imageSize = size_t{width} * sentLines * (format >> 16 & 0xFF) / 8;
    Bytes payload(imageSize);
    for (size_t i = 0; i < imageSize; ++i)
        payload[i] = pixel(blockId, i);
    if (faults.chunks) {
        // Every part of a chunk payload, the image too, ends in its id and length.
        putLittle(payload, imageChunkId, 4);
        putLittle(payload, imageSize, 4);
        putLittle(payload, blockId, chunkLength);
        putLittle(payload, chunkId, 4);
        putLittle(payload, chunkLength, 4);
    }
    constexpr size_t cut = 512;
    if (faults.cutTransfer) {
        // The first transfer has the regular size if there are regular transfers, else the size of
        // the first final one.
        const size_t transfer = readRegister(Sirm + (readRegister(Sirm + 0x20) ? 0x1C : 0x24));
        const size_t first = std::min(transfer, payload.size());
        // Removes the last 512 bytes of the first transfer, and sendPart() ends that transfer 512
        // bytes early. With transfers of 65536 bytes the first carries 65024, and the second still
        // begins with the byte that stood at 65536.
        payload.erase(payload.begin() + static_cast<ptrdiff_t>(first - std::min(cut, first)),
                      payload.begin() + static_cast<ptrdiff_t>(first));
    }
    // A short frame sends only the first half of the payload, and the trailer reports that smaller
    // size unless a fault overrides it.
    const size_t valid = faults.shortFrame ? payload.size() / 2 : payload.size();

    if (faults.junkFirst)
        m_bus.send(cable, StreamIn, Bytes(100, 0xEE));
    Bytes leader;
    putLittle(leader, 0x4C563355, 4);
    putLittle(leader, 0, 2);
    // The size of the whole leader, so it has to change with the fields written here.
    putLittle(leader, 52, 2);
    putLittle(leader, blockId, 8);
    putLittle(leader, 0, 2);
    putLittle(leader, faults.chunks ? 0x4001 : 0x0001, 2);
    putLittle(leader, blockId * 1000, 8);
    putLittle(leader, faults.leaderPixelFormat.value_or(format), 4);
    putLittle(leader, faults.leaderWidth.value_or(width), 4);
    putLittle(leader, faults.leaderHeight.value_or(height), 4);
    putLittle(leader, 0, 8);
    putLittle(leader, 0, 4);
    m_bus.send(cable, StreamIn, leader);

    // As the host programmed the streaming registers.
    const size_t transferSize = readRegister(Sirm + 0x1C);
    const size_t transferCount = readRegister(Sirm + 0x20);
    const size_t finals[] = {readRegister(Sirm + 0x24), readRegister(Sirm + 0x28)};
    size_t offset = 0;
    bool cutNext = faults.cutTransfer;
    // Sends the next part, up to the end of the valid bytes. The exchange shortens only the first
    // call, to match the bytes removed above.
    const auto sendPart = [&](size_t size) {
        const size_t end = std::min(offset + size - (std::exchange(cutNext, false) ? cut : 0), valid);
        Bytes part(payload.begin() + offset, payload.begin() + end);
        constexpr size_t packet = 1024;
        // Zeros fill the last part to whole packets, 3096 bytes becoming 4096. A short frame never
        // reaches the payload's end and gets no padding.
        if (faults.padLastTransfer && end == payload.size())
            part.resize((part.size() + packet - 1) / packet * packet);
        if (end > offset)
            m_bus.send(cable, StreamIn, std::move(part));
        offset = end;
    };
    // Regular transfers come first, then up to two final ones. A final size of 0 is skipped, and
    // no transfer is sent once the payload has run out.
    for (size_t index = 0; index < transferCount && offset < valid; ++index)
        sendPart(transferSize);
    for (const size_t size : finals)
        if (size && offset < valid)
            sendPart(size);

    Bytes trailer;
    putLittle(trailer, 0x54563355, 4);
    putLittle(trailer, 0, 2);
    // The height and the four bytes after it account for the difference of 8, so this must agree
    // with the condition below.
    putLittle(trailer, faults.trailerWithoutHeight ? 28 : 36, 2);
    putLittle(trailer, blockId, 8);
    putLittle(trailer, 0, 2);
    putLittle(trailer, 0, 2);
    // A loose camera reports 0 for the size and the height, even if a fault asks for other values.
    putLittle(trailer, m_config.loose ? 0 : faults.trailerValidPayload.value_or(valid), 8);
    if (!faults.trailerWithoutHeight) {
        putLittle(trailer, m_config.loose ? 0 : faults.trailerHeight.value_or(sentLines), 4);
        putLittle(trailer, 0, 4);
    }
    if (!faults.noTrailer)
        m_bus.send(cable, StreamIn, trailer);
}

// Builds the 12-byte header and appends the data, whose size alone is the length field. Answers
// leave by the main port, also when frames use a second cable.
void U3vCamera::answer(uint16_t status, uint16_t command, uint16_t id, ByteView data)
{
    Bytes packet;
    putLittle(packet, commandPrefix, 4);
    putLittle(packet, status, 2);
    putLittle(packet, command, 2);
    putLittle(packet, data.size(), 2);
    putLittle(packet, id, 2);
    packet.insert(packet.end(), data.begin(), data.end());
    m_bus.send(m_portPath, ControlIn, std::move(packet));
}

// Replaces the whole set, so one-time faults not yet used up are lost unless they are given again.
void U3vCamera::setFaults(U3vControlFaults faults)
{
    const std::lock_guard lock(m_mutex);
    m_faults = faults;
}

uint32_t U3vCamera::readRegister(uint64_t address) const
{
    return static_cast<uint32_t>(getLittle(read(address, 4), 0, 4));
}

// Stores the value without calling written(), so it starts and stops nothing, unlike the same
// write sent by the host.
void U3vCamera::writeRegister(uint64_t address, uint32_t value)
{
    Bytes bytes;
    putLittle(bytes, value, 4);
    write(address, bytes);
}

std::vector<Bytes> U3vCamera::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void U3vCamera::clearRequests()
{
    const std::lock_guard lock(m_mutex);
    forget(m_requests);
}

// Addresses never written read as zero, so a read has no failing range. One lock covers the whole
// read, so it cannot see half of a concurrent write().
Bytes U3vCamera::read(uint64_t address, size_t length) const
{
    const std::lock_guard lock(m_mutex);
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        const auto found = m_memory.find(address + i);
        bytes[i] = found == m_memory.end() ? 0 : found->second;
    }
    return bytes;
}

void U3vCamera::write(uint64_t address, ByteView data)
{
    const std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < data.size(); ++i)
        m_memory[address + i] = data[i];
}

// Pads with zeros to the field's width, which also clears older text, and cuts longer text. Text
// that fills the width has no terminating zero.
void U3vCamera::writeText(uint64_t address, const std::string& text, size_t width)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(width, 0);
    write(address, bytes);
}

void U3vCamera::write64(uint64_t address, uint64_t value)
{
    Bytes bytes;
    putLittle(bytes, value, 8);
    write(address, bytes);
}

} // namespace Sim
