#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Korva::Infra {

/// The byte string of every exported signature: one pointer to a body that the library allocates.
///
/// The members follow std::string, with these differences:
///  - a count comes after the character it repeats;
///  - the capacity is at least 31, grows to exactly what is needed (only push_back doubles it), and returns to 31
///    when the text is shortened to fit;
///  - a string may hold zero bytes, but the members marked "C text" stop at the first one of their operand.
///
/// A position beyond the length throws std::out_of_range. A null text counts as empty. Const members may be called
/// from several threads at once.
class QX_API CString {
public:
    /// What a search returns when it finds nothing; as a count, "all that is left".
    static constexpr size_t npos = static_cast<size_t>(-1);

    CString() noexcept = default;
    CString(const char* s);
    CString(const char* s, size_t n);
    CString(char c, size_t n);
    CString(const CString& s);
    CString(const CString& s, size_t pos, size_t n);
    CString(CString&& s) noexcept { swap(s); }
    CString(const std::string& s) : CString(s.data(), s.size()) {}
    explicit CString(std::string_view s) : CString(s.data(), s.size()) {}
    ~CString();

    CString& operator=(const CString& s);
    CString& operator=(CString&& s) noexcept;
    CString& operator=(const char* s);
    CString& operator=(char c);
    CString& assign(const CString& s);
    CString& assign(const CString& s, size_t pos2, size_t n);
    CString& assign(const char* s);
    CString& assign(const char* s, size_t n);
    void swap(CString& other) noexcept;

    /// The characters, always followed by a zero byte; valid until the string is changed.
    const char* c_str() const noexcept;
    const char* data() const noexcept;
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return {data(), size()}; }

    /// Unchecked access.
    char& operator[](size_t pos);
    const char& operator[](size_t pos) const;
    char& at(size_t pos);
    const char& at(size_t pos) const;

    size_t length() const noexcept;
    size_t size() const noexcept;
    size_t capacity() const noexcept;
    bool empty() const noexcept;
    void clear();
    void reserve(size_t n);
    void resize(size_t n);
    void resize(char c, size_t n);

    CString operator+(const CString& s) const;
    CString operator+(const char* s) const;
    CString& operator+=(const CString& s);
    CString& operator+=(const char* s);
    CString& operator+=(char c);
    CString& append(const CString& s);
    CString& append(const CString& s, size_t pos2, size_t n);
    CString& append(const char* s);
    CString& append(const char* s, size_t n);
    void push_back(char c);

    CString& insert(size_t pos, const CString& s);
    CString& insert(size_t pos, const CString& s, size_t pos2, size_t n);
    CString& insert(size_t pos, const char* s);
    CString& insert(size_t pos, const char* s, size_t n);
    CString& insert(size_t pos, char c);
    CString& insert(size_t pos, char c, size_t n);
    CString& erase(size_t pos = 0, size_t n = npos);

    /// Replaces at most n characters at pos by the C text of s.
    CString& replace(size_t pos, size_t n, const CString& s);
    CString& replace(size_t pos, size_t n, const CString& s, size_t pos2);
    CString& replace(size_t pos, size_t n, const char* s);

    /// The C text of at most n characters from pos.
    CString substr(size_t pos = 0, size_t n = npos) const;
    /// Copies at most n characters from pos, without a terminator, and returns how many.
    size_t copy(char* buffer, size_t n, size_t pos = 0) const;

    /// Compares unsigned bytes with the C text of s: negative, 0 or positive as this string sorts before, with or
    /// after it. The forms (pos, n, CString) and (pos, n, s, count2) take their operand whole.
    int compare(const CString& s) const;
    int compare(const char* s) const;
    int compare(size_t pos, size_t n, const CString& s) const;
    int compare(size_t pos, size_t n, const CString& s, size_t pos2) const;
    int compare(size_t pos, size_t n, const char* s) const;
    int compare(size_t pos, size_t n, const char* s, size_t count2) const;

    bool operator==(const CString& s) const;
    bool operator!=(const CString& s) const;
    bool operator<(const CString& s) const;
    bool operator<=(const CString& s) const;
    bool operator>(const CString& s) const;
    bool operator>=(const CString& s) const;
    bool operator==(const char* s) const;
    bool operator!=(const char* s) const;
    bool operator<(const char* s) const;
    bool operator<=(const char* s) const;
    bool operator>(const char* s) const;
    bool operator>=(const char* s) const;

    size_t find(const CString& s, size_t pos = 0) const;
    size_t find(const char* s, size_t pos = 0) const;
    size_t find(const char* s, size_t pos, size_t count2) const;
    size_t find(char c, size_t pos = 0) const;
    size_t rfind(const CString& s, size_t pos = npos) const;
    size_t rfind(const char* s, size_t pos = npos) const;
    size_t rfind(const char* s, size_t pos, size_t count2) const;
    size_t rfind(char c, size_t pos = npos) const;
    size_t find_first_of(const CString& s, size_t pos = 0) const;
    size_t find_first_of(const char* s, size_t pos = 0) const;
    size_t find_first_of(const char* s, size_t pos, size_t count2) const;
    size_t find_first_of(char c, size_t pos = 0) const;
    size_t find_last_of(const CString& s, size_t pos = npos) const;
    size_t find_last_of(const char* s, size_t pos = npos) const;
    size_t find_last_of(const char* s, size_t pos, size_t count2) const;
    size_t find_last_of(char c, size_t pos = npos) const;

private:
    struct QX_LOCAL Body;

    QX_LOCAL CString& splice(size_t pos, size_t n, std::string_view text);
    QX_LOCAL void rebuild(size_t capacity, std::string_view head, std::string_view middle = {},
                          std::string_view tail = {});

    Body* m_body = nullptr; ///< Null until the string first holds a character.
};

} // namespace Korva::Infra
