/*
 * Simulates a frame-grabber card behind the platform's driver interface: the requests of an open
 * handle are answered from the card's state or turned into UDP traffic on a port's link. Two
 * threads per port receive datagrams and, under the card's mutex, pass them to the open handles of
 * that port, which queue them or assemble stream packets into buffers. Requests that wait do so on
 * the handle's condition variable until those threads deliver. Where both mutexes are needed, the
 * card's is taken first. A handle must get its open request before any other, and a board reset
 * makes it fail for good.
 */
#include "sim/card/Card.h"
#include "sim/HeldBuffers.h"

#include "EmbeddedFiles.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Sim {

using Korva::Platform::RequestResult;
using namespace std::chrono_literals;

namespace {

// Control codes of the card's driver, by their numbers.
constexpr uint32_t Open = 0x222008, DeviceInfo = 0x222040, SetDeviceInfo = 0x222044, ReadBoard = 0x22204A,
                   WriteBoard = 0x22204C, ForceBoardIp = 0x222058, EnumCameras = 0x222084, ForceCameraIp = 0x222088,
                   NegotiatePacket = 0x22208C, ReadCamera = 0x222092, WriteCamera = 0x222094, GetBuffer = 0x222098,
                   QueueBuffer = 0x22209C, StartStream = 0x2220A0, StopStream = 0x2220A4, SoftTrigger = 0x2220A8,
                   ReleaseBlock = 0x2220AC, ClearFrames = 0x2220B0, SetUdpTarget = 0x2220B4, SendUdp = 0x2220B8;

// The port that cameras listen on for GVCP. What they send from it is handed to the client bare,
// what they send from another port with its headers.
constexpr uint16_t GvcpPort = 3956;
// The kind in an open request that gives access to the camera; handles of other kinds are refused
// camera reads, camera writes and the stream.
constexpr uint16_t OpenCamera = 16;

// Where the card's own description lies in its memory.
constexpr uint64_t ManifestAddress = 0x10000, DescriptionAddress = 0x100000;
// The fields of this block by offset: address at 0, gateway at 4, mask at 8, GVCP port at 12, two
// zero bytes at 16 and the MAC at 18, which makes 0x18 bytes.
constexpr uint64_t NetworkBlock = 0xD4000908;

// Where the driver puts a block in one of its buffers.
constexpr uint32_t LeaderAt = 128, PayloadAt = 1024, TrailerRoom = 1024;

// Copied rather than cast, since a field within a request need not be aligned for T. The caller
// has to make sure that the bytes are there.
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

// The one's complement sum over 16-bit words, high byte first; an odd last byte counts as the high
// half of a word. Carries are added back in until the sum fits 16 bits: 0x1FFFE becomes 0xFFFF,
// and its complement is 0.
uint16_t internetChecksum(ByteView bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0));
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

/// A GenCP acknowledge with the serial-channel prefix and both checksums.
Bytes boardAnswer(uint16_t status, uint16_t answer, uint16_t requestId, ByteView scd, bool corrupt = false,
                  uint16_t claimedLength = 0)
{
    // By offset: prefix at 0, the checksums at 2 and 4, a zero at 6, status at 8, answer code at
    // 10, length at 12, request id at 14 and the data from 16. A claimedLength other than 0
    // replaces the true length, so the header can promise bytes that do not follow.
    Bytes packet = Writer()
                       .u16(0x0100)
                       .u16(0)
                       .u16(0)
                       .u16(0)
                       .u16(status)
                       .u16(answer)
                       .u16(claimedLength != 0 ? claimedLength : scd.size())
                       .u16(requestId)
                       .bytes(scd)
                       .take();
    // The first checksum covers the ten header bytes from 6 to 15, the second these and the data.
    // Neither range includes a checksum field, so one may be set before or after the other.
    setBig(packet, 2, 2, internetChecksum(ByteView(packet).subspan(6, 10)));
    // The XOR flips eight bits, so a corrupt answer differs from the right checksum whatever its
    // data; the first checksum stays right.
    setBig(packet, 4, 2, internetChecksum(ByteView(packet).subspan(6)) ^ (corrupt ? 0x5A5A : 0));
    return packet;
}

// At most 63 characters are copied, so the field ends with a zero however long the text is.
Bytes text64(const std::string& text)
{
    Bytes field(64, 0);
    std::copy_n(text.begin(), std::min<size_t>(text.size(), 63), field.begin());
    return field;
}

// Uses up one occurrence of a fault and tells whether there was one: a counter of 2 gives true,
// true and then false. At 0 the first operand ends the expression, so the counter does not wrap.
bool take(unsigned& fault)
{
    return fault != 0 && fault-- != 0;
}

} // namespace

void reserveCardPorts()
{
    reservePorts({CardControlPort, CardStreamPort});
}

// One port of the card: its link, a socket each for control and stream, the settings that the
// board reports for it, and the threads that read the sockets. The settings change under the
// card's mutex once the threads run; the constant members may be read without it.
struct Card::Port {
    Port(uint16_t number, const Link& cable, const std::string& name)
        : index(number), adapter(cable.name()), hostAddress(ipv4(cable.hostAddress())), hostMask(ipv4(cable.mask())),
          control({0, CardControlPort}, adapter), stream({0, CardStreamPort}, adapter)
    {
        // Needs no mutex here: the port is still under construction, and no thread or handle can
        // reach it.
        powerUp(name);
    }

    const uint16_t index;
    /// Copied: the card may outlive the link, when the library closes it at its exit.
    const std::string adapter;
    const uint32_t hostAddress;
    const uint32_t hostMask;
    // Both sockets are built from `adapter`, so that member has to be declared above them. All
    // ports of a card use the same two UDP port numbers, which works because each socket is bound
    // to its own adapter.
    Socket control;
    Socket stream;
    // The card keeps these for the port, and the library reads and writes them.
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    uint32_t gvcpPort = 0;
    std::array<uint8_t, 6> mac{};
    std::string userDefinedName;
    uint32_t extraAddress = 0; ///< one that the host's end of the link was given, so that the camera reaches it

    /// What the port holds when the board starts, `name` its user-defined name. Under the card's mutex.
    void powerUp(const std::string& name)
    {
        // With the host's own address this adds nothing; it just removes an extra address that an
        // earlier request left on the link.
        takeAddress(hostAddress);
        mask = hostMask;
        gateway = 0;
        gvcpPort = CardControlPort;
        // The 0x02 marks the MAC as locally administered. The last byte tells the ports apart: 1
        // for port 0, 2 for port 1.
        mac = {0x02, 0x43, 0x41, 0x52, 0x44, static_cast<uint8_t>(index + 1)};
        userDefinedName = name;
    }

