#pragma once

#include "sim/Bytes.h"
#include "src/platform/Driver.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Sim {

/// The camera on one port of the card, as its GenCP bootstrap registers show it. Its geometry is where its registers
/// start: each frame takes what they hold when it is triggered.
struct ClCardCameraConfig {
    std::string vendor = "QXSDK";
    std::string model = "CLCard";
    std::string version = "2.0.1";
    std::string manufacturerInfo = "simulated";
    std::string serialNumber = "CLB0001";
    std::string userName = "port";
    uint32_t width = 64;
    uint32_t height = 8;
    uint32_t pixelFormat = 0x01080001; ///< Mono8
    uint64_t eventSwitch = 1;          ///< what register 0x3A000000 holds
};

/// Misbehaviour of the serial channel, each for the next answers or reads.
struct ClCardFaults {
    unsigned pendingAcks = 0; ///< pending acknowledges before each answer
    uint16_t pendingMs = 0;
    unsigned corruptAnswers = 0;  ///< answers whose SCD checksum is wrong
    unsigned wrongRequestIds = 0; ///< answers with another request id
    unsigned shortAnswers = 0;    ///< read answers cut to their header and half the data
    unsigned failedManifestReads = 0;
    uint64_t manifestSize = 0; ///< not 0: the description size that the manifest announces
    unsigned answerCopies = 1; ///< each read answer comes this often, as a camera that repeats itself
    /// Changes the frame header of the next frames (the first 1024 bytes of the driver buffer).
    std::function<void(uint8_t* header)> mangleFrame;
};

struct ClCardConfig {
    std::string path =
        R"(\\?\pci#ven_10ee&dev_7025&subsys_00011d0f#4&2b3c4d5e&0&0010#{d1c92580-3bc6-435e-b932-608063b9282a})";
    uint32_t boardMode = 3; ///< four ports
    std::vector<ClCardCameraConfig> cameras = {{}, {}, {}, {}};
    uint32_t tm = 0;          ///< what the board starts with
    uint32_t answersAtTm = 0; ///< the cameras answer only while the board has this value
    bool loose = false;       ///< leaves the height of its frame headers 0
};

/// One command as a camera understood it.
struct ClCardCommand {
    uint32_t port;
    bool write;
    uint64_t address;
    uint32_t length;
    Bytes packet; ///< as it came, prefix and all
};

/// A CameraLink capture card: GenCP cameras behind its ports' serial channels, image buffers with the driver's frame
/// header, soft triggers, and the event ring. Only the driver's side is simulated. Any thread may call it.
class ClCard : public std::enable_shared_from_this<ClCard> {
public:
    class OpenPort;

    explicit ClCard(ClCardConfig config = {});
    ~ClCard();

    const std::string& path() const { return m_config.path; }
    ClCardFaults& faults() { return m_faults; }
    std::mutex& mutex() { return m_mutex; }

    std::vector<ClCardCommand> commands() const;
    /// Forgets the recorded commands and software triggers.
    void clearCommands();
    /// How often each port has been opened, and how many are open now.
    unsigned opens(uint32_t port) const;
    unsigned openNow() const;
    uint32_t tm() const;
    /// How often a buffer of a ring that the driver had released was queued again.
    unsigned staleQueues() const;
    /// The values of the software triggers, in order.
    std::vector<int32_t> triggers() const;
    /// The image of the frames: byte i is (i * 7 + frame) & 0xFF.
    static uint8_t pixel(size_t index, uint32_t frame) { return static_cast<uint8_t>(index * 7 + frame); }

    /// Begins or ends a reset of the board. While it lasts the card is off the bus: its driver lists and opens nothing.
    /// Every port that was open when it began fails each request from then on, as a removed device's handle does, and
    /// touches the memory that was shared with it no more. The board comes back as at power-up; its cameras keep what
    /// was written to them.
    void setInReset(bool resetting);
    bool isInReset() const;

    /// An event of the camera on the port, which the driver puts into the event ring in order.
    void postEvent(uint32_t port, uint16_t eventId, uint64_t timeStamp, ByteView data);

    /// A port of the card, which keeps it; null while it is in reset. The card is made shared.
    std::unique_ptr<Korva::Platform::Device> open();

private:
    friend class OpenPort;

    /// What a port's camera is set to now, and so what its next frame is.
    struct Geometry {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pixelFormat = 0;
    };

    std::vector<Bytes> answer(uint32_t port, ByteView command);
    // Under the mutex.
    Bytes readMemory(uint32_t port, uint64_t address, uint32_t count);
    void writeMemory(uint32_t port, uint64_t address, ByteView data);
    Geometry geometryOf(uint32_t port);

    const ClCardConfig m_config;
    ClCardFaults m_faults;
    Bytes m_description;

    std::atomic<unsigned> m_staleQueues = 0;

    mutable std::mutex m_mutex; ///< guards all below
    std::vector<std::map<uint64_t, uint8_t>> m_memory;
    std::vector<ClCardCommand> m_commands;
    std::vector<unsigned> m_opens;
    std::set<OpenPort*> m_open;
    std::vector<int32_t> m_triggers;
    uint32_t m_tm;
    bool m_inReset = false;
};

/// The card's driver, to be installed for the family: it lists and opens the cards given.
std::shared_ptr<Korva::Platform::Driver> makeClCardDriver(std::vector<std::shared_ptr<ClCard>> cards,
                                                          std::optional<std::string> version = "1.0.0.1");

} // namespace Sim
