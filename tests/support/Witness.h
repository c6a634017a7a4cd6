#pragma once

#include "sim/Socket.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

/// Captures what crosses an adapter and has tshark say what it was.
///
///     Witness witness(rig.link().name());
///     ... traffic ...
///     EXPECT_EQ(witness.fields("gvcp.cmd.command == 0x0082", {"gvcp.cmd.req_id"}), ...);
///     EXPECT_EQ(witness.malformed(), "");
///
/// A query sees every packet that crossed between the constructor and the query. Each runs tshark once, which takes
/// about half a second. tshark is told that the ports of the channels carry GVCP and GVSP: the host's ports that a
/// GVCP write to a channel's port register names, the device's ports that send to them, and the ports that speak to
/// the control port. Without that, a port that the kernel picked could be taken for another protocol's (37008 for
/// TZSP).
/// Failures throw, and so does a capture that outgrew the socket's buffer (a few thousand packets between queries).
/// The constructor needs CAP_NET_RAW.
class Witness {
public:
    using Rows = std::vector<std::vector<std::string>>;

    explicit Witness(const std::string& adapter);
    ~Witness();

    /// For each packet that passes the display filter, the fields' values; repeated fields are joined by commas.
    Rows fields(const std::string& filter, const std::vector<std::string>& names);

    /// One field of each packet that passes the display filter.
    std::vector<std::string> values(const std::string& filter, const std::string& name);

    size_t count(const std::string& filter);

    /// One line for each packet that tshark finds malformed or in error; empty if there is none.
    std::string malformed();

private:
    /// The channels' ports that the packets so far showed.
    struct Ports {
        std::set<uint16_t> messageHost, streamHost; ///< named by GVCP writes
        std::set<uint16_t> gvcp, gvsp;              ///< for tshark to decode
    };

    void savePackets();
    /// Adds the ports that one packet shows to `m_ports`.
    void learnPorts(const uint8_t* packet, size_t size);
    std::string decodeOptions() const;

    Sim::Descriptor m_socket;
    std::string m_path;
    Ports m_ports;
};