    /// The card answers for the address from now on: the host's end of the link takes it on beside its own.
    void takeAddress(uint32_t given)
    {
        NetworkStack stack = NetworkStack::current();
        // The former extra address goes before a new one comes, unless the same one is given
        // again; then it simply stays.
        if (extraAddress != 0 && extraAddress != given)
            stack.removeAddress(adapter, std::exchange(extraAddress, 0));
        // Nothing is added for the host's own address, for one already there, or for 0, which
        // leaves the port without an address. The last argument is the broadcast address of the
        // subnet: with a mask of 0xFFFFFF00 it is the given address with 0xFF as its last byte.
        if (given != hostAddress && given != extraAddress && given != 0) {
            stack.addAddress(adapter, given, mask, given | ~mask);
            extraAddress = given;
        }
        address = given;
    }

    // The threads are declared last and therefore destroyed, and joined, first, while the sockets
    // that they read still exist.
    std::jthread controlThread;
    std::jthread streamThread;
};

/// One open handle of the card's driver.
class Card::OpenDevice final : public Korva::Platform::Device {
public:
    // The shared pointer keeps the card alive for as long as the handle exists. `m_card` refers to
    // the same object and is initialised from `m_owner`, which must stay declared before it.
    explicit OpenDevice(std::shared_ptr<Card> card) : m_owner(std::move(card)), m_card(*m_owner) {}
    ~OpenDevice() override
    {
        // Leaving comes first: once it returns, no receiving thread calls into this handle any
        // more. It takes the card's mutex, so doing it with m_mutex held would reverse the lock
        // order.
        m_card.leave(this);
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        dropBuffers();
    }

    RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                          std::chrono::milliseconds timeout) override;
    // The list itself is shared, so a pointer taken early also covers the buffers that the
    // destructor retires later.
    std::shared_ptr<const void> lentMemory() override { return m_retired; }

    // Called by the card's receiving threads, with the card's mutex held.
    void onControl(const Datagram& datagram);
    void onStream(const Datagram& datagram);

    /// The board was reset under the handle: each request fails from now on, and those that wait end. Under the card's
    /// mutex.
    void loseBoard()
    {
        const std::lock_guard lock(m_mutex);
        m_lost = true;
        m_streaming = false;
        // Ends the waiting get-buffer requests. As no filled buffer is left, they report a failure
        // and not a timeout.
        ++m_generation;
        // These are bare pointers: the buffers themselves stay in m_buffers until they are
        // dropped.
        m_filled.clear();
        m_boardAnswers.clear();
        m_cameraDatagrams.clear();
        m_changed.notify_all();
    }

    // This is 0 until the open request. Datagrams of port 0 that reach a handle before then are
    // ignored, as it has no camera kind, collects nothing and does not stream.
    uint16_t port() const { return m_port; }

private:
    // Held through a unique_ptr, so that its address stays the same when its owner changes; the
    // free, filled and held lists refer to it by that address.
    struct Buffer {
        Bytes bytes;
        uint32_t tag;
    };
    using Buffers = std::vector<std::unique_ptr<Buffer>>;

    RequestResult openFor(std::span<const uint8_t> in);
    RequestResult enumerate(std::span<const uint8_t> in, std::span<uint8_t> out);
    RequestResult forceCameraIp(std::span<const uint8_t> in, std::span<uint8_t> out, std::chrono::milliseconds timeout);
    RequestResult negotiate(std::span<const uint8_t> in, std::span<uint8_t> out, std::chrono::milliseconds timeout);
    RequestResult sendUdp(std::span<const uint8_t> in);
    RequestResult awaitInto(std::deque<Bytes>& queue, std::span<uint8_t> out, std::chrono::milliseconds timeout);
    RequestResult startStream(std::span<const uint8_t> in);
    RequestResult getBuffer(std::span<uint8_t> out, std::chrono::milliseconds timeout);
    RequestResult queueBuffer(std::span<const uint8_t> in);
    void stopStream();
    void assemble(ByteView packet);
    Bytes wholeDatagram(const Datagram& datagram) const;
    void finishBlock(ByteView trailer);
    void count(uint32_t counter);
    /// Lets the buffers go; those that the client holds wait in the retired ones. Under the mutex.
    void dropBuffers();
    // The index was checked when the handle was opened. Finding the port takes no lock, but its
    // changeable settings are read under the card's mutex.
    Port& cardPort() const { return *m_card.m_ports.at(m_port); }

    /// GVCP from the address that the port was given, once it has one.
    bool sendControl(const Socket& socket, Endpoint to, ByteView bytes) const
    {
        // The lock covers the look at the address and not the send, so a slow send does not hold
        // up the receiving threads. Callers must hold neither mutex: the card's is not recursive,
        // and the handle's comes after it. Without an extra address 0 is passed, and the system
        // chooses the source.
        uint32_t from = 0;
        {
            const std::lock_guard lock(m_card.m_mutex);
            from = cardPort().extraAddress;
        }
        return socket.send(to, bytes, from);
    }

    const std::shared_ptr<Card> m_owner;
    Card& m_card;
    bool m_opened = false;
    uint16_t m_kind = 0;
    uint16_t m_port = 0;
    // Packets from other senders are dropped, except for answers to a discovery or force-IP
    // exchange.
    uint32_t m_camera = 0;
    Endpoint m_udpSource; ///< the card's side of the target
    Endpoint m_udpTarget;

    std::mutex m_mutex; ///< taken after the card's
    std::condition_variable m_changed;
    bool m_closed = false;
    // Atomic because request() looks at it before it takes any lock.
    std::atomic<bool> m_lost = false; ///< the board was reset under it
    std::deque<Bytes> m_boardAnswers;
    std::deque<Bytes> m_cameraDatagrams;
    std::optional<uint16_t> m_collecting; ///< the answer code of the discovery or force-IP exchange under way
    std::deque<Bytes> m_collected;
    // While this is set, stream datagrams of the camera are measured instead of assembled.
    bool m_awaitingTestPacket = false;
    std::optional<uint16_t> m_testPacketSize;

    // The stream. A buffer is never freed while the client holds it, since a caller may still read it.
    bool m_streaming = false;
    // The start request's own memory, kept beyond that request: the receiving thread writes
    // counters and rates into it. The client has to leave it in place until the block is released.
    // Null before the first start and after a release.
    uint8_t* m_block = nullptr;
    uint32_t m_packetSize = 0;
    Buffers m_buffers;
    /// Former buffers that the client still holds; each is freed when it comes back, or, after the close, with the
    /// last keeper of the lent memory.
    const std::shared_ptr<Buffers> m_retired = std::make_shared<Buffers>();
    // A buffer is in at most one of these places: free, filled, out with the client, or being
    // assembled. The set of those out also contains retired ones, so that they are recognised when
    // they come back.
    std::deque<Buffer*> m_free;
    std::deque<Buffer*> m_filled;
    std::set<Buffer*> m_out;
    unsigned m_getters = 0;
    uint64_t m_generation = 0; ///< a stop ends the get-buffer requests of its generation
    Buffer* m_assembling = nullptr;
    uint64_t m_blockId = 0;
    uint32_t m_packets = 0;
    // The end of the furthest payload byte stored, so the order in which packets arrive does not
    // matter.
    uint32_t m_payloadEnd = 0;
    // Set when a packet of the block was too long or out of range. The block still reaches the
    // client, marked as incomplete.
    bool m_overflow = false;
    uint32_t m_leaderLength = 0;
    std::chrono::steady_clock::time_point m_started;
    uint64_t m_frames = 0;
    uint64_t m_bytes = 0;
};

