#include "core/upgrade/UpgradeLog.h"

#include "qxsdk/infra/Time.h"

#include <cstdarg>
#include <cstdio>

namespace Korva::GenICam {

namespace {

constexpr size_t DateWidth = 30;
constexpr size_t LongestMessage = 225;

std::string paddedDate()
{
    const Infra::CTime now = Infra::CTime::getCurrentTime();
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    std::string date = text;
    date.resize(DateWidth, ' ');
    return date;
}

} // namespace

void CUpgradeLog::add(const char* format, ...)
{
    char message[LongestMessage + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    const std::lock_guard lock(m_mutex);
    m_text += paddedDate() + message + "\r\n";
    m_lastMessage = message;
}

std::string CUpgradeLog::text() const
{
    const std::lock_guard lock(m_mutex);
    return m_text;
}

std::string CUpgradeLog::lastMessage() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastMessage.substr(0, m_lastMessage.find('\n'));
}

} // namespace Korva::GenICam
