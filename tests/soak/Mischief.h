#pragma once

#include "sim/Camera.h"
#include "sim/Link.h"
#include "soak/Dice.h"

namespace Soak {

// Each runs until it is stopped, leaves its victim in working order, and answers how often it has struck.

/// Pulls the cable or takes the adapter down: for a moment, or for long enough that the cameras count as lost.
unsigned flapLink(const std::stop_token& stop, Dice dice, Sim::Link& link);

/// Restarts the camera or silences it.
unsigned disruptCamera(const std::stop_token& stop, Dice dice, Sim::Camera& camera);

/// Loses, doubles and reorders stream packets, and loses, doubles and delays answers to commands, at changing rates.
unsigned spoilPackets(const std::stop_token& stop, Dice dice, Sim::Camera& camera);

} // namespace Soak