// Builds the ports first and starts their threads in a second loop, when the list of ports no
// longer changes.
Card::Card(CardConfig config, const std::vector<Link*>& links)
    : m_config(std::move(config)), m_description(MinimalXml, MinimalXml + sizeof MinimalXml - 1)
{
    reserveCardPorts();
    for (Link* link : links) {
        // The place in the list is also the number by which an open request names the port. It is
        // appended to the configured name, so `cam` gives cam0 and cam1.
        const auto index = static_cast<uint16_t>(m_ports.size());
        m_ports.push_back(std::make_unique<Port>(index, *link, m_config.userDefinedName + std::to_string(index)));
    }
    for (auto& port : m_ports) {
        // The lambdas outlive the loop, so they refer to the Port itself and not to the loop's
        // variable. The unique_ptr keeps the Port in place.
        Port& each = *port;
        each.controlThread = std::jthread(
            [this, &each](const std::stop_token& stop) { receive(each, each.control, &OpenDevice::onControl, stop); });
        each.streamThread = std::jthread(
            [this, &each](const std::stop_token& stop) { receive(each, each.stream, &OpenDevice::onStream, stop); });
    }
}

Card::~Card()
{
    // The receiving threads use the card, which outlives its ports only until here.
    for (auto& port : m_ports) {
        // Assigning an empty jthread asks the running one to stop and joins it. The card's mutex
        // must not be held here, since the thread may need it to finish its last datagram.
        port->controlThread = {};
        port->streamThread = {};
        // An exception must not leave the destructor, and the ports that follow still have to be
        // cleaned up.
        try {
            if (port->extraAddress != 0)
                NetworkStack::current().removeAddress(port->adapter, port->extraAddress);
        } catch (const std::exception&) {
            // The link has gone already, and its addresses with it.
        }
    }
}

// Hands over what was recorded and starts a new record, so a second call right after gives an
// empty list. The two getters that follow work the same way.
std::vector<uint16_t> Card::boardReadSizes()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_boardReadSizes, {});
}

std::vector<uint16_t> Card::testRequestIds()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_testRequestIds, {});
}

std::vector<uint32_t> Card::testPacketSizes()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_testPacketSizes, {});
}

std::string Card::portAddress(uint16_t port) const
{
    const std::lock_guard lock(m_mutex);
    return dotted(m_ports.at(port)->address);
}

// The longest timeout that a camera read asked for since the last call, not the time that it
// really took; 0 if there was none.
std::chrono::milliseconds Card::longestCameraWait()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_longestCameraWait, std::chrono::milliseconds(0));
}

// The card must be owned by a shared_ptr, since the handle takes a share in it. During a reset the
// result is null; the handle made in vain is destroyed, and its leave() finds nothing to erase.
std::unique_ptr<Korva::Platform::Device> Card::open()
{
    auto device = std::make_unique<OpenDevice>(shared_from_this());
    if (!enter(device.get()))
        return nullptr;
    return device;
}

bool Card::enter(OpenDevice* device)
{
    const std::lock_guard lock(m_mutex);
    // The check and the insertion share one lock with setInReset, so no handle can slip in while a
    // reset is taking the others out.
    if (m_inReset)
        return false;
    m_devices.insert(device);
    return true;
}

// Just the change into reset has an effect on handles and ports: a repeated true does nothing
// more, and false merely lets new handles open. Lost handles are taken off the list and do not
// recover, so a client must open again after the reset. The ports go back to their power-up
// settings.
void Card::setInReset(bool resetting)
{
    const std::lock_guard lock(m_mutex);
    if (resetting && !m_inReset) {
        for (OpenDevice* device : m_devices)
            device->loseBoard();
        m_devices.clear();
        for (auto& port : m_ports)
            port->powerUp(m_config.userDefinedName + std::to_string(port->index));
    }
    m_inReset = resetting;
}

bool Card::isInReset() const
{
    const std::lock_guard lock(m_mutex);
    return m_inReset;
}

void Card::leave(OpenDevice* device)
{
    const std::lock_guard lock(m_mutex);
    m_devices.erase(device);
}

// The body of a receiving thread, for one socket of one port. The short receive timeout bounds how
// long a stop request goes unnoticed. A datagram goes to every handle of the port, and the mutex
// is held meanwhile so that none of them can be destroyed during its call.
void Card::receive(Port& port, const Socket& socket, void (OpenDevice::*handle)(const Datagram&),
                   const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        if (const std::optional<Datagram> datagram = socket.receive(20ms)) {
            const std::lock_guard lock(m_mutex);
            for (OpenDevice* device : m_devices) {
                if (device->port() == port.index)
                    (device->*handle)(*datagram);
            }
        }
    }
}

// The card's control channel: GenCP read and write of its memory.

