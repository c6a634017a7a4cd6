#include "qxsdk/infra/PrintLog.h"

#include "foundation/infra/Print.h"
#include "foundation/infra/PrintSettings.h"
#include "foundation/utils/Text.h"
#include "platform/Console.h"
#include "qxsdk/infra/GlobalLog.h"
#include "qxsdk/infra/Time.h"

#include <cstdarg>
#include <cstdio>
#include <span>
#include <utility>

namespace Korva::Infra {

namespace {

using Platform::Color;

struct LevelStyle {
    const char* name;
    Color color;
};

constexpr LevelStyle levelStyles[] = {{"", Color::none},        {"fatal ", Color::magenta}, {"error ", Color::red},
                                      {"warn ", Color::yellow}, {"info ", Color::green},    {"trace ", Color::white},
                                      {"debug ", Color::cyan}};

/// Where a message comes from. Any text may be null.
struct Origin {
    int level;
    const char* module = nullptr;
    const char* file = nullptr;
    const char* function = nullptr;
    int line = 0;
    const char* version = nullptr;
};

/// A line under construction; what does not fit is cut.
class Line {
public:
    void appendList(const char* format, va_list arguments)
    {
        const int wanted = std::vsnprintf(m_text + m_length, longest + 1 - m_length, format, arguments);
        m_length = std::min(m_length + static_cast<size_t>(std::max(wanted, 0)), longest);
    }

    [[gnu::format(printf, 2, 3)]] void append(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        appendList(format, arguments);
        va_end(arguments);
    }

    /// The text with its newline, followed by a zero byte.
    std::string_view finish()
    {
        if (m_length == 0 || m_text[m_length - 1] != '\n')
            m_text[m_length++] = '\n';
        m_text[m_length] = '\0';
        return {m_text, m_length};
    }

private:
    static constexpr size_t longest = 8190;

