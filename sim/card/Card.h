#pragma once

#include "sim/Link.h"
#include "src/platform/Driver.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Sim {

/// Misbehaviour of the card's control channel, each for the next answers.
struct BoardFaults {
    unsigned pendingAcks = 0;      ///< pending acknowledges sent before each answer
    unsigned corruptAnswers = 0;   ///< answers whose checksum is wrong
    unsigned oversizedAnswers = 0; ///< read answers that claim far more data than was asked for
    unsigned shortAnswers = 0;     ///< read answers with half the data asked for
    unsigned silentAnswers = 0;    ///< commands that get no answer at all
};

struct CardConfig {
    std::string path =
        R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a})";
    std::string serialNumber = "CARD0001";
    std::string userDefinedName = "card";
    uint32_t maxPacketSize = 9000;
    /// The longest time that a discovery on a port collects answers, whatever the client asks for.
    std::chrono::milliseconds longestCollection{300};
};

/// The ports of the card's side of every link, the same on each, as the library expects them. They lie among those
/// that the kernel gives by default to a socket that asks for any port, which the library's sockets do.
constexpr uint16_t CardControlPort = 0xABCD, CardStreamPort = 0xBCDE;

/// Keeps the card's ports from any socket that asks for any port in the caller's namespace, from now on. The card does
/// it before it binds them; a process that may make a card calls it before its first socket besides, so that no
/// socket made before the first card holds one.
void reserveCardPorts();

/// A PCIe GigE capture card: each of its ports is the host's end of a link, and carries the cameras' GVCP and GVSP as
/// real datagrams, so that the simulated cameras and the witnesses see a host. Only the card is simulated: its control
/// channel, its driver's requests, and the reassembly of the cameras' blocks into its own buffers. Any thread may call
/// it.
class Card : public std::enable_shared_from_this<Card> {
public:
    struct Port;
    class OpenDevice;

    Card(CardConfig config, const std::vector<Link*>& links);
    ~Card();

    const std::string& path() const { return m_config.path; }

    BoardFaults& faults() { return m_faults; }

    /// Begins or ends a reset of the board. While it lasts the card is off the bus: its driver lists and opens nothing,
    /// and its ports hand no datagram on. Every handle that was open when it began fails each request from then on, as
    /// a removed device's handle does, and touches the memory that was shared with it no more. The ports come back as
    /// at power-up, without the addresses and names that the library gave them, so that their cameras must be found
    /// again.
    void setInReset(bool resetting);
    bool isInReset() const;

    /// Commands that reached the card's control channel, and the read sizes that they asked for.
    std::vector<uint16_t> boardReadSizes();

    /// The request ids of the GVCP commands that the card sent for packet-size tests.
    std::vector<uint16_t> testRequestIds();
    /// The packet sizes (of the register, less the IP and UDP headers) that those commands asked for, in order.
    std::vector<uint32_t> testPacketSizes();

    /// The address that the library gave the port, dotted; "0.0.0.0" until it gives one.
    std::string portAddress(uint16_t port = 0) const;

    /// The longest that a receive of a camera's answer was asked to wait, since the last call.
    std::chrono::milliseconds longestCameraWait();

    /// The device keeps the card alive: the library may close it at its very exit.
    std::unique_ptr<Korva::Platform::Device> open();

private:
    friend class OpenDevice;

    Bytes answerBoard(ByteView command, uint16_t port, std::vector<Bytes>& answers);
    Bytes readBoardMemory(uint64_t address, uint16_t count, uint16_t port);
    void writeBoardMemory(uint64_t address, ByteView data, uint16_t port);

    void receive(Port& port, const Socket& socket, void (OpenDevice::*handle)(const Datagram&),
                 const std::stop_token& stop);
    /// False while the board is in reset.
    bool enter(OpenDevice* device);
    void leave(OpenDevice* device);

    const CardConfig m_config;
    BoardFaults m_faults;
    std::vector<std::unique_ptr<Port>> m_ports;
    Bytes m_description;

    mutable std::mutex m_mutex; ///< guards the open devices, the faults, the reset and the board's memory
    std::set<OpenDevice*> m_devices;
    bool m_inReset = false;
    std::vector<uint16_t> m_boardReadSizes;
    std::vector<uint16_t> m_testRequestIds;
    std::vector<uint32_t> m_testPacketSizes;
    std::chrono::milliseconds m_longestCameraWait{0};
};

/// The card's driver, to be installed for the family: it lists and opens the cards given.
std::shared_ptr<Korva::Platform::Driver> makeCardDriver(std::vector<std::shared_ptr<Card>> cards);

} // namespace Sim