Bytes Card::answerBoard(ByteView command, uint16_t port, std::vector<Bytes>& answers)
{
    // A command has the same header as an answer, with `length` bytes of data from offset 16. One
    // that is shorter than it claims, or whose prefix or checksums are wrong, gets an empty
    // result, which the caller does not queue.
    const uint16_t length = get16(command, 12);
    if (command.size() < 16u + length || get16(command, 0) != 0x0100 ||
        get16(command, 2) != internetChecksum(command.subspan(6, 10)) ||
        get16(command, 4) != internetChecksum(command.subspan(6, 10u + length)))
        return {};
    const uint16_t id = get16(command, 14);
    const uint64_t address = getBig(command, 16, 8);

    const std::lock_guard lock(m_mutex);
    // A silent command has no effect at all: a write is not carried out and the size of a read is
    // not recorded.
    if (take(m_faults.silentAnswers))
        return {};
    // Pending acknowledges go ahead of the real answer and carry its request id: with 2 set, the
    // client reads two of them and then the result. Unlike the other faults this one is not used
    // up, so it applies to each command.
    for (unsigned pending = 0; pending < m_faults.pendingAcks; ++pending)
        answers.push_back(boardAnswer(0, 0x0805, id, Writer().u16(0).u16(200).take()));
    // Taken before the command is told apart, so a write or an unknown command uses up the fault
    // as well as a read.
    const bool corrupt = take(m_faults.corruptAnswers);
    switch (get16(command, 10)) {
    case 0x0800: {
        // The data of a read is eight bytes of address, two bytes that are skipped, and the count,
        // hence offset 16 + 8 + 2 = 26.
        const uint16_t count = get16(command, 26);
        m_boardReadSizes.push_back(count);
        Bytes data = readBoardMemory(address, count, port);
        // The length and checksums are made for the halved data, so the answer is well formed: a
        // client that asked for 64 bytes gets a valid answer of 32 and must compare the counts.
        if (take(m_faults.shortAnswers))
            data.resize(data.size() / 2);
        return boardAnswer(0, 0x0801, id, data, corrupt, take(m_faults.oversizedAnswers) ? 0xFFF0 : 0);
    }
    case 0x0802:
        // Eight of the data bytes are the address and the rest is the value: a length of 12 writes
        // 4 bytes. The write is acknowledged with that number even if nothing lies at the address.
        writeBoardMemory(address, command.subspan(24, length - 8u), port);
        return boardAnswer(0, 0x0803, id, Writer().u16(0).u16(length - 8u).take(), corrupt);
    default: return boardAnswer(0x8003, get16(command, 10) + 1, id, {}, corrupt);
    }
}

// Builds the region in which the address starts and copies from it; what lies past its end, or in
// no region, reads as 0. So 16 bytes from 0x1D0 are the eight of the manifest's address and eight
// zeros. A read does not run on into another region. Called under the card's mutex.
Bytes Card::readBoardMemory(uint64_t address, uint16_t count, uint16_t portIndex)
{
    const Port& port = *m_ports.at(portIndex);
    Bytes space;
    uint64_t base = address;
    if (address < 0x200) {
        base = 0;
        // Room up to the end of the manifest's address at 0x1D0. The text fields take 64 bytes
        // each, and the last ends at 0x1C4, before it.
        space.resize(0x1D8);
        const std::pair<uint32_t, std::string> texts[] = {
            {0x0004, "QXSDK"},          {0x0044, "SimCard GigE 4"},      {0x00C4, "1.0.0"},
            {0x0104, "simulated card"}, {0x0144, m_config.serialNumber}, {0x0184, port.userDefinedName}};
        for (const auto& [at, text] : texts)
            std::ranges::copy(text64(text), space.begin() + at);
        setBig(space, 0x1D0, 8, ManifestAddress);
    } else if (address >= ManifestAddress && address < ManifestAddress + 0x20) {
        base = ManifestAddress;
        // One entry: file version 1.2.3, schema 1.1, a plain file.
        space =
            Writer().u64(1).u32(0x01020003).u32(0x01010000).u64(DescriptionAddress).u64(m_description.size()).take();
    } else if (address >= DescriptionAddress && address < DescriptionAddress + m_description.size()) {
        base = DescriptionAddress;
        space = m_description;
    } else if (address >= NetworkBlock && address < NetworkBlock + 0x18) {
        base = NetworkBlock;
        space = Writer()
                    .u32(port.address)
                    .u32(port.gateway)
                    .u32(port.mask)
                    .u32(port.gvcpPort)
                    .u16(0)
                    .bytes(port.mac)
                    .take();
    }
    Bytes data(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (address + i >= base && address + i - base < space.size())
            data[i] = space[address + i - base];
    }
    return data;
}

// Takes writes of exactly four bytes to address, gateway and mask, and a user-defined name, which
// ends at its first zero. Other writes are dropped. An address written here changes what the port
// reports, but the host's end of the link does not take it on as it does for a forced one.
void Card::writeBoardMemory(uint64_t address, ByteView data, uint16_t portIndex)
{
    Port& port = *m_ports.at(portIndex);
    if (address == NetworkBlock && data.size() == 4)
        port.address = get32(data, 0);
    else if (address == NetworkBlock + 4 && data.size() == 4)
        port.gateway = get32(data, 0);
    else if (address == NetworkBlock + 8 && data.size() == 4)
        port.mask = get32(data, 0);
    else if (address == 0x0184)
        port.userDefinedName = std::string(data.begin(), std::find(data.begin(), data.end(), 0));
}

// The driver's requests.

