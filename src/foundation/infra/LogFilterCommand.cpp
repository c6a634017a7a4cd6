#include "foundation/infra/PrintSettings.h"
#include "foundation/utils/Text.h"
#include "platform/Console.h"
#include "qxsdk/utils/TextFunctions.h"

#include <climits>
#include <cstdlib>

namespace Korva::Infra {

namespace {

constexpr std::string_view usage =
    "logfilter command usage:\n"
    "logfilter -loglevel [levelnum](0-no printlevel, 1-fatal, 2-error, 3-warn, 4-info, 5-trace, 6-debug): set log "
    "level\n"
    "logfilter -logmodule [modulename] [on/off] #turn module's log on/off\n"
    "logfilter -logmoduleLevel [modulename] [levelnum] #set module's loglevel\n"
    "logfilter -logtime [on/off] #turn log's time on/off\n"
    "logfilter -logthread [on/off] #turn log's thread on/off\n"
    "logfilter -logversion [on/off] #turn module svn version on/off\n"
    "logfilter -logpath [logpath/] #logger module's log to logpath or cancel logger(by set path to )\n"
    "logfiter -logsize [logsize] #log file max size limited to logsize Kbytes\n";

bool isOn(const char* value)
{
    return Utils::stricmp(value, "on") == 0;
}

int numberOf(const char* value, int least = INT_MIN)
{
    return static_cast<int>(std::clamp<long>(std::strtol(value, nullptr, 10), least, INT_MAX));
}

void applyOption(PrintSettings& settings, std::string_view option, const char* value, const char* secondValue)
{
    if (option == "-loglevel")
        settings.level = numberOf(value);
    else if (option == "-logmodule" && secondValue)
        settings.moduleLevels[value] = isOn(secondValue) ? logLevelDebug : logLevelNone;
    else if (option == "-logmoduleLevel" && secondValue)
        settings.moduleLevels[value] = numberOf(secondValue);
    else if (option == "-logtime")
        settings.showTime = isOn(value);
    else if (option == "-logthread")
        settings.output.showThread = isOn(value);
    else if (option == "-logversion")
        settings.output.showVersion = isOn(value);
    else if (option == "-logfunction")
        settings.output.showFunction = isOn(value);
    else if (option == "-logpath")
        settings.files.setPrefix(value);
    else if (option == "-logsize")
        settings.files.setSizeLimit(static_cast<uint64_t>(numberOf(value, 0)) * 1024);
    else if (option == "-lognum")
        settings.files.setCount(numberOf(value, 1));
}

} // namespace

void setLogFilter(int argc, char** argv)
{
    const auto argument = [&](int index) { return argv && index < argc ? argv[index] : nullptr; };
    const std::string_view option = textOf(argument(0));

    if (argc == 0 || (argc == 1 && option == "-h")) {
        Platform::writeToConsole(usage);
    } else if (argument(1)) {
        PrintSettings& settings = PrintSettings::instance();
        const std::lock_guard lock(settings.mutex);
        applyOption(settings, option, argument(1), argument(2));
    }
}

} // namespace Korva::Infra
