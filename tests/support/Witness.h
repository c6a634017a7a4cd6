#pragma once

#include "sim/Socket.h"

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
/// about half a second. tshark recognises stream packets once it has seen the stream channel's port being written.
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
    void savePackets();

    Sim::Descriptor m_socket;
    std::string m_path;
};