RequestResult Card::OpenDevice::request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                        std::chrono::milliseconds timeout)
{
    // Nothing sets m_lost back, so a lost handle fails for every code, the open request included.
    if (m_lost)
        return RequestResult::failed;
    if (code == Open)
        return openFor(in);
    if (!m_opened)
        return RequestResult::refused;
    switch (code) {
    case DeviceInfo: {
        if (out.size() < 16)
            return RequestResult::refused;
        putLittle<uint32_t>(out.data(), static_cast<uint32_t>(m_card.m_ports.size()));
        putLittle<uint32_t>(out.data() + 4, 1);
        putLittle<uint32_t>(out.data() + 8, 1500);
        putLittle<uint32_t>(out.data() + 12, m_card.m_config.maxPacketSize);
        return RequestResult::done;
    }
    case SetDeviceInfo: return in.size() == 92 ? RequestResult::done : RequestResult::refused;
    case ForceBoardIp: {
        if (in.size() != 28)
            return RequestResult::refused;
        const std::lock_guard lock(m_card.m_mutex);
        Port& port = cardPort();
        // The request holds the address at 0, the GVCP port at 4 and the MAC at 6. The change goes
        // through takeAddress, so the host's end of the link answers for the new address from here
        // on.
        port.takeAddress(little<uint32_t>(in.data()));
        port.gvcpPort = little<uint16_t>(in.data() + 4);
        std::copy_n(in.data() + 6, 6, port.mac.begin());
        return RequestResult::done;
    }
    case WriteBoard: {
        std::vector<Bytes> answers;
        // answerBoard takes the card's mutex itself and must therefore run before m_mutex is
        // locked. The request succeeds even if the card stays silent; the client notices that when
        // its next board read times out.
        Bytes answer = m_card.answerBoard(in, m_port, answers);
        const std::lock_guard lock(m_mutex);
        for (Bytes& each : answers)
            m_boardAnswers.push_back(std::move(each));
        if (!answer.empty())
            m_boardAnswers.push_back(std::move(answer));
        m_changed.notify_all();
        return RequestResult::done;
    }
    case ReadBoard: return awaitInto(m_boardAnswers, out, timeout);
    case SoftTrigger: return in.size() == 4 ? RequestResult::done : RequestResult::refused;
    case EnumCameras: return enumerate(in, out);
    case ForceCameraIp: return forceCameraIp(in, out, timeout);
    case NegotiatePacket: return negotiate(in, out, timeout);
    case SetUdpTarget:
        if (in.size() != 52)
            return RequestResult::refused;
        // The card's side has its address at 0 and its port at 8, the target at 4 and 10.
        m_udpSource = {little<uint32_t>(in.data()), little<uint16_t>(in.data() + 8)};
        m_udpTarget = {little<uint32_t>(in.data() + 4), little<uint16_t>(in.data() + 10)};
        return RequestResult::done;
    case SendUdp: return sendUdp(in);
    case WriteCamera:
        if (m_kind != OpenCamera)
            return RequestResult::refused;
        // Sent from the control socket, because the camera answers to the port that a command came
        // from, and that socket's thread fills the queue that camera reads wait on.
        return sendControl(cardPort().control, {m_camera, GvcpPort}, in) ? RequestResult::done : RequestResult::failed;
    case ReadCamera:
        if (m_kind != OpenCamera)
            return RequestResult::refused;
        {
            // The lock must end before the wait: a receiving thread needs the card's mutex to
            // deliver the datagram that is waited for.
            const std::lock_guard lock(m_card.m_mutex);
            m_card.m_longestCameraWait = std::max(m_card.m_longestCameraWait, timeout);
        }
        return awaitInto(m_cameraDatagrams, out, timeout);
    case StartStream: return startStream(in);
    case StopStream: stopStream(); return RequestResult::done;
    case ReleaseBlock: {
        const std::lock_guard lock(m_card.m_mutex);
        const std::lock_guard own(m_mutex);
        // During a stream the receiving thread still writes through m_block. After the release,
        // the next start finds no matching block and makes new buffers.
        if (m_streaming)
            return RequestResult::refused;
        m_block = nullptr;
        dropBuffers();
        return RequestResult::done;
    }
    case ClearFrames: {
        const std::lock_guard lock(m_mutex);
        // Frames that were not fetched are given up and their buffers used again; those that the
        // client holds are not touched.
        std::ranges::copy(m_filled, std::back_inserter(m_free));
        m_filled.clear();
        return RequestResult::done;
    }
    case GetBuffer: return getBuffer(out, timeout);
    case QueueBuffer: return queueBuffer(in);
    default: return RequestResult::refused;
    }
}

RequestResult Card::OpenDevice::openFor(std::span<const uint8_t> in)
{
    // A handle is opened once; a second open request is refused and leaves the first in force.
    if (in.size() != 332 || m_opened)
        return RequestResult::refused;
    const uint16_t port = little<uint16_t>(in.data() + 2);
    if (port >= m_card.m_ports.size())
        return RequestResult::failed;
    // The receiving threads read the port, the kind and the camera's address under this mutex, so
    // they see either none or all of the change.
    const std::lock_guard lock(m_card.m_mutex);
    m_kind = little<uint16_t>(in.data());
    m_port = port;
    m_camera = little<uint32_t>(in.data() + 260);
    m_opened = true;
    return RequestResult::done;
}

/// The datagram leaves with the source that the target names, so that the camera answers there: one that is not the
/// port's own is sent, and its answers go astray.
RequestResult Card::OpenDevice::sendUdp(std::span<const uint8_t> in)
{
    {
        // The scope ends before the send, because sendControl takes the same mutex.
        const std::lock_guard lock(m_card.m_mutex);
        if (m_udpSource != Endpoint{cardPort().address, static_cast<uint16_t>(cardPort().gvcpPort)})
            return RequestResult::done;
    }
    return sendControl(cardPort().control, m_udpTarget, in) ? RequestResult::done : RequestResult::failed;
}

// Serves the board's answers and the camera's datagrams alike; the queue must be one that m_mutex
// guards. Nothing in time gives timedOut, and a wake-up by a close or a reset with an empty queue
// gives failed. A packet longer than `out` is cut, and its rest is lost.
RequestResult Card::OpenDevice::awaitInto(std::deque<Bytes>& queue, std::span<uint8_t> out,
                                          std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [&] { return !queue.empty() || m_closed || m_lost; };
    // A read that may not wait only looks: an expired wait would still sleep for the kernel's timer slack.
    if (timeout <= std::chrono::milliseconds::zero() ? !ready() : !m_changed.wait_for(lock, timeout, ready))
        return RequestResult::timedOut;
    if (queue.empty())
        return RequestResult::failed;
    const Bytes packet = std::move(queue.front());
    queue.pop_front();
    std::copy_n(packet.begin(), std::min(packet.size(), out.size()), out.begin());
    return RequestResult::done;
}

void Card::OpenDevice::onControl(const Datagram& datagram)
{
    const std::lock_guard lock(m_mutex);
    // Answers to a discovery or force-IP exchange are matched by their code and taken from any
    // sender, as the camera's address may be unknown or about to change. They do not reach the
    // queue of camera reads. Everything else must come from the opened camera.
    if (m_collecting && get16(datagram.bytes, 2) == *m_collecting)
        m_collected.push_back(datagram.bytes);
    else if (m_kind == OpenCamera && datagram.from.address == m_camera)
        m_cameraDatagrams.push_back(datagram.from.port == GvcpPort ? datagram.bytes : wholeDatagram(datagram));
    else
        return;
    m_changed.notify_all();
}

