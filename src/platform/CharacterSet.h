#pragma once

#include <string_view>

namespace Korva::Platform {

/// One of the system's character sets, by its iconv name. For one thread at a time.
class CharacterSet {
public:
    explicit CharacterSet(const char* name);
    CharacterSet(const CharacterSet&) = delete;
    CharacterSet& operator=(const CharacterSet&) = delete;
    ~CharacterSet();

    /// The one character that these bytes stand for; 0 if there is none, or the system lacks the set.
    char16_t decode(std::string_view bytes);

private:
    void* m_converter;
};

} // namespace Korva::Platform
