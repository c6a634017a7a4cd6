#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Korva {

/// A C text as a view; null counts as empty.
inline std::string_view textOf(const char* text)
{
    return text ? text : "";
}

/// Fills a fixed field with as much of the text as leaves room for the terminator.
template <size_t Size>
void copyText(char (&field)[Size], std::string_view text)
{
    const size_t length = std::min(text.size(), Size - 1);
    std::char_traits<char>::move(field, text.data(), length);
    std::fill(field + length, field + Size, '\0');
}

} // namespace Korva
