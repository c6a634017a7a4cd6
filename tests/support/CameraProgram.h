#pragma once

#include "sim/Camera.h"
#include "support/Environment.h"

/// Runs a program that looks for the camera once, and ends with 1 if it finds none. A discovery listens for only 50 ms,
/// which a simulated camera on a busy machine can miss, so a run that ends that way without a word to the camera is
/// repeated. Clears the camera's log first.
CommandResult runCameraProgram(Sim::Camera& camera, const std::string& command);
