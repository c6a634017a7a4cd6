/*
 * Gives tests their paths, shell commands, files, thread names and waiting. Failure shows in two
 * ways: runCommand and writeFile throw, while readFile answers an empty string. So a thread that
 * ends during hasThreadNamed's walk simply does not match.
 */
#include "support/Environment.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

std::string sourcePath(const std::string& relative)
{
    return QX_SOURCE_DIR "/" + relative;
}

std::string buildPath(const std::string& relative)
{
    return QX_BINARY_DIR "/" + relative;
}

std::string testProgram(const std::string& name)
{
    return buildPath("tests/programs/" + name);
}

std::optional<std::string> cameraXmlFolder()
{
    const char* folder = std::getenv("QXSDK_CAMERA_XML");
    // A variable set to nothing counts as unset.
    return folder != nullptr && *folder != '\0' ? std::optional<std::string>(folder) : std::nullopt;
}

CommandResult runCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "re");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start " + command);

    std::string output;
    char piece[4096];
    while (const size_t size = std::fread(piece, 1, sizeof piece, pipe))
        output.append(piece, size);
    const int status = pclose(pipe);
    // An exit with 3 gives 3, and a shell ended by signal 9 gives 137.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

std::string readFile(const std::string& path)
{
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

size_t countOf(std::string_view text, std::string_view part)
{
    size_t count = 0;
    // Steps on by one character, not by the length of the part, so "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool hasThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The kernel ends comm with a newline and keeps only 15 characters of a name, so a longer
        // one never matches.
        if (readFile(task.path() / "comm") == name + "\n")
            return true;
    }
    return false;
}

void writeFile(const std::string& path, std::string_view content)
{
    // The flush makes a failed write show in the stream's state before it is tested.
    if (!(std::ofstream(path, std::ios::binary) << content << std::flush))
        throw std::runtime_error("cannot write " + path);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
