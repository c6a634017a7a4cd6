#pragma once

#include "sim/Camera.h"
#include "support/Environment.h"

/// What each example but the GenTL one says when it finds no camera.
inline const std::string ExampleFoundNoCamera =
    "No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or SDKLOG_default.properties "
    "moves it.\nA GigE Vision camera that is not found may be behind a firewall or rp_filter: see "
    "docs/gige-network.md.\n";

/// Runs a program that looks for the camera once, and ends with 1 if it finds none. A discovery listens for only 50 ms,
/// which a simulated camera on a busy machine can miss, so a run that ends that way without a word to the camera is
/// repeated. Clears the camera's log first.
CommandResult runCameraProgram(Sim::Camera& camera, const std::string& command);
