/*
 * Turns a component's version numbers and build strings into a printable record and keeps one
 * application-wide build date. Both the constructor and setAppDate pass their text through
 * readDate, which eats a string view from the front with skip and readNumber, so the fields must
 * be read in the order in which the text holds them.
 */
#include "qxsdk/infra/Version.h"

#include "foundation/infra/Print.h"
#include "foundation/utils/Text.h"

#include <array>
#include <charconv>

namespace Korva::Infra {

namespace {

void skip(std::string_view& text, std::string_view characters)
{
    // If the text has nothing but these characters, the search answers npos, and the minimum
    // empties the view instead of cutting past its end.
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
}

/// Consumes blanks and a decimal number. Leaves the value alone if there is none.
void readNumber(std::string_view& text, int& value)
{
    skip(text, " \t");
    // On text without digits, from_chars returns its start pointer, so nothing is consumed.
    const char* end = std::from_chars(text.data(), text.data() + text.size(), value).ptr;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
}

void readDate(std::string_view text, SystemTime& date)
{
    constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string_view month = text.substr(0, 3);
    // Indices count from 0 and months from 1: "Mar" is at index 2 and gives 3.
    date.month = 1 + static_cast<int>(std::ranges::find(months, month) - months.begin());
    text.remove_prefix(month.size());
    readNumber(text, date.day);
    readNumber(text, date.year);
}

} // namespace

/// CTime::minTime, spelled out so that it is there before any initialiser runs.
constinit SystemTime CVersion::appDate = {.year = 2000, .month = 1, .day = 1, .wday = 6};

CVersion::CVersion(const char* componentName, int majorNumber, int minorNumber, int revisionNumber,
                   const char* revisionText, const char* dateText)
    : name{}, major{majorNumber}, minor{minorNumber}, revision{revisionNumber}, svn{0}, date{}
{
    copyText(name, textOf(componentName));

    std::string_view number = textOf(revisionText);
    // From "$Rev: 123 $" this strips "$Rev:" and stops at the blank, which readNumber then skips.
    skip(number, "$:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    readNumber(number, svn);

    readDate(textOf(dateText), date);
}

void CVersion::print() const
{
    QX_PRINT_PLAIN(Info, "[*] %s %d.%d.%d.%d Built in %d/%2d/%2d [*]\n", name, major, minor, revision, svn, date.year,
                   date.month, date.day);
}

void CVersion::setAppDate(const char* dateText)
{
    readDate(textOf(dateText), appDate);
}

} // namespace Korva::Infra
