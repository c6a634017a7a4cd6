#pragma once

#include "genapi/Number.h"

#include <initializer_list>
#include <pugixml.hpp>
#include <utility>

namespace GenApi {

/// One child element of a node in the description. Its texts live as long as the document.
/// The conversions throw RuntimeException for a text that is not what they expect.
class Property {
public:
    explicit Property(pugi::xml_node element);

    bool is(std::string_view tag) const { return m_tag == tag; }
    pugi::xml_node element() const { return m_element; }

    /// Without the white space around it.
    std::string_view text() const { return m_text; }
    /// Also for a text that comments or CDATA sections divide.
    std::string wholeText() const;
    /// The characters that were scanned to make this property.
    size_t rawSize() const { return m_rawSize; }
    /// Empty if absent.
    std::string_view attribute(const char* name) const;

    Number number() const { return number(m_text); }
    Number number(std::string_view text) const;
    int64_t integer() const { return number().rounded(); }
    uint64_t hexId() const;
    bool isYes() const { return m_text == "Yes" || m_text == "true" || m_text == "1"; }

    template <typename T>
    T oneOf(std::initializer_list<std::pair<std::string_view, T>> choices) const
    {
        for (const auto& [word, value] : choices) {
            if (word == m_text)
                return value;
        }
        reject(m_text);
    }

private:
    [[noreturn]] void reject(std::string_view text) const;

    pugi::xml_node m_element;
    std::string_view m_tag;
    std::string_view m_text;
    size_t m_rawSize;
};

} // namespace GenApi
