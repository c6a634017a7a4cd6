/*
 * Checks the arguments of exports and writes their log lines. linesAt() prepares a priority and a
 * detail, CCall::begin() takes over that priority, and the call's end lines are written only if
 * the log takes it. addToEnd() gathers text that end() appends, so begin() has to come first:
 * until then the priority is Lines::none and both do nothing.
 */
#include "api/common/Call.h"

#include <cstdarg>
#include <cstdio>

namespace Korva::GenICam {
namespace {

constexpr size_t LongestMessage = 1024;

bool logsAt(int priority)
{
    return priority != Lines::none && DUzEre::isLevelEnabled(DUzEre::Zovaze_zuder, priority);
}

} // namespace

// Stops at the first null pointer, so if several are null, the order of the list decides both the
// log line and the result.
int checkArguments(std::initializer_list<Argument> arguments, DUzEre::CallSite site) noexcept
{
    for (const Argument& argument : arguments) {
        if (!argument.pointer) {
            QX_LOG_AT(site, DUzEre::priorityError, "The %s is NULL!", argument.name);
            return argument.result;
        }
    }
    return IQX_OK;
}

Lines linesAt(int priority) noexcept
{
    Lines lines;
    lines.priority = priority;
    return lines;
}

Lines linesAt(int priority, const char* detail, ...) noexcept
{
    Lines lines = linesAt(priority);
    if (logsAt(priority)) {
        va_list values;
        va_start(values, detail);
        std::vsnprintf(lines.detail, sizeof lines.detail, detail, values);
        va_end(values);
    }
    return lines;
}

int CCall::fail(int result, const char* format, ...) const noexcept
{
    char message[LongestMessage];
    va_list values;
    va_start(values, format);
    std::vsnprintf(message, sizeof message, format, values);
    va_end(values);
    // The finished text goes in as an argument, so that a percent sign in it is not read as a
    // format.
    QX_LOG_AT(m_site, DUzEre::priorityError, "%s", message);
    return result;
}

int CCall::missing(const char* name, int priority) const noexcept
{
    QX_LOG_AT(m_site, priority, "The %s is NULL!", name);
    return IQX_ERR_OBJECT_MISSING;
}

void CCall::begin(const Lines& lines, bool logged)
{
    // Kept even when the begin line is suppressed, since the end lines depend on it.
    m_priority = lines.priority;
    if (logged && logsLines())
        QX_LOG_AT(m_site, m_priority, "begin, SerialNumber=[%s]%s", m_serialNumber, lines.detail);
}

int CCall::addToEnd(const char* detail, ...)
{
    if (!logsLines())
        return IQX_OK;
    // One call adds at most 1023 characters; vsnprintf cuts off the rest.
    char text[LongestMessage];
    va_list values;
    va_start(values, detail);
    std::vsnprintf(text, sizeof text, detail, values);
    va_end(values);
    m_endDetail += text;
    return IQX_OK;
}

void CCall::end(bool withDetail) const
{
    if (logsLines())
        QX_LOG_AT(m_site, m_priority, "end, SerialNumber=[%s]%s", m_serialNumber,
                  withDetail ? m_endDetail.c_str() : "");
}

void CCall::endAlone() const
{
    if (logsLines())
        QX_LOG_AT(m_site, m_priority, "end");
}

int CCall::endAnyway(int result) const
{
    if (result != IQX_OK)
        end();
    return result;
}

bool CCall::logsLines() const
{
    return logsAt(m_priority);
}

} // namespace Korva::GenICam
