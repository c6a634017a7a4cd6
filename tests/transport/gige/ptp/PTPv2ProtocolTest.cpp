/*
 * Runs the host's PTP clock against a scripted peer and against ptp4l on simulated links. In most
 * tests ptpStartup opens the sockets, a worse announce makes the host speak, and a better one
 * silences it. Peer picks the host's messages out of the multicast group, and ptpSockets reads the
 * kernel's table to show what is open or unread. The last test records the traffic and compares
 * the order of the first messages.
 */
#include "transport/gige/ptp/PTPv2Protocol.h"

#include "../DeviceFixture.h"
#include "log/Log.h"
#include "support/Witness.h"

#include <netinet/in.h>

#include <csignal>
#include <sstream>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t FollowUp = 8;
constexpr uint8_t DelayResp = 9;
// Priorities on either side of the host's own 200; the lower one wins.
constexpr uint8_t Worse = 255;
constexpr uint8_t Better = 128;

CTLInfo recordOf(const std::string& address)
{
    // The MAC address gives the clock the identity 001122FFFE334455, which a test below uses as a
    // request's source.
    return {{"MAC", "00:11:22:33:44:55"}, {"IP Address", address}};
}

/// Another clock on a link. It hears the general messages that the host sends.
class Peer {
public:
    Peer(Sim::Link& link, const std::string& address)
        : m_host(Sim::ipv4(link.hostAddress())), m_sender(link.openSocket(address))
    {
        // Bound to the group's address, so that datagrams sent to the host's unicast address stay
        // out.
        link.runInside([&] { m_receiver.emplace(Sim::Endpoint{m_group, Ptp::GeneralPort}); });
        const ip_mreq membership{{htonl(m_group)}, {htonl(Sim::ipv4(address))}};
        Sim::checked(setsockopt(m_receiver->fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership),
                     "join");
        // Keeps the peer from hearing its own announces and requests.
        m_sender.setOption(IPPROTO_IP, IP_MULTICAST_LOOP, 0);
    }

    void announce(uint8_t priority)
    {
        m_sender.send({m_group, Ptp::GeneralPort}, Ptp::buildAnnounce({7}, 1, {.priority1 = priority}));
    }

    void requestDelay(uint16_t sequenceId, Ptp::PortIdentity source = {7})
    {
        // A delay request has the layout of a Sync, so changing the type in the first byte is
        // enough.
        Ptp::Message request = Ptp::buildSync(source, sequenceId);
        request[0] = 1;
        m_sender.send({m_group, Ptp::EventPort}, request);
    }

    struct Heard {
        uint16_t sequenceId;
        Ptp::Timestamp time;
    };

    /// The next message of a type, if one comes within about `limit`.
    std::optional<Heard> next(uint8_t type, std::chrono::milliseconds limit = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // A receive may take the whole limit, and the deadline is looked at only after a message
        // that does not fit. A call can thus last up to about twice the limit, but a stream of
        // other messages cannot hold it for ever.
        while (const auto datagram = m_receiver->receive(limit)) {
            ByteReader in{Bytes(datagram->bytes)};
            // Takes the 30 bytes in front of the sequence id, of which the first is the type.
            if (datagram->from.address == m_host && in.bytes(30)[0] == type) {
                const uint16_t sequenceId = in.be16();
                // Skips the control byte, the interval and the upper 16 bits of the 48-bit
                // seconds.
                in.skip(4);
                const std::chrono::seconds seconds(in.be32());
                return Heard{sequenceId, Ptp::Timestamp(seconds + std::chrono::nanoseconds(in.be32()))};
            }
            if (std::chrono::steady_clock::now() > deadline)
                break;
        }
        return std::nullopt;
    }

    // next() must not be called after this, since it reads from the receiver that is gone.
    void stopListening() { m_receiver.reset(); }

private:
    const uint32_t m_group = Sim::ipv4(Ptp::Group);
    const uint32_t m_host;
    Sim::Socket m_sender;
    std::optional<Sim::Socket> m_receiver;
};

/// The host's sockets on the two PTP ports: for each, the bytes that wait in it.
std::vector<unsigned long> ptpSockets()
{
    std::vector<unsigned long> waiting;
    // Shows the sockets of the calling thread's network namespace.
    std::istringstream table(readFile("/proc/thread-self/net/udp"));
    for (std::string line; std::getline(table, line);) {
        unsigned port = 0;
        unsigned long bytes = 0;
        // Reads the local port and the receive queue in hex and skips the rest. The heading line
        // yields fewer than two values and drops out.
        if (std::sscanf(line.c_str(), "%*d: %*x:%x %*x:%*x %*x %*x:%lx", &port, &bytes) == 2 &&
            (port == Ptp::EventPort || port == Ptp::GeneralPort))
            waiting.push_back(bytes);
    }
    return waiting;
}

