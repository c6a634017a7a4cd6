/*
 * Turns the transfers that a tap on the bus reports into pcap records. The constructor opens the
 * file, writes the global header and then installs the tap, whose callback passes completed and
 * overflowing transfers to record(). If the file does not open, the tap is installed all the same
 * and record() writes nothing.
 */
#include "sim/usb/UsbCapture.h"

#include <chrono>
#include <cstring>

namespace Sim {
namespace {

constexpr uint32_t pcapMagic = 0xa1b2c3d4;
constexpr uint32_t linkTypeUsbLinuxMmapped = 220;
constexpr uint32_t snapshotLength = 0x400000;
constexpr uint8_t bulkTransfer = 3;
constexpr char noSetup = '-';
constexpr char submitted = 'S';
constexpr char completed = 'C';

// Appends the value's bytes as they lie in memory, thus in the host's byte order. A pcap reader
// learns that order from the magic number, so no field needs converting.
template <class T>
void put(Bytes& out, T value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

} // namespace

UsbCapture::UsbCapture(UsbBus& bus, const std::string& path) : m_bus(bus), m_file(std::fopen(path.c_str(), "wb"))
{
    if (m_file) {
        Bytes header;
        put<uint32_t>(header, pcapMagic);
        put<uint16_t>(header, 2);
        put<uint16_t>(header, 4);
        put<int32_t>(header, 0);
        put<uint32_t>(header, 0);
        put<uint32_t>(header, snapshotLength);
        put<uint32_t>(header, linkTypeUsbLinuxMmapped);
        std::fwrite(header.data(), 1, header.size(), m_file);
    }
    m_bus.tap([this](const std::string& portPath, uint8_t endpoint, ByteView data, Korva::Platform::UsbStatus status) {
        if (status == Korva::Platform::UsbStatus::completed || status == Korva::Platform::UsbStatus::overflow)
            record(portPath, endpoint, data);
    });
}

UsbCapture::~UsbCapture()
{
    // Goes before the close, because the tap's callback writes to m_file.
    m_bus.tap(nullptr);
    if (m_file)
        std::fclose(m_file);
}

void UsbCapture::record(const std::string& portPath, uint8_t endpoint, ByteView data)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - seconds);
    // Keeps the ids in file order, and the two writes of a record together, when transfers are
    // reported from several threads.
    const std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    Bytes packet;
    put<uint64_t>(packet, ++m_id);
    put<uint8_t>(packet, endpoint & 0x80 ? completed : submitted);
    put<uint8_t>(packet, bulkTransfer);
    put<uint8_t>(packet, endpoint);
    put<uint8_t>(packet, 1); // device number
    // The digits before the first dash are the bus number: "3-1.2" gives 3. A path has to begin
    // with a number, or std::stoi throws.
    put<uint16_t>(packet, static_cast<uint16_t>(std::stoi(portPath.substr(0, portPath.find('-')))));
    put<uint8_t>(packet, noSetup);
    put<uint8_t>(packet, 0); // data present
    put<int64_t>(packet, seconds.count());
    put<int32_t>(packet, static_cast<int32_t>(micros.count()));
    put<int32_t>(packet, 0); // status
    put<uint32_t>(packet, static_cast<uint32_t>(data.size()));
    put<uint32_t>(packet, static_cast<uint32_t>(data.size()));
    // The fields above come to 40 bytes, and these 24 complete the 64-byte header of the mmapped
    // format, which the payload must follow directly.
    packet.resize(packet.size() + 8 + 4 * 4, 0); // setup, interval, start frame, flags, descriptors
    packet.insert(packet.end(), data.begin(), data.end());

    Bytes header;
    put<uint32_t>(header, static_cast<uint32_t>(seconds.count()));
    put<uint32_t>(header, static_cast<uint32_t>(micros.count()));
    put<uint32_t>(header, static_cast<uint32_t>(packet.size()));
    put<uint32_t>(header, static_cast<uint32_t>(packet.size()));
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fwrite(packet.data(), 1, packet.size(), m_file);
}

} // namespace Sim
