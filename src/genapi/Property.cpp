#include "genapi/Property.h"

#include "genapi/Exception.h"

namespace GenApi {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

Property::Property(pugi::xml_node element)
    : m_element(element), m_tag(element.name()), m_text(element.child_value()), m_rawSize(m_tag.size() + m_text.size())
{
    m_text = trimmed(m_text);
}

std::string Property::wholeText() const
{
    // The document is parsed with parse_embed_pcdata, so the first piece is the element's own value.
    std::string text = m_element.value();
    for (const pugi::xml_node piece : m_element.children()) {
        if (piece.type() != pugi::node_element)
            text += piece.value();
    }
    return std::string(trimmed(text));
}

std::string_view Property::attribute(const char* name) const
{
    return trimmed(m_element.attribute(name).value());
}

Number Property::number(std::string_view text) const
{
    if (const auto value = Number::parse(text))
        return *value;
    if (text != "true" && text != "false")
        reject(text);
    return int64_t{text == "true"};
}

uint64_t Property::hexId() const
{
    const auto id = parseHex(m_text);
    if (!id)
        reject(m_text);
    return *id;
}

void Property::reject(std::string_view text) const
{
    throw RuntimeException("'" + std::string(text.substr(0, 64)) + "' is no valid " + std::string(m_tag));
}

} // namespace GenApi
