#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The absolute path of a file of the source tree.
std::string sourcePath(const std::string& relative);

/// The absolute path of a file of the build tree.
std::string buildPath(const std::string& relative);

/// The program built from tests/programs/<name>.
std::string testProgram(const std::string& name);

/// The folder of real cameras' description files, named by QXSDK_CAMERA_XML. A test skips itself without it, saying
/// this.
std::optional<std::string> cameraXmlFolder();
inline constexpr const char* WithoutCameraXml =
    "real cameras' description files are not shipped: set QXSDK_CAMERA_XML to a folder of them";

struct CommandResult {
    int status; ///< The exit status, or 128 plus the number of the signal that ended the command.
    std::string output;
};

/// Runs a shell command to its end and collects its standard output.
CommandResult runCommand(const std::string& command);

/// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

/// How often `part` stands in `text`, overlapping ones too.
size_t countOf(std::string_view text, std::string_view part);

void writeFile(const std::string& path, std::string_view content);

/// Whether a thread of this process bears the name.
bool hasThreadNamed(const std::string& name);

/// Waits for `condition` to hold. The limit only ends a failing test, so it is generous.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));
