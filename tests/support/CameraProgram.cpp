/*
 * Repeats a command until its run counts, keeping only the last run's result and camera log.
 */
#include "support/CameraProgram.h"

CommandResult runCameraProgram(Sim::Camera& camera, const std::string& command)
{
    CommandResult result;
    eventually([&] {
        camera.clearLog();
        result = runCommand(command);
        return result.status != 1 || camera.commands().size() != camera.commands(Sim::Code::Discovery).size();
    });
    return result;
}