/// What comes from any other port of the camera is handed on whole, IP and UDP headers included, so that its sender's
/// port can be read: the firmware transfer answers from a port of its own.
Bytes Card::OpenDevice::wholeDatagram(const Datagram& datagram) const
{
    const Port& port = cardPort();
    // An IPv4 header of 20 bytes and a UDP header of 8, with the checksums left at 0. For 100
    // bytes of data the total length is 128 and the UDP length 108. The caller holds the card's
    // mutex, under which the port's address and GVCP port may be read.
    return Writer()
        .u8(0x45)
        .u8(0)
        .u16(28 + datagram.bytes.size())
        .u32(0)
        .u8(64)
        .u8(17)
        .u16(0)
        .u32(datagram.from.address)
        .u32(port.address)
        .u16(datagram.from.port)
        .u16(port.gvcpPort)
        .u16(8 + datagram.bytes.size())
        .u16(0)
        .bytes(datagram.bytes)
        .take();
}

void Card::OpenDevice::onStream(const Datagram& datagram)
{
    const std::lock_guard lock(m_mutex);
    // Looked at first, so that during a negotiation a test packet is not taken for a part of a
    // block. The size is that of the UDP data, without IP and UDP headers.
    if (m_awaitingTestPacket && datagram.from.address == m_camera) {
        m_testPacketSize = static_cast<uint16_t>(datagram.bytes.size());
        m_changed.notify_all();
    } else if (m_streaming && datagram.from.address == m_camera) {
        assemble(datagram.bytes);
    }
}

// Broadcasts the first eight bytes of the request and gathers answers for the time that it asks,
// up to the configured limit. `out` gets the count at 12 and up to eight answers in slots of 1024
// bytes from 16, so the second starts at 1040. Further answers are left out.
RequestResult Card::OpenDevice::enumerate(std::span<const uint8_t> in, std::span<uint8_t> out)
{
    if (in.size() != 8264 || out.size() != 8264)
        return RequestResult::refused;
    const auto collection = std::min<std::chrono::milliseconds>(
        std::chrono::milliseconds(little<uint32_t>(in.data() + 8)), m_card.m_config.longestCollection);
    {
        const std::lock_guard lock(m_mutex);
        // Set before the command goes out, so that a quick answer is not missed. The lock ends
        // with this scope, since the receiving thread needs it during the sleep.
        m_collecting = 0x0003;
        m_collected.clear();
    }
    const Bytes command(in.begin(), in.begin() + 8);
    cardPort().control.setOption(SOL_SOCKET, SO_BROADCAST, 1);
    const bool sent = sendControl(cardPort().control, {0xFFFFFFFF, GvcpPort}, command);
    // The whole time is spent even after an answer, because the number of cameras that will answer
    // is not known.
    std::this_thread::sleep_for(collection);

    const std::lock_guard lock(m_mutex);
    // Reset before the result is looked at, so a failed send does not leave the handle collecting.
    m_collecting.reset();
    if (!sent)
        return RequestResult::failed;
    uint32_t count = 0;
    for (; count < 8 && !m_collected.empty(); ++count) {
        const Bytes& answer = m_collected.front();
        std::copy_n(answer.begin(), std::min<size_t>(answer.size(), 1024), out.begin() + 16 + 1024 * count);
        m_collected.pop_front();
    }
    putLittle<uint32_t>(out.data() + 12, count);
    return RequestResult::done;
}

// Broadcasts the 64 bytes that follow the first 16 of the request. Unlike the discovery it ends
// with the first answer. A wait that a close or a reset ends without an answer is reported as
// timedOut.
RequestResult Card::OpenDevice::forceCameraIp(std::span<const uint8_t> in, std::span<uint8_t> out,
                                              std::chrono::milliseconds timeout)
{
    if (in.size() != 80)
        return RequestResult::refused;
    {
        const std::lock_guard lock(m_mutex);
        m_collecting = 0x0005;
        m_collected.clear();
    }
    const bool sent = sendControl(cardPort().control, {0xFFFFFFFF, GvcpPort}, in.subspan(16, 64));
    std::unique_lock lock(m_mutex);
    const bool answered =
        sent && m_changed.wait_for(lock, timeout, [&] { return !m_collected.empty() || m_closed || m_lost; });
    m_collecting.reset();
    if (!sent)
        return RequestResult::failed;
    if (!answered || m_collected.empty())
        return RequestResult::timedOut;
    const Bytes& answer = m_collected.front();
    std::copy_n(answer.begin(), std::min(answer.size(), out.size()), out.begin());
    return RequestResult::done;
}

// Sends the datagram at the start of the request to the camera and, if it asks for a test packet,
// waits for one and returns its size. The datagram's length lies at 984, the card's port at 992
// and the camera's at 994. A result of 0 means that no test packet came or that none was asked
// for.
RequestResult Card::OpenDevice::negotiate(std::span<const uint8_t> in, std::span<uint8_t> out,
                                          std::chrono::milliseconds timeout)
{
    if (in.size() != 1036 || out.size() != 2)
        return RequestResult::refused;
    const uint32_t length = little<uint32_t>(in.data() + 984);
    const uint16_t cardSide = little<uint16_t>(in.data() + 992);
    const uint16_t cameraSide = little<uint16_t>(in.data() + 994);
    {
        const std::lock_guard lock(m_mutex);
        m_awaitingTestPacket = true;
        m_testPacketSize.reset();
    }
    // A GVCP command starts with 0x42. The 16 bytes are needed because the request id is read from
    // bytes 6 and 7 and the packet size from 14 and 15; anything else is sent without waiting for
    // an answer.
    const bool asksForTestPacket = cameraSide == GvcpPort && length >= 16 && in[0] == 0x42;
    if (asksForTestPacket) {
        const std::lock_guard lock(m_card.m_mutex);
        m_card.m_testRequestIds.push_back(static_cast<uint16_t>(in[6] << 8 | in[7]));
        // The size asked for includes 28 bytes of IP and UDP headers. Without them it compares
        // with what onStream measures: 1500 is recorded as 1472.
        m_card.m_testPacketSizes.push_back((static_cast<uint32_t>(in[14] << 8 | in[15])) - 28);
    }
    const Socket& from = cardSide == CardStreamPort ? cardPort().stream : cardPort().control;
    const bool sent = sendControl(from, {m_camera, cameraSide}, in.first(length));
    std::unique_lock lock(m_mutex);
    const bool answered = sent && asksForTestPacket &&
                          m_changed.wait_for(lock, timeout, [&] { return m_testPacketSize || m_closed || m_lost; });
    m_awaitingTestPacket = false;
    if (!sent)
        return RequestResult::failed;
    // A datagram that asks for no answer is done once it is sent.
    putLittle<uint16_t>(out.data(), answered && m_testPacketSize ? *m_testPacketSize : 0);
    return RequestResult::done;
}