/// The number of lines that `action` logs at the default level.
size_t linesLoggedBy(const std::function<void()>& action)
{
    writeFile("ptp.properties", "level=700\nfile=ptp.log\n");
    require(DUzEre::LoadConfig("ptp.properties"), "logging");
    action();
    DUzEre::LoadDefault();
    return std::ranges::count(readFile("ptp.log"), '\n');
}

struct PtpMaster : testing::Test {
    Sim::Rig rig;
    Sim::Link& link = rig.addLink();
    Peer peer{link, "192.168.10.2"};
    // Declared last and so destroyed first, while the link it uses still exists.
    CPTPv2Protocol clock;
};

TEST_F(PtpMaster, SpeaksOnlyAfterAWorseAnnounceAndNeverAnswersAnOlderRequest)
{
    ASSERT_TRUE(clock.ptpStartup(recordOf(link.hostAddress())));
    peer.requestDelay(1);
    EXPECT_FALSE(peer.next(FollowUp, 300ms));
    // Four sockets with 0 bytes waiting: the request has been read and thrown away, so it cannot
    // be answered later, once the host speaks.
    ASSERT_TRUE(eventually([] { return ptpSockets() == std::vector<unsigned long>(4); }));

    // The allowance is for the two clocks not being read at one instant.
    const auto earliest = std::chrono::system_clock::now() - 500ms;
    peer.announce(Worse);
    const auto followUp = peer.next(FollowUp).value();
    EXPECT_EQ(followUp.sequenceId, 1);

    // This source is the host's own identity and port, so the request is ignored. The next one
    // differs only in its port, and its answer being the first shows that 1 and 2 got none.
    peer.requestDelay(2, {0x001122FFFE334455, 1});
    peer.requestDelay(3, {0x001122FFFE334455, 2});
    const auto response = peer.next(DelayResp).value();
    EXPECT_EQ(response.sequenceId, 3);
    EXPECT_LT(earliest, followUp.time);
    EXPECT_LE(followUp.time, response.time);
    EXPECT_LT(response.time, std::chrono::system_clock::now() + 500ms);
}

TEST_F(PtpMaster, ABetterClockSilencesItOnThatAdapterAlone)
{
    Sim::Link& otherLink = rig.addLink();
    Peer otherPeer(otherLink, "192.168.11.2");
    CPTPv2Protocol otherClock;
    ASSERT_TRUE(clock.ptpStartup(recordOf(link.hostAddress())));
    ASSERT_TRUE(otherClock.ptpStartup(recordOf(otherLink.hostAddress())));
    peer.announce(Worse);
    otherPeer.announce(Worse);
    ASSERT_TRUE(peer.next(FollowUp));
    ASSERT_TRUE(otherPeer.next(FollowUp));

    peer.announce(Better);
    // Messages sent before the better announce may still be queued, so the silence is tried for
    // repeatedly. 2100 ms is longer than two of the host's one-second Sync intervals.
    EXPECT_TRUE(eventually([&] { return !peer.next(FollowUp, 2100ms); }));
    peer.requestDelay(1);
    otherPeer.requestDelay(2);
    // Waiting for the other clock's answer first gives this one time to reply wrongly before
    // silence is checked.
    EXPECT_EQ(otherPeer.next(DelayResp).value().sequenceId, 2);
    EXPECT_FALSE(peer.next(DelayResp, 100ms));

    // The silence above has outlasted the two seconds for which a better clock holds the host off.
    peer.announce(Worse);
    EXPECT_TRUE(peer.next(FollowUp));
}

TEST_F(PtpMaster, CountsItsUsersAcrossMovesToOtherAddresses)
{
    Sim::Link& otherLink = rig.addLink();
    // A shutdown without a user must not bring the count below zero, or the startups after it
    // would be miscounted.
    clock.ptpShutdown();
    ASSERT_TRUE(clock.ptpStartup(recordOf(otherLink.hostAddress())));
    ASSERT_TRUE(clock.ptpStartup(recordOf(link.hostAddress())));
    // Two startups leave two users, so the clock goes on after this one, at the address given
    // last.
    clock.ptpShutdown();
    peer.announce(Worse);
    EXPECT_TRUE(peer.next(FollowUp));

    // No adapter has this address. The failed startup must not count as a user, or the last
    // shutdown below would leave one over and the four sockets open.
    EXPECT_FALSE(clock.ptpStartup(recordOf("10.1.1.1")));
    clock.ptpShutdown();
    ASSERT_TRUE(clock.ptpStartup(recordOf(link.hostAddress())));
    EXPECT_EQ(ptpSockets().size(), 4u);
    clock.ptpShutdown();
    EXPECT_EQ(ptpSockets().size(), 0u);
}

