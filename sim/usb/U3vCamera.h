#pragma once

#include "sim/usb/UsbBus.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace Sim {

struct U3vCameraConfig {
    std::string vendor = "QXSDK";
    std::string model = "U3vSim";
    std::string serialNumber = "U3V00001";
    std::string userDefinedName;
    std::string familyName = "Simulated";
    std::string description; ///< the description file; empty: the simulator's own
    Korva::Platform::UsbSpeed speed = Korva::Platform::UsbSpeed::super;
    bool mayOpen = true;
    uint32_t width = 64;
    uint32_t height = 32;
    std::chrono::microseconds frameInterval{2000};
    uint16_t productId = 0x0001;
    /// The port path of the camera's second cable (another U3vCamera, of model "...#Aux"), for a camera of two cables:
    /// it then sends the frames of even block ids there, whole, and those of odd ones over its own.
    std::string secondCable;
    /// The host controller of its bus, as the system tells of it.
    std::string controller = "0000:00:14.0";
    std::string controllerDescription = "xHCI Host Controller";
    std::optional<Korva::Platform::PciNumbers> controllerPci = Korva::Platform::PciNumbers{0x8086, 0xA36D, 0x7270, 16};
    /// Leaves 0 what loose firmware leaves 0: the trailer's valid payload size and height.
    bool loose = false;
};

/// What the stream may be told to do wrong; each applies to the next frame.
struct U3vStreamFaults {
    bool shortFrame = false;      ///< the payload ends early, and the trailer says so
    bool cutTransfer = false;     ///< the first payload transfer loses its last 512 bytes, and the trailer says so
    bool junkFirst = false;       ///< a transfer that is no leader comes before the leader
    bool chunks = false;          ///< the frames carry a chunk after the image (payload type 0x4001), from now on
    bool noTrailer = false;       ///< the frame ends without its trailer
    bool padLastTransfer = false; ///< the last payload transfer is padded to a whole packet, from now on
    // What the leader and trailer say of the image, in place of the truth, from now on.
    std::optional<uint32_t> leaderWidth;
    std::optional<uint32_t> leaderHeight;
    std::optional<uint32_t> leaderPixelFormat;
    std::optional<uint32_t> trailerHeight;       ///< 0: left empty
    std::optional<uint64_t> trailerValidPayload; ///< 0: left empty
    bool trailerWithoutHeight = false;           ///< the trailer ends before its height, and its size says so
    /// Each frame sends only its first lines, and its trailer tells of them as a line-scan camera's last frame does.
    std::optional<uint32_t> lines;
};

/// What the control channel may be told to do wrong.
struct U3vControlFaults {
    uint16_t pendingMs = 0;     ///< answer each request with a pending acknowledge first
    bool wrongIdOnce = false;   ///< the next answer carries another request's id
    bool shortReadOnce = false; ///< the next READMEM answer holds one byte less than asked
    bool silentOnce = false;    ///< the next request gets no answer
    uint16_t statusOnce = 0;    ///< the next answer carries this status
};

/// A USB3 Vision camera on a simulated bus. It speaks the protocol from its own code: descriptors, the control
/// channel with its bootstrap registers, manifest and description file, and a register space for its features.
class U3vCamera : public UsbFunction {
public:
    // The endpoints of its three interfaces.
    static constexpr uint8_t ControlOut = 0x01;
    static constexpr uint8_t ControlIn = 0x81;
    static constexpr uint8_t EventIn = 0x82;
    static constexpr uint8_t StreamIn = 0x83;

    // Where its maps lie.
    static constexpr uint64_t Sbrm = 0x10000;
    static constexpr uint64_t Sirm = 0x20000;
    static constexpr uint64_t Eirm = 0x28000;
    static constexpr uint64_t Manifest = 0x30000;
    static constexpr uint64_t DescriptionFile = 0x100000;

    U3vCamera(UsbBus& bus, std::string portPath, U3vCameraConfig config = {});

    Korva::Platform::UsbDeviceRecord describe() const override;
    Bytes stringDescriptor(uint8_t index) const override;
    void received(uint8_t endpoint, ByteView data) override;

    void setFaults(U3vControlFaults faults);
    /// Sends an event on the event interface, if the host has switched it on. False when it has not.
    bool sendEvent(uint16_t eventId, ByteView data = {});
    void setStreamFaults(U3vStreamFaults faults);
    /// The pixel bytes of a frame: (block id + offset) & 0xFF.
    static uint8_t pixel(uint64_t blockId, size_t offset) { return static_cast<uint8_t>(blockId + offset); }
    uint64_t framesSent() const { return m_framesSent; }
    /// The block id of the last frame that carried a stream fault; 0 before any.
    uint64_t lastFaultyBlock() const { return m_lastFaultyBlock; }
    uint32_t readRegister(uint64_t address) const;
    void writeRegister(uint64_t address, uint32_t value);
    /// Every request that arrived, as it arrived.
    std::vector<Bytes> requests() const;
    void clearRequests();

    ~U3vCamera() override;

private:
    void written(uint64_t address);
    void updatePayloadSize();
    void stream(std::stop_token stop);
    bool awaitFrameStart(std::stop_token stop, std::chrono::steady_clock::time_point due);
    void sendFrame(uint64_t blockId, const U3vStreamFaults& faults, const std::string& cable);
    void answer(uint16_t status, uint16_t command, uint16_t id, ByteView data);
    Bytes read(uint64_t address, size_t length) const;
    void write(uint64_t address, ByteView data);
    void writeText(uint64_t address, const std::string& text, size_t width);
    void write64(uint64_t address, uint64_t value);

    UsbBus& m_bus;
    const std::string m_portPath;
    const U3vCameraConfig m_config;
    mutable std::mutex m_mutex;
    /// Wakes the stream for a trigger or a change of the trigger mode; a stop wakes it through its token.
    std::condition_variable_any m_wake;
    std::map<uint64_t, uint8_t> m_memory; ///< sparse: an unwritten byte reads 0
    bool m_triggerMode = false;           ///< under m_mutex: each frame waits for a trigger
    uint64_t m_triggers = 0;              ///< under m_mutex: software triggers not yet taken by a frame
    std::vector<Bytes> m_requests;
    U3vControlFaults m_faults;
    U3vStreamFaults m_streamFaults;
    std::atomic<uint64_t> m_framesSent = 0;
    std::atomic<uint64_t> m_lastFaultyBlock = 0;
    std::atomic<uint16_t> m_eventId = 0;
    std::mutex m_streamMutex; ///< guards the thread
    std::jthread m_streaming;
};

} // namespace Sim