// The stream: the camera's blocks into the driver's own buffers.

RequestResult Card::OpenDevice::startStream(std::span<const uint8_t> in)
{
    if (m_kind != OpenCamera || in.size() < 400)
        return RequestResult::refused;
    auto* block = const_cast<uint8_t*>(in.data());
    // In the block the total size lies at 8, the number of buffers at 28, their size at 36 and the
    // packet size at 48.
    const uint32_t count = little<uint32_t>(block + 28);
    const uint32_t size = little<uint32_t>(block + 36);
    // 400 bytes and 112 more for each buffer: a block for four buffers has 848, and its own size
    // field must say the same.
    if (in.size() != 400u + count * 112u || little<uint32_t>(block + 8) != in.size())
        return RequestResult::refused;

    const std::lock_guard lock(m_mutex);
    if (m_streaming)
        return RequestResult::refused;
    // A restart with the same block, count and size keeps the buffers, and with them the addresses
    // that the client has seen. Otherwise new ones are made, with tags from 1.
    if (m_block != block || m_buffers.size() != count || m_buffers.front()->bytes.size() != size) {
        dropBuffers();
        for (uint32_t index = 0; index < count; ++index)
            m_buffers.push_back(std::make_unique<Buffer>(Buffer{Bytes(size, 0), index + 1}));
    }
    m_block = block;
    m_packetSize = little<uint32_t>(block + 48);
    // A buffer that the client holds stays out until it comes back.
    m_free.clear();
    m_filled.clear();
    for (auto& buffer : m_buffers) {
        if (!m_out.contains(buffer.get()))
            m_free.push_back(buffer.get());
    }
    // A block that a stop cut off is forgotten; its buffer is already among the free ones through
    // the loop above.
    m_assembling = nullptr;
    m_started = std::chrono::steady_clock::now();
    m_frames = m_bytes = 0;
    m_streaming = true;
    return RequestResult::done;
}

void Card::OpenDevice::stopStream()
{
    const std::lock_guard lock(m_mutex);
    m_streaming = false;
    // Waiting requests compare the generation and not m_streaming, which a quick restart could
    // have set again before they wake.
    ++m_generation;
    m_changed.notify_all();
}

RequestResult Card::OpenDevice::getBuffer(std::span<uint8_t> out, std::chrono::milliseconds timeout)
{
    if (out.size() != 72)
        return RequestResult::refused;
    std::unique_lock lock(m_mutex);
    if (!m_streaming)
        return RequestResult::failed;
    const uint64_t generation = m_generation;
    ++m_getters;
    const bool filled = m_changed.wait_for(
        lock, timeout, [&] { return !m_filled.empty() || m_closed || m_lost || m_generation != generation; });
    --m_getters;
    if (!filled)
        return RequestResult::timedOut;
    // A filled buffer wins over a stop: a request that was woken fails only if there is nothing to
    // hand out.
    if (m_filled.empty())
        return RequestResult::failed;
    Buffer* buffer = m_filled.front();
    m_filled.pop_front();
    // From here until it is queued again the buffer belongs to the client and no block is written
    // into it. The client gets the address of the bytes at 0 and the tag at 8; the image is not
    // copied.
    m_out.insert(buffer);
    putLittle<uint64_t>(out.data(), reinterpret_cast<uintptr_t>(buffer->bytes.data()));
    putLittle<uint32_t>(out.data() + 8, buffer->tag);
    return RequestResult::done;
}

RequestResult Card::OpenDevice::queueBuffer(std::span<const uint8_t> in)
{
    if (in.size() != 72)
        return RequestResult::refused;
    const uint64_t address = little<uint64_t>(in.data());
    const uint32_t tag = little<uint32_t>(in.data() + 8);
    const std::lock_guard lock(m_mutex);
    // Address and tag must both match a buffer that is out, so queuing one twice fails the second
    // time.
    const auto out = std::ranges::find_if(m_out, [&](Buffer* buffer) {
        return reinterpret_cast<uintptr_t>(buffer->bytes.data()) == address && buffer->tag == tag;
    });
    if (out == m_out.end())
        return RequestResult::failed;
    // Read before the erase, which makes the iterator invalid.
    Buffer* const buffer = *out;
    m_out.erase(out);
    // One of a former block is freed: its block is gone.
    if (std::erase_if(*m_retired, [&](const auto& retired) { return retired.get() == buffer; }) == 0)
        m_free.push_back(buffer);
    return RequestResult::done;
}

// The free and filled lists hold bare pointers to the buffers and must be emptied with them. The
// set of those out is not cleared, since queueBuffer has to recognise a held buffer when it comes
// back.
void Card::OpenDevice::dropBuffers()
{
    retireHeld(m_buffers, m_out, *m_retired);
    m_free.clear();
    m_filled.clear();
    m_assembling = nullptr;
}

// The counters are 32-bit numbers from offset 200 of the client's block, so number 4 lies at 216.
// They are updated atomically because the client may read them at the same time; the order
// relative to other data does not matter.
void Card::OpenDevice::count(uint32_t counter)
{
    uint8_t* at = m_block + 200 + 4 * counter;
    std::atomic_ref(*reinterpret_cast<uint32_t*>(at)).fetch_add(1, std::memory_order_relaxed);
}