TEST_F(PtpMaster, ATakenPortCostsOneLogLineAndLeavesNothingOpen)
{
    std::optional<Sim::Socket> squatter(Sim::Endpoint{0, Ptp::GeneralPort});
    // Linux shares a UDP port only if both sockets allow reuse, so clearing the option makes the
    // port truly taken.
    squatter->setOption(SOL_SOCKET, SO_REUSEADDR, 0);
    EXPECT_EQ(linesLoggedBy([&] { EXPECT_FALSE(clock.ptpStartup(recordOf(link.hostAddress()))); }), 1u);
    EXPECT_EQ(lastError(), "0x6 open general socket error(-1), InterfaceIP(192.168.10.1)");

    // The squatter would itself appear in the table, so it goes first; what is left would be the
    // clock's.
    squatter.reset();
    EXPECT_EQ(ptpSockets().size(), 0u);
    EXPECT_TRUE(clock.ptpStartup(recordOf(link.hostAddress())));
}

/// Starts ptp4l on the far end of the link, with its log in `name`.log, and ends it afterwards.
class Ptp4l {
public:
    Ptp4l(Sim::Link& link, const std::string& name, const std::string& settings) : m_log(name + ".log")
    {
        writeFile(name + ".conf",
                  "[global]\nfree_running 1\ntime_stamping software\nuds_address " + name + ".socket\n" + settings);
        link.runInside([&] {
            // The shell prints the process id of timeout, which passes SIGTERM on to ptp4l and
            // ends it after 60 seconds in any case. Sending the output to the log keeps it out of
            // the text that stoi reads.
            m_pid = std::stoi(runCommand("PATH=$PATH:/usr/sbin timeout 60 ptp4l -f " + name +
                                         ".conf -i eth0 -m -q -l 7 >" + m_log + " 2>&1 & echo $!")
                                  .output);
        });
    }
    ~Ptp4l() { kill(m_pid, SIGTERM); }

    bool says(const std::string& text) const
    {
        return eventually([&] { return log().find(text) != std::string::npos; });
    }
    std::string log() const { return readFile(m_log); }

private:
    const std::string m_log;
    pid_t m_pid = 0;
};

TEST_F(PtpMaster, Ptp4lWithABetterClockSilencesIt)
{
    ASSERT_TRUE(clock.ptpStartup(recordOf(link.hostAddress())));
    peer.announce(Worse);
    ASSERT_TRUE(peer.next(FollowUp));

    // Priority 100 beats the host's 200, and interval 0 means an announce every second, well
    // within the two seconds that one holds the host off.
    const Ptp4l better(link, "better", "priority1 100\nlogAnnounceInterval 0\n");
    EXPECT_TRUE(better.says("assuming the grand master role")) << better.log();
    EXPECT_TRUE(eventually([&] { return !peer.next(FollowUp, 2100ms); }));
    EXPECT_FALSE(peer.next(FollowUp, 3s)) << "it stays silent while the better clock announces itself";
}

TEST_F(PtpMaster, Ptp4lFollowsTheAdapterAndMeasuresAPathDelay)
{
    // Has to listen before PTP is enabled, since the first messages are compared below.
    Witness witness(link.name());
    const TLInterfacePtr adapter = adapterOn(link);
    ASSERT_TRUE(adapter->enablePTP(true));

    peer.stopListening();
    {
        const Ptp4l follower(link, "ptp4l",
                             "slaveOnly 1\npriority1 255\ntx_timestamp_timeout 1000\nlogMinDelayReqInterval -3\n");
        // The follower must be listening before the host is set off, or it could miss the first
        // announce.
        EXPECT_TRUE(follower.says("to LISTENING"));
        peer.announce(Worse);

        std::string mac = macOf(link);
        std::erase(mac, ':');
        // ptp4l writes the identity as 001122.fffe.334455, so the MAC address is split after its
        // sixth digit.
        EXPECT_TRUE(follower.says("selected best master clock " + mac.substr(0, 6) + ".fffe." + mac.substr(6)) &&
                    follower.says("delay   filtered"))
            << follower.log();
    }

    EXPECT_TRUE(adapter->enablePTP(false));
    EXPECT_EQ(ptpSockets().size(), 0u);
    const auto sent = witness.fields("ptp && ip.src == " + link.hostAddress() + " && !_ws.malformed",
                                     {"ptp.v2.messagetype", "udp.srcport", "udp.dstport", "ip.ttl"});
    // A Sync with its FollowUp goes out every second and an Announce every other second. Types
    // 0x0b and 0x08 use the general port 320, and 0x00 the event port 319.
    const Witness::Rows firstTwoSeconds{{"0x0b", "320", "320", "128"}, {"0x00", "319", "319", "128"},
                                        {"0x08", "320", "320", "128"}, {"0x00", "319", "319", "128"},
                                        {"0x08", "320", "320", "128"}, {"0x0b", "320", "320", "128"}};
    // Makes sure that the six rows taken below exist.
    ASSERT_GT(sent.size(), firstTwoSeconds.size());
    EXPECT_EQ(Witness::Rows(sent.begin(), sent.begin() + 6), firstTwoSeconds);
}

} // namespace
} // namespace Korva::KRGenTL
