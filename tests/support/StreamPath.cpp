/*
 * Selects the stream path by switching CAP_NET_RAW for the calling thread; the guard puts back on
 * destruction what it found, and child programs lose the capability through a setpriv prefix.
 */
#include "support/StreamPath.h"

#include "sim/Socket.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

/// Returns whether the calling thread had it.
bool setRawCapability(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    Sim::checked(syscall(SYS_capget, &header, sets), "capget");

    // Only the effective bit changes: the permitted set is written back as read, so a later call
    // can raise the capability again.
    uint32_t& effective = sets[CAP_TO_INDEX(CAP_NET_RAW)].effective;
    const uint32_t bit = CAP_TO_MASK(CAP_NET_RAW);
    const bool had = (effective & bit) != 0;
    effective = on ? effective | bit : effective & ~bit;
    Sim::checked(syscall(SYS_capset, &header, sets), "capset");
    return had;
}

} // namespace

void PrintTo(StreamPath path, std::ostream* out)
{
    *out << (path == StreamPath::socket ? "socket" : "driver");
}

OnStreamPath::OnStreamPath(StreamPath path) : m_hadCapability(setRawCapability(path == StreamPath::driver)) {}

OnStreamPath::~OnStreamPath()
{
    setRawCapability(m_hadCapability);
}

const char* commandPrefixFor(StreamPath path)
{
    // At exec, root's programs regain capabilities from the bounding and inheritable sets, so both
    // must drop it.
    return path == StreamPath::socket ? "setpriv --bounding-set=-net_raw --inh-caps=-net_raw " : "";
}