// Handles one stream packet: a leader claims a free buffer, payload packets are placed in it by
// their packet id, and a trailer completes it. Packets of a block other than the current one are
// ignored. Runs under m_mutex while the handle streams, so m_block is set.
void Card::OpenDevice::assemble(ByteView packet)
{
    if (packet.size() < 8)
        return;
    // The top bit of byte 4 selects the long header of 20 bytes, with a 64-bit block id at 8 and a
    // 32-bit packet id at 16. The short one has 8 bytes, with 16 bits at 2 and 24 bits at 5.
    const bool extended = (packet[4] & 0x80) != 0;
    const size_t header = extended ? 20 : 8;
    if (packet.size() < header)
        return;
    const uint32_t format = packet[4] & 0x0F;
    const uint64_t blockId = extended ? getBig(packet, 8, 8) : get16(packet, 2);
    const uint32_t packetId = extended ? get32(packet, 16) : static_cast<uint32_t>(getBig(packet, 5, 3));

    if (format == 1) {
        if (m_assembling != nullptr) {
            m_free.push_back(m_assembling);
            count(3); // missing: the block's trailer never came
        }
        // If no buffer is free, this stays null, and the remaining packets of the new block are
        // ignored.
        m_assembling = nullptr;
        if (m_free.empty()) {
            count(2); // overridden: no buffer for it
            return;
        }
        m_assembling = m_free.front();
        m_free.pop_front();
        m_blockId = blockId;
        m_packets = 0;
        m_payloadEnd = 0;
        // The leader has 1024 - 128 = 896 bytes of room. A longer one is cut, and the block counts
        // as incomplete.
        m_overflow = packet.size() > PayloadAt - LeaderAt;
        m_leaderLength = static_cast<uint32_t>(std::min<size_t>(packet.size(), PayloadAt - LeaderAt));
        std::copy_n(packet.begin(), m_leaderLength, m_assembling->bytes.begin() + LeaderAt);
        return;
    }
    if (m_assembling == nullptr || blockId != m_blockId)
        return;
    if (format == 2) {
        finishBlock(packet);
        return;
    }
    const size_t data = packet.size() - header;
    // The payload of a full packet: 1500 - 28 - 8 = 1464 bytes with the short header. The leader
    // has id 0, so packet 1 goes to offset 0 and packet 3 to 2928, in whatever order they come. A
    // packet size too small for the headers makes the packet's own length the unit.
    const size_t unit = m_packetSize > 28 + header ? m_packetSize - 28 - header : data;
    // For packet id 0 the subtraction wraps around; the test below rejects that id before the
    // offset is used.
    const size_t offset = size_t{packetId - 1} * unit;
    Bytes& bytes = m_assembling->bytes;
    if (packetId == 0 || data > unit || PayloadAt + offset + data + TrailerRoom > bytes.size()) {
        m_overflow = true;
        return;
    }
    std::copy(packet.begin() + static_cast<ptrdiff_t>(header), packet.end(),
              bytes.begin() + static_cast<ptrdiff_t>(PayloadAt + offset));
    ++m_packets;
    m_payloadEnd = std::max(m_payloadEnd, static_cast<uint32_t>(offset + data));
}

// Puts the trailer behind the payload, describes the block in the first 128 bytes of the buffer
// and moves it to the filled ones. Incomplete blocks are handed over too, with a mark. Needs a
// block under assembly and, like assemble, m_mutex.
void Card::OpenDevice::finishBlock(ByteView trailer)
{
    const bool extended = (trailer[4] & 0x80) != 0;
    const uint32_t trailerId = extended ? get32(trailer, 16) : static_cast<uint32_t>(getBig(trailer, 5, 3));
    Bytes& bytes = m_assembling->bytes;
    // The payload's end is rounded up to a multiple of 8: with 1001 bytes of payload the trailer
    // starts at 1024 + 1008 = 2032.
    const uint32_t trailerAt = PayloadAt + ((m_payloadEnd + 7) & ~7u);
    const auto trailerLength = static_cast<uint32_t>(std::min<size_t>(trailer.size(), TrailerRoom));
    std::copy_n(trailer.begin(), trailerLength, bytes.begin() + trailerAt);

    // The ids run on from the leader's 0 through the payload to the trailer, so a trailer with id
    // 5 stands for four payload packets.
    const bool whole = !m_overflow && trailerId >= 1 && m_packets == trailerId - 1;
    uint8_t* info = bytes.data();
    // Cleared first, because the buffer may still describe an earlier block. The offsets of
    // payload and trailer are counted from the leader and not from the buffer's start: a trailer
    // at 2032 is entered as 1904.
    std::fill_n(info, LeaderAt, 0);
    putLittle<uint32_t>(info, LeaderAt);
    putLittle<uint32_t>(info + 4, m_leaderLength);
    putLittle<uint32_t>(info + 8, PayloadAt - LeaderAt);
    putLittle<uint32_t>(info + 12, m_payloadEnd);
    putLittle<uint32_t>(info + 16, trailerAt - LeaderAt);
    putLittle<uint32_t>(info + 20, trailerLength);
    putLittle<uint64_t>(info + 24, m_blockId);
    putLittle<uint32_t>(info + 44, whole ? 0 : 1);
    count(whole ? 4 : 0);

    ++m_frames;
    m_bytes += m_payloadEnd;
    // At least a millisecond, so that a first block right after the start does not divide by zero.
    const double seconds =
        std::max(1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count());
    // An average since the start of the stream, in hundredths: 50 blocks in 2 seconds give 2500.
    // Incomplete blocks are included. The 64-bit atomic access needs the client's block to be
    // aligned to eight bytes.
    std::atomic_ref(*reinterpret_cast<uint64_t*>(m_block + 224))
        .store(static_cast<uint64_t>(m_frames / seconds * 100), std::memory_order_relaxed);
    std::atomic_ref(*reinterpret_cast<uint64_t*>(m_block + 232))
        .store(static_cast<uint64_t>(m_bytes / seconds * 100), std::memory_order_relaxed);

    // Emptying m_assembling makes packets that arrive late for this block be ignored.
    m_filled.push_back(std::exchange(m_assembling, nullptr));
    // All are woken because requests of different kinds wait on the same condition variable;
    // waking a single one could reach a request that waits for something else.
    m_changed.notify_all();
}

namespace {

// Presents the cards as the platform's driver and finds them by their path. A card in reset is
// left out of the list, and opening it gives null, as does an unknown path.
class CardDriver final : public Korva::Platform::Driver {
public:
    explicit CardDriver(std::vector<std::shared_ptr<Card>> cards) : m_cards(std::move(cards)) {}

    std::vector<std::string> list() override
    {
        std::vector<std::string> paths;
        for (const auto& card : m_cards) {
            if (!card->isInReset())
                paths.push_back(card->path());
        }
        return paths;
    }

    std::unique_ptr<Korva::Platform::Device> open(const std::string& name) override
    {
        for (const auto& card : m_cards) {
            if (card->path() == name)
                return card->open();
        }
        return nullptr;
    }

    void listen(Listener) override {}
    std::optional<std::string> version() override { return "1.0.0.1"; }

private:
    // Shared ownership is required here, since opening a card makes its handle a further owner.
    std::vector<std::shared_ptr<Card>> m_cards;
};

} // namespace

std::shared_ptr<Korva::Platform::Driver> makeCardDriver(std::vector<std::shared_ptr<Card>> cards)
{
    return std::make_shared<CardDriver>(std::move(cards));
}

} // namespace Sim
