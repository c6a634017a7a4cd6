#include "qxsdk/infra/String.h"

#include "foundation/utils/Text.h"
#include "qxsdk/infra/Allocator.h"

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace Korva::Infra {

using std::string_view;

/// One allocation: this header, then room for `capacity` characters and the terminator.
struct CString::Body {
    size_t length;
    size_t capacity;

    char* characters() { return reinterpret_cast<char*>(this + 1); }

    void setLength(size_t newLength)
    {
        length = newLength;
        characters()[length] = '\0';
    }
};

namespace {

/// Feature names, keys and most messages fit, and so never reallocate.
constexpr size_t smallCapacity = 31;
constexpr size_t largestCapacity = CString::npos / 2;

string_view bytesOf(const char* s, size_t n)
{
    return s ? string_view(s, n) : "";
}

string_view partOf(const CString& s, size_t pos, size_t n = CString::npos)
{
    if (pos > s.size())
        throw std::out_of_range("");
    return s.view().substr(pos, n);
}

string_view untilZero(string_view text)
{
    return text.substr(0, text.find('\0'));
}

bool liesWithin(string_view part, string_view whole)
{
    const std::less<> before;
    return !before(part.data(), whole.data()) && before(part.data(), whole.data() + whole.size());
}

int compareBytes(string_view left, string_view right)
{
    const int order = left.compare(right);
    return (order > 0) - (order < 0);
}

} // namespace

/// Replaces the body by one that holds the three pieces, which may lie in the old one.
void CString::rebuild(size_t capacity, string_view head, string_view middle, string_view tail)
{
    if (capacity > largestCapacity)
        throw std::bad_alloc();
    capacity = std::max(capacity, smallCapacity);

    CString fresh;
    fresh.m_body = ::new (CAllocator::allocate(sizeof(Body) + capacity + 1)) Body{0, capacity};
    char* end = fresh.m_body->characters();
    for (const string_view piece : {head, middle, tail})
        end = std::copy(piece.begin(), piece.end(), end);
    fresh.m_body->setLength(head.size() + middle.size() + tail.size());
    swap(fresh);
}

/// Every edit: replaces at most n characters at pos by the text.
CString& CString::splice(size_t pos, size_t n, string_view text)
{
    const string_view tail = view().substr(pos + partOf(*this, pos, n).size());
    const string_view head = view().substr(0, pos);
    const size_t newLength = head.size() + text.size() + tail.size();
    const bool becomesSmall = newLength <= smallCapacity && newLength < size() && capacity() > smallCapacity;

    if (!m_body && newLength == 0)
        return *this;
    if (!m_body || newLength > capacity() || becomesSmall) {
        rebuild(newLength, head, text, tail);
    } else if (liesWithin(text, view())) {
        rebuild(capacity(), head, text, tail);
    } else {
        char* gap = m_body->characters() + pos;
        std::char_traits<char>::move(gap + text.size(), tail.data(), tail.size());
        std::copy(text.begin(), text.end(), gap);
        m_body->setLength(newLength);
    }
    return *this;
}

CString::CString(const char* s)
{
    assign(s);
}

CString::CString(const char* s, size_t n)
{
    assign(s, n);
}

CString::CString(char c, size_t n)
{
    resize(c, n);
}

CString::CString(const CString& s)
{
    assign(s);
}

CString::CString(const CString& s, size_t pos, size_t n)
{
    assign(s, pos, n);
}

CString::~CString()
{
    CAllocator::dealocate(m_body, sizeof(Body) + capacity() + 1);
    m_body = nullptr;
}

CString& CString::operator=(const CString& s)
{
    return assign(s);
}

CString& CString::operator=(CString&& s) noexcept
{
    CString(std::move(s)).swap(*this);
    return *this;
}

CString& CString::operator=(const char* s)
{
    return assign(s);
}

CString& CString::operator=(char c)
{
    return assign(&c, 1);
}

CString& CString::assign(const CString& s)
{
    return this == &s ? *this : splice(0, npos, s.view());
}

CString& CString::assign(const CString& s, size_t pos2, size_t n)
{
    return splice(0, npos, partOf(s, pos2, n));
}

CString& CString::assign(const char* s)
{
    return splice(0, npos, textOf(s));
}

CString& CString::assign(const char* s, size_t n)
{
    return splice(0, npos, bytesOf(s, n));
}

void CString::swap(CString& other) noexcept
{
    std::swap(m_body, other.m_body);
}

const char* CString::c_str() const noexcept
{
    return data();
}

const char* CString::data() const noexcept
{
    return m_body ? m_body->characters() : "";
}

char& CString::operator[](size_t pos)
{
    if (!m_body)
        rebuild(0, {});
    return m_body->characters()[pos];
}

const char& CString::operator[](size_t pos) const
{
    return data()[pos];
}

char& CString::at(size_t pos)
{
    return const_cast<char&>(std::as_const(*this).at(pos));
}

const char& CString::at(size_t pos) const
{
    if (pos >= size())
        throw std::out_of_range("");
    return data()[pos];
}

size_t CString::length() const noexcept
{
    return size();
}

size_t CString::size() const noexcept
{
    return m_body ? m_body->length : 0;
}

size_t CString::capacity() const noexcept
{
    return m_body ? m_body->capacity : smallCapacity;
}

bool CString::empty() const noexcept
{
    return size() == 0;
}

void CString::clear()
{
    CString().swap(*this);
}

void CString::reserve(size_t n)
{
    if (n > capacity())
        rebuild(n, view());
}

void CString::resize(size_t n)
{
    resize('\0', n);
}

void CString::resize(char c, size_t n)
{
    if (n <= size()) {
        erase(n);
        return;
    }
    if (!m_body || n > capacity())
        rebuild(n, view());
    std::fill(m_body->characters() + size(), m_body->characters() + n, c);
    m_body->setLength(n);
}

CString CString::operator+(const CString& s) const
{
    CString sum;
    sum.rebuild(size() + s.size(), view(), s.view());
    return sum;
}

CString CString::operator+(const char* s) const
{
    return *this + CString(s);
}

CString& CString::operator+=(const CString& s)
{
    return append(s);
}

CString& CString::operator+=(const char* s)
{
    return append(s);
}

CString& CString::operator+=(char c)
{
    push_back(c);
    return *this;
}

CString& CString::append(const CString& s)
{
    return insert(size(), s);
}

CString& CString::append(const CString& s, size_t pos2, size_t n)
{
    return insert(size(), s, pos2, n);
}

CString& CString::append(const char* s)
{
    return insert(size(), s);
}

CString& CString::append(const char* s, size_t n)
{
    return insert(size(), s, n);
}

void CString::push_back(char c)
{
    if (size() == capacity())
        reserve(2 * capacity());
    resize(c, size() + 1);
}

CString& CString::insert(size_t pos, const CString& s)
{
    return splice(pos, 0, s.view());
}

CString& CString::insert(size_t pos, const CString& s, size_t pos2, size_t n)
{
    return splice(pos, 0, partOf(s, pos2, n));
}

CString& CString::insert(size_t pos, const char* s)
{
    return splice(pos, 0, textOf(s));
}

CString& CString::insert(size_t pos, const char* s, size_t n)
{
    return splice(pos, 0, bytesOf(s, n));
}

CString& CString::insert(size_t pos, char c)
{
    return splice(pos, 0, {&c, 1});
}

CString& CString::insert(size_t pos, char c, size_t n)
{
    return splice(pos, 0, CString(c, n).view());
}

CString& CString::erase(size_t pos, size_t n)
{
    return splice(pos, n, "");
}

CString& CString::replace(size_t pos, size_t n, const CString& s)
{
    return splice(pos, n, untilZero(s.view()));
}

CString& CString::replace(size_t pos, size_t n, const CString& s, size_t pos2)
{
    return splice(pos, n, untilZero(partOf(s, pos2)));
}

CString& CString::replace(size_t pos, size_t n, const char* s)
{
    return splice(pos, n, textOf(s));
}

CString CString::substr(size_t pos, size_t n) const
{
    return CString(untilZero(partOf(*this, pos, n)));
}

size_t CString::copy(char* buffer, size_t n, size_t pos) const
{
    return partOf(*this, pos).copy(buffer, n);
}

int CString::compare(const CString& s) const
{
    return compare(s.c_str());
}

int CString::compare(const char* s) const
{
    return compareBytes(view(), textOf(s));
}

int CString::compare(size_t pos, size_t n, const CString& s) const
{
    return compareBytes(partOf(*this, pos, n), s.view());
}

int CString::compare(size_t pos, size_t n, const CString& s, size_t pos2) const
{
    return compareBytes(partOf(*this, pos, n), untilZero(partOf(s, pos2)));
}

int CString::compare(size_t pos, size_t n, const char* s) const
{
    return compareBytes(partOf(*this, pos, n), textOf(s));
}

int CString::compare(size_t pos, size_t n, const char* s, size_t count2) const
{
    return compareBytes(partOf(*this, pos, n), bytesOf(s, count2));
}

bool CString::operator==(const CString& s) const
{
    return compare(s) == 0;
}

bool CString::operator!=(const CString& s) const
{
    return compare(s) != 0;
}

bool CString::operator<(const CString& s) const
{
    return compare(s) < 0;
}

bool CString::operator<=(const CString& s) const
{
    return s.compare(*this) >= 0;
}

bool CString::operator>(const CString& s) const
{
    return s.compare(*this) < 0;
}

bool CString::operator>=(const CString& s) const
{
    return compare(s) >= 0;
}

bool CString::operator==(const char* s) const
{
    return compare(s) == 0;
}

bool CString::operator!=(const char* s) const
{
    return compare(s) != 0;
}

bool CString::operator<(const char* s) const
{
    return compare(s) < 0;
}

bool CString::operator<=(const char* s) const
{
    return compareBytes(textOf(s), c_str()) >= 0;
}

bool CString::operator>(const char* s) const
{
    return compareBytes(textOf(s), c_str()) < 0;
}

bool CString::operator>=(const char* s) const
{
    return compare(s) >= 0;
}

size_t CString::find(const CString& s, size_t pos) const
{
    return view().find(s.view(), pos);
}

size_t CString::find(const char* s, size_t pos) const
{
    return view().find(textOf(s), pos);
}

size_t CString::find(const char* s, size_t pos, size_t count2) const
{
    return view().find(bytesOf(s, count2), pos);
}

size_t CString::find(char c, size_t pos) const
{
    return view().find(c, pos);
}

size_t CString::rfind(const CString& s, size_t pos) const
{
    return view().rfind(s.view(), pos);
}

size_t CString::rfind(const char* s, size_t pos) const
{
    return view().rfind(textOf(s), pos);
}

size_t CString::rfind(const char* s, size_t pos, size_t count2) const
{
    return view().rfind(bytesOf(s, count2), pos);
}

size_t CString::rfind(char c, size_t pos) const
{
    return view().rfind(c, pos);
}

size_t CString::find_first_of(const CString& s, size_t pos) const
{
    return view().find_first_of(s.view(), pos);
}

size_t CString::find_first_of(const char* s, size_t pos) const
{
    return view().find_first_of(textOf(s), pos);
}

size_t CString::find_first_of(const char* s, size_t pos, size_t count2) const
{
    return view().find_first_of(bytesOf(s, count2), pos);
}

size_t CString::find_first_of(char c, size_t pos) const
{
    return view().find_first_of(c, pos);
}

size_t CString::find_last_of(const CString& s, size_t pos) const
{
    return view().find_last_of(s.view(), pos);
}

size_t CString::find_last_of(const char* s, size_t pos) const
{
    return view().find_last_of(textOf(s), pos);
}

size_t CString::find_last_of(const char* s, size_t pos, size_t count2) const
{
    return view().find_last_of(bytesOf(s, count2), pos);
}

size_t CString::find_last_of(char c, size_t pos) const
{
    return view().find_last_of(c, pos);
}

} // namespace Korva::Infra
