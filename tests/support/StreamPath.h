#pragma once

#include <gtest/gtest.h>

/// How the library receives a GigE Vision stream. It takes the filter driver when it has CAP_NET_RAW, as every test
/// has.
///
///     struct Streaming : testing::TestWithParam<StreamPath> {
///         OnStreamPath path{GetParam()};    // first, before a camera is opened
///         Sim::Rig rig;
///     };
///     INSTANTIATE_TEST_SUITE_P(, Streaming, bothStreamPaths(), testing::PrintToStringParamName());
enum class StreamPath { socket, driver };

void PrintTo(StreamPath path, std::ostream* out);

inline auto bothStreamPaths()
{
    return testing::Values(StreamPath::socket, StreamPath::driver);
}

/// While it exists, the calling thread has the capability exactly if the path is the driver's. A thread keeps what its
/// creator had. A Witness needs the capability to be made: make it first, or under an inner OnStreamPath.
class OnStreamPath {
public:
    explicit OnStreamPath(StreamPath path);
    OnStreamPath(const OnStreamPath&) = delete;
    OnStreamPath& operator=(const OnStreamPath&) = delete;
    ~OnStreamPath();

private:
    const bool m_hadCapability;
};

/// What goes before a shell command to put the program on that path.
const char* commandPrefixFor(StreamPath path);
