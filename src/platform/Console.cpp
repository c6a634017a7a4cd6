#include "platform/Console.h"

#include "platform/PipeSignalShield.h"

#include <unistd.h>

#include <cstdio>

namespace Korva::Platform {

void writeToConsole(std::string_view text, Color color)
{
    const PipeSignalShield shield;
    if (color != Color::none && isatty(STDOUT_FILENO))
        std::printf("\033[%dm%.*s\033[0m", static_cast<int>(color), static_cast<int>(text.size()), text.data());
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void writeToStandardError(std::string_view text)
{
    const PipeSignalShield shield;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace Korva::Platform
