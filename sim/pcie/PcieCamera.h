#pragma once

#include "sim/Bytes.h"
#include "src/platform/Driver.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace Sim {

/// Misbehaviour of the camera's packet channel, each for the next answers.
struct PcieFaults {
    unsigned pendingAcks = 0;            ///< pending acknowledges before each of the next answers
    uint16_t pendingMs = 1000;           ///< what they announce
    unsigned corruptAnswers = 0;         ///< answers whose SCD checksum is wrong
    unsigned wrongIdAnswers = 0;         ///< answers to another request id
    unsigned oversizedAnswers = 0;       ///< read answers that claim more data than their packet holds
    unsigned shortAnswers = 0;           ///< read answers with half the data asked for
    std::optional<uint64_t> refusedRead; ///< reads of this address are answered with status 0x8003
    /// Changes the leader of the next frames (the first 1024 bytes of the driver buffer), after the pixels are written.
    std::function<void(uint8_t* leader)> mangleLeader;
};

struct PcieCameraConfig {
    std::string path = R"(\\?\pci#ven_1e2d&dev_0100#sim-camera-1)";
    std::string vendor = "QXSDK";
    std::string model = "PcieSim";
    std::string version = "1.0.0";
    std::string manufacturerInfo = "simulated";
    std::string serialNumber = "PCIE0001";
    std::string userName = "pcie";
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t responseTimeMs = 200; ///< in the bootstrap register
    std::chrono::milliseconds frameInterval{2};
    bool loose = false; ///< leaves the payload size of its frames' leaders 0
};

/// One packet on the channel, as the camera saw it go by.
struct PciePacket {
    bool fromHost;
    Bytes bytes;
};

/// A PCIe camera and its driver's side of it: a GenCP packet channel, a stream that fills buffers of the driver's own
/// (leader, pixels, trailer) and writes its counters into the client's block, and device events. Any thread may call.
class PcieCamera : public std::enable_shared_from_this<PcieCamera> {
public:
    explicit PcieCamera(PcieCameraConfig config = {});
    ~PcieCamera();

    const std::string& path() const { return m_config.path; }
    const PcieCameraConfig& config() const { return m_config; }

    void setFaults(const PcieFaults& faults);
    /// Silent: takes every packet, answers none.
    void setSilent(bool silent);
    /// Held: a packet sent to the camera waits in the send until the hold ends.
    void holdPackets(bool hold);
    /// Pulled out for good: it opens no more, and every handle that is open fails each request from then on, as a
    /// removed device's handle does; those that wait end. What the client holds of its memory stays the client's.
    void pullOut();

    std::vector<PciePacket> packets() const;
    void clearPackets();
    /// How often the camera was opened.
    unsigned opens() const;
    unsigned openNow() const;
    /// The most handles that were open at once.
    unsigned mostOpenAtOnce() const;
    std::vector<int32_t> triggers() const;
    /// How often the driver was asked to let go of its buffers.
    unsigned blockReleases() const;
    /// The get-buffer requests that wait now.
    unsigned bufferWaiters() const;
    /// Its opens, stream and buffers in a line, for a failure's report.
    std::string state() const;

    /// Tells the event to the listener of the driver, for the handle of the last stream block.
    void emitEvent(uint32_t first, uint32_t second, uint64_t third, uint64_t fourth);

    uint32_t u32(uint64_t address) const; ///< little-endian, as the description's registers are
    void setU32(uint64_t address, uint32_t value);
    void setBytes(uint64_t address, ByteView bytes);

    /// The pixel `index` of the frame with this block id.
    static uint8_t pixel(uint64_t blockId, size_t index);

    /// Width, then Height, PixelFormat and PayloadSize, which follows the three.
    static constexpr uint64_t WidthAddress = 0x51000000;
    static constexpr uint64_t PayloadSizeAddress = WidthAddress + 12;
    static constexpr uint64_t AcquisitionStart = 0x51000100;
    static constexpr uint64_t AcquisitionStop = 0x51000104;
    /// The manifest's first entry: u32 file version, u32 format, u64 address, u64 size, big-endian.
    static constexpr uint64_t ManifestEntry = 0x10008;
    static constexpr uint64_t DescriptionAddress = 0x100000;

    // The driver's side.
    class Open;
    /// Null once it is pulled out. The camera is made shared, for each handle keeps it.
    std::unique_ptr<Korva::Platform::Device> open();
    void setListener(std::function<void(std::span<const uint8_t>)> listener);

private:
    friend class Open;

    void answer(ByteView command);
    void queueAnswer(Bytes packet);
    Bytes readMemory(uint64_t address, size_t count) const;
    void writeMemory(uint64_t address, ByteView bytes);
    /// A little-endian register. Under the mutex, as are the two below.
    uint32_t word(uint64_t address) const;
    void updatePayloadSize();
    void produce(const std::stop_token& stop);
    void closed(const Open& open);
    /// Lets the block's buffers go; those that the client holds wait in the retired ones. Under the mutex.
    void dropBuffers();

    using Buffers = std::vector<std::unique_ptr<uint8_t[]>>;

    const PcieCameraConfig m_config;

    mutable std::mutex m_mutex; ///< guards all below
    std::condition_variable_any m_changed;
    std::map<uint64_t, uint8_t> m_memory;
    PcieFaults m_faults;
    bool m_silent = false;
    bool m_holding = false;
    bool m_pulledOut = false;
    std::vector<PciePacket> m_packets;
    std::deque<Bytes> m_answers;
    unsigned m_opens = 0;
    unsigned m_openNow = 0;
    unsigned m_mostOpen = 0;
    unsigned m_bufferWaiters = 0;
    unsigned m_blockReleases = 0;
    std::vector<int32_t> m_triggers;
    std::function<void(std::span<const uint8_t>)> m_listener;

    // The stream, as the driver keeps it.
    uint8_t* m_block = nullptr; ///< the client's, while it streams
    uint64_t m_handle = 0;
    uint32_t m_bufferSize = 0;
    Buffers m_buffers;
    std::deque<uint8_t*> m_free;
    std::deque<uint8_t*> m_filled;
    std::set<uint8_t*> m_out; ///< handed out and not yet queued again, of this block or a former one
    /// Buffers of a former block that the client still holds; each is freed when it comes back or, once no handle is
    /// open, with the last keeper of the lent memory. A handle keeps those of the time when it was opened.
    std::shared_ptr<Buffers> m_retired = std::make_shared<Buffers>();
    bool m_streaming = false;
    const Open* m_streamer = nullptr; ///< the opener whose stream it is, until it closes
    uint64_t m_nextBlockId = 1;
    std::jthread m_producer;
};

/// The driver, to be installed for the family: it lists and opens the cameras given.
std::shared_ptr<Korva::Platform::Driver> makePcieDriver(std::vector<std::shared_ptr<PcieCamera>> cameras);

} // namespace Sim
