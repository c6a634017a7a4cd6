#pragma once

#include "sim/firmware/ControlChannel.h"
#include "sim/firmware/Upgrader.h"

namespace Sim {

/// The whole camera but its thread and its lock.
class Firmware {
public:
    explicit Firmware(CameraConfig config);

    void restart(std::chrono::milliseconds downFor);

    /// Does what is due, and says when to come again.
    Time run();

    Board board;
    MessageChannel messages;
    StreamChannel stream;
    Sensor sensor;
    ControlChannel control;
    Upgrader upgrader;

private:
    void defineUserData();
    void defineTimestamp();

    Bytes m_committedUserData;
};

} // namespace Sim