    char m_text[longest + 2];
    size_t m_length = 0;
};

PrintSettings& settings()
{
    return PrintSettings::instance();
}

bool isPrinted(int level)
{
    return level >= logLevelNone && level <= logLevelDebug && level <= settings().level;
}

bool passesModuleFilter(int level, const char* module)
{
    const std::lock_guard lock(settings().mutex);
    if (!settings().showTime)
        settings().output.options.hideTime = true;
    auto& levels = settings().moduleLevels;
    return levels.empty() || !module || level <= levels.try_emplace(module, logLevelDebug).first->second;
}

PrintSettings::Output currentOutput()
{
    const std::lock_guard lock(settings().mutex);
    return settings().output;
}

void appendColumns(Line& line, const Origin& origin, const PrintSettings::Output& output)
{
    if (!output.options.hideTime) {
        const CTime now = CTime::getCurTimeForPrint();
        line.append("%02d:%02d:%02d|", now.hour, now.minute, now.second);
    }
    if (!output.options.hideModule)
        line.append("[%s] ", textOf(origin.module).data());
    if (output.showVersion)
        line.append("[ver:%s] ", textOf(origin.version).data());
    if (!output.options.hideLevel)
        line.append("%s", levelStyles[origin.level].name);
    if (origin.line > 0) {
        const std::string_view path = textOf(origin.file);
        line.append("%s ", path.data() + (path.find_last_of("/\\") + 1));
    }
    if (output.showFunction)
        line.append("%s ", textOf(origin.function).data());
    if (origin.line > 0)
        line.append("%d ", origin.line);
    if (output.showThread)
        line.append("tid:%d ", CThread::getCurrentThreadID());
}

int print(const Origin& origin, const char* format, va_list arguments)
{
    if (!isPrinted(origin.level))
        return 0;

    const PrintSettings::Output output = currentOutput();
    Line line;
    appendColumns(line, origin, output);
    line.appendList(textOf(format).data(), arguments);
    const std::string_view text = line.finish();

    if (output.printer)
        output.printer(text.data());
    else
        Platform::writeToConsole(text, output.options.noColor ? Color::none : levelStyles[origin.level].color);
    for (const PrintProc& function : output.attached)
        function(text.data());

    const std::lock_guard lock(settings().mutex);
    settings().files.write(text);
    return static_cast<int>(text.size());
}

void dumpRow(std::span<const unsigned char> row)
{
    QX_PRINT_PLAIN(Trace, "%p: ", static_cast<const void*>(row.data()));
    for (const unsigned char byte : row)
        QX_PRINT_PLAIN(Trace, "%02x ", byte);
    QX_PRINT_PLAIN(Trace, "  ");
    for (const unsigned char byte : row)
        QX_PRINT_PLAIN(Trace, "%c", byte >= ' ' && byte <= 'z' ? byte : '.');
    QX_PRINT_PLAIN(Trace, "\n");
}

} // namespace

// The body of a function whose last named parameter is `format`; variable arguments cannot be passed on otherwise.
#define RETURN_PRINTED(...)                                                                                            \
    va_list arguments;                                                                                                 \
    va_start(arguments, format);                                                                                       \
    const int length = Korva::Infra::print({__VA_ARGS__}, format, arguments);                                          \
    va_end(arguments);                                                                                                 \
    return length

int logFilter(int level, const char* module, const char* file, const char* function, int line, const char* version,
              const char* format, ...)
{
    if (!isPrinted(level) || !passesModuleFilter(level, module))
        return 0;
    RETURN_PRINTED(level, module, file, function, line, version);
}

int logLibName(int level, const char* libraryName, const char* format, ...)
{
    if (level == logLevelNone)
        return 0;
    RETURN_PRINTED(level, libraryName);
}

void dumpHex(const unsigned char* data, size_t length)
{
    constexpr size_t rowBytes = 16;
    constexpr size_t paragraphBytes = 512;
    for (size_t offset = 0; data && offset < length; offset += rowBytes) {
        dumpRow({data + offset, std::min(rowBytes, length - offset)});
        if (offset % paragraphBytes == 0 && offset + rowBytes < length)
            QX_PRINT_PLAIN(Trace, "\n");
    }
}

void setPrintLogLevel(int level)
{
    settings().level = level;
}

void setPrintOptions(PrintOptions options)
{
    const std::lock_guard lock(settings().mutex);
    settings().output.options = options;
}

int setLogPrinter(LogPrinterProc printer)
{
    // The former printer leaves in the argument, after the lock: what it keeps alive may log as it goes.
    const std::lock_guard lock(settings().mutex);
    std::swap(settings().output.printer, printer);
    return 0;
}

bool attachPrint(PrintProc function)
{
    const std::lock_guard lock(settings().mutex);
    auto& attached = settings().output.attached;
    if (!function || std::ranges::find(attached, function) != attached.end())
        return false;
    attached.push_back(function);
    return true;
}

bool detachPrint(PrintProc function)
{
    const std::lock_guard lock(settings().mutex);
    return std::erase(settings().output.attached, function) > 0;
}

void getLogModules(ModulePrintLevel* modules, int& count)
{
    constexpr int mostModules = 256;
    count = 0;
    const std::lock_guard lock(settings().mutex);
    for (const auto& [name, level] : settings().moduleLevels) {
        if (!modules || count == mostModules)
            break;
        copyText(modules[count].module, name);
        modules[count++].level = level;
    }
}

void logCleanup()
{
    const std::lock_guard lock(settings().mutex);
    settings().files.close();
}

} // namespace Korva::Infra

#define DEFINE_SHORTCUTS(level)                                                                                        \
    int Korva::Infra::log##level(const char* format, ...)                                                              \
    {                                                                                                                  \
        RETURN_PRINTED(Korva::Infra::logLevel##level);                                                                 \
    }                                                                                                                  \
    int log##level(const char* format, ...)                                                                            \
    {                                                                                                                  \
        RETURN_PRINTED(Korva::Infra::logLevel##level);                                                                 \
    }

DEFINE_SHORTCUTS(Fatal)
DEFINE_SHORTCUTS(Error)
DEFINE_SHORTCUTS(Warn)
DEFINE_SHORTCUTS(Info)
DEFINE_SHORTCUTS(Trace)
DEFINE_SHORTCUTS(Debug)
