#include "qxsdk/infra/SystemCall.h"

#include "foundation/utils/Text.h"
#include "platform/Process.h"
#include "qxsdk/infra/PrintLog.h"

#include <utility>

namespace Korva::Infra {

namespace {

constexpr size_t longestCommand = 259;

std::vector<std::string> splitWords(std::string_view command)
{
    std::vector<std::string> words;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        if (!quoted && (command[i] == ' ' || command[i] == '\t')) {
            inWord = false;
            continue;
        }
        if (!std::exchange(inWord, true))
            words.emplace_back();
        if (command[i] == '"')
            quoted = !quoted;
        else if (command.substr(i).starts_with("\\\""))
            words.back() += command[++i];
        else
            words.back() += command[i];
    }
    return words;
}

} // namespace

int systemCall(const char* command)
{
    const std::string text(textOf(command));
    if (text.size() > longestCommand) {
        logError("systemCall's input parameter is too long, command : %s, line: %d \n", text.c_str(), __LINE__);
        return -1;
    }
    if (!Platform::runProgram(splitWords(text))) {
        logWarn("systemCall CreateProcessA cmd : %s failed, line :  %d\n", text.c_str(), __LINE__);
        return -1;
    }
    return 0;
}

uint64_t getCurrectProcessID()
{
    return static_cast<uint64_t>(Platform::processId());
}

} // namespace Korva::Infra
