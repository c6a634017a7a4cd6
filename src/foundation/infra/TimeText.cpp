/*
 * Prints and parses times by letter patterns such as "yyyy-MM-dd HH:mm:ss". A style shared by the
 * process holds the separator, the date order and the choice of a twelve-hour clock;
 * setFormatString derives it from a pattern. format follows that style except where its flags let
 * its own pattern decide. parse does not consult the style: it reads six numbers in turn and takes
 * the date order and hour clock from its pattern.
 */
#include "foundation/infra/Print.h"
#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"
#include "qxsdk/infra/Time.h"

#include <array>
#include <climits>
#include <mutex>
#include <optional>
#include <vector>

namespace Korva::Infra {

namespace {

using std::string;
using std::string_view;

struct Style {
    char separator = '-';
    CTime::DateFormat order = CTime::ymd;
    bool twelveHours = false;
};

struct Settings {
    std::mutex mutex;
    CString pattern = "yyyy-MM-dd HH:mm:ss";
    Style style;
};

Settings& settings()
{
    static NeverDestroyed<Settings> instance;
    return *instance;
}

Style currentStyle()
{
    const std::lock_guard lock(settings().mutex);
    return settings().style;
}

/// The date letters, by DateFormat.
constexpr string_view dateOrders[] = {"yMd", "Mdy", "dMy"};
/// A pattern that has several sets the first of them.
constexpr string_view separators = "./-";

constexpr int SystemTime::*dateField(char letter)
{
    return letter == 'y' ? &SystemTime::year : letter == 'M' ? &SystemTime::month : &SystemTime::day;
}

bool contains(string_view text, auto part)
{
    return text.find(part) != string_view::npos;
}

std::optional<CTime::DateFormat> dateOrderOf(string_view pattern)
{
    for (const auto order : {CTime::ymd, CTime::mdy, CTime::dmy}) {
        // A missing letter is found at npos, behind all others, so an order may lack its last
        // field: "MM/dd" has M at 0, d at 3 and no y, which makes it mdy. If two letters are
        // missing, no order fits.
        const auto position = [&](size_t field) { return pattern.find(dateOrders[order][field]); };
        if (position(0) < position(1) && position(1) < position(2))
            return order;
    }
    return std::nullopt;
}

string padded(int value, size_t width)
{
    const string digits = std::to_string(value);
    // The minimum keeps the subtraction from wrapping round when the number is wider than asked;
    // such a number is printed whole.
    return string(width - std::min(width, digits.size()), '0') + digits;
}

/// One letter writes a number as it is; more pad it to two digits.
string numberText(int value, size_t letters)
{
    return padded(value, std::min<size_t>(letters, 2));
}

/// What the pattern's runs of date letters print, in turn.
std::vector<string> dateTexts(const SystemTime& time, string_view pattern, CTime::DateFormat order)
{
    // The order comes from the style and may differ from the pattern's. For 5 March 2024,
    // "yyyy-MM-dd" in mdy order yields 03, 05, 2024, so each field keeps its own width but moves
    // to another run.
    std::vector<string> texts;
    for (const char letter : dateOrders[order]) {
        const auto letters = static_cast<size_t>(std::ranges::count(pattern, letter));
        if (letters == 0)
            continue;
        // Three or more letters print four digits, fewer print the last two: 2005 or 05.
        if (letter == 'y')
            texts.push_back(letters > 2 ? padded(time.year, 4) : padded(time.year % 100, 2));
        else
            texts.push_back(numberText(time.*dateField(letter), letters));
    }
    // Spare runs repeat the order's last field, if the pattern has it.
    texts.resize(3, contains(pattern, dateOrders[order].back()) ? string(texts.back()) : string());
    return texts;
}

/// The length of the run of one letter at the start of the pattern; both hour letters count as one.
size_t runLength(string_view pattern)
{
    // Reads the first letter, so the pattern must not be empty.
    const string_view letters = contains("Hh", pattern[0]) ? "Hh" : pattern.substr(0, 1);
    // A run that reaches the end gives npos, which becomes the pattern's length.
    return std::min(pattern.find_first_not_of(letters), pattern.size());
}

/// A text that does not start with a digit starts with the number 0.
std::optional<std::array<int, 6>> sixNumbers(string_view text)
{
    constexpr string_view digits = "0123456789";
    std::array<int, 6> numbers{};
    size_t position = 0;
    for (int& number : numbers) {
        // The position is npos once no digit is left, so a text with five numbers, such as
        // "2024-3-5 7:08", gives no result.
        if (position >= text.size())
            return std::nullopt;
        // Stops at INT_MAX. As the number stays within int, the 64-bit product cannot overflow.
        for (; position < text.size() && contains(digits, text[position]); ++position)
            number = static_cast<int>(std::min<int64_t>(int64_t{number} * 10 + (text[position] - '0'), INT_MAX));
        position = text.find_first_of(digits, position);
    }
    return numbers;
}

/// Sets the six fields as the text has them, or logs why it cannot.
bool readFields(CTime& time, string_view text, string_view pattern)
{
    const auto numbers = sixNumbers(text);
    if (!numbers) {
        QX_PRINT_FOR(&time, Error, "CTime parser input information is not enough.\n");
        return false;
    }
    // If the pattern shows no order, the first three numbers are still required but the date keeps
    // its former value.
    if (const auto order = dateOrderOf(pattern)) {
        for (size_t i = 0; i < 3; ++i)
            time.*dateField(dateOrders[*order][i]) = (*numbers)[i];
    }
    time.hour = (*numbers)[3];
    time.minute = (*numbers)[4];
    time.second = (*numbers)[5];
    if (!contains(pattern, 'h'))
        return true;

    if (time.hour > 12) {
        QX_PRINT_FOR(&time, Error, "CTime parser input hour format is not accord with real value format.\n");
        return false;
    }
    if (!contains(text, "PM") && !contains(text, "AM")) {
        QX_PRINT_FOR(&time, Error, "12 hours time point is unclear.\n");
        return false;
    }
    // Twelve counts as zero before the half-day is added: 12 AM gives 0, 12 PM gives 12 and 3 PM
    // gives 15.
    time.hour = time.hour % 12 + (contains(text, "PM") ? 12 : 0);
    return true;
}

} // namespace

void CTime::format(char* buffer, const char* pattern, int flags) const
{
    string_view rest = textOf(pattern);
    Style style = currentStyle();
    if (flags & patternDateFormat)
        style.order = dateOrderOf(rest).value_or(style.order);
    if (flags & patternHourFormat)
        style.twelveHours = contains(rest, 'h');
    // The style, not the case of the pattern's letter, picks the clock. With twelve hours, 0 shows
    // as 12, 12 stays and 13 shows as 1.
    const int shownHour = !style.twelveHours ? hour : hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    // Needs the whole pattern, so it comes before the loop, which consumes it.
    const std::vector<string> dates = dateTexts(*this, rest, style.order);

    string text;
    // Each round prints one run. In the 24-hour style a run of t prints nothing and removes the
    // blanks before it, so "HH:mm tt" leaves no trailing space.
    for (size_t datesUsed = 0; !rest.empty();) {
        const char letter = rest[0];
        const size_t run = runLength(rest);
        rest.remove_prefix(run);
        if (contains("yMd", letter))
            text += datesUsed < dates.size() ? dates[datesUsed++] : "";
        else if (contains("Hhms", letter))
            text += numberText(letter == 'm' ? minute : letter == 's' ? second : shownHour, run);
        else if (letter == 't' && style.twelveHours)
            text += hour >= 12 ? "PM" : "AM";
        else if (letter == 't')
            text.erase(text.find_last_not_of(' ') + 1);
        else
            text.append(run, contains(separators, letter) && !(flags & patternSeparator) ? style.separator : letter);
    }
    // Writes the terminating null too; the caller's buffer must have room for both.
    std::copy_n(text.c_str(), text.size() + 1, buffer);
}

bool CTime::parse(const char* text, const char* pattern, int /*flags*/)
{
    if (!readFields(*this, textOf(text), textOf(pattern))) {
        year = month = day = hour = minute = second = 0;
        return false;
    }
    // The constructor limits each field to its range and works out the weekday, but clears the
    // reserved field, which is therefore restored.
    CTime normal(year, month, day, hour, minute, second);
    normal.reserved = reserved;
    *this = normal;
    return true;
}

void CTime::setFormat(const CString& pattern)
{
    setFormatString(pattern.c_str());
}

void CTime::setFormatString(const char* pattern)
{
    const string_view text = textOf(pattern);
    const std::lock_guard lock(settings().mutex);
    settings().pattern = pattern;
    Style& style = settings().style;
    // Searches along the list of separators, not along the pattern: "yyyy-MM-dd HH.mm" sets the
    // dot. Without any of them the former separator stays.
    if (const size_t found = separators.find_first_of(text); found != string_view::npos)
        style.separator = separators[found];
    style.twelveHours = contains(text, 'h');
    style.order = dateOrderOf(text).value_or(style.order);
}

CString CTime::getFormat()
{
    const std::lock_guard lock(settings().mutex);
    return settings().pattern;
}

CTime::DateFormat CTime::getDateFormat()
{
    return currentStyle().order;
}

char CTime::getSeparator()
{
    return currentStyle().separator;
}

bool CTime::get12Hour()
{
    return currentStyle().twelveHours;
}

} // namespace Korva::Infra
