#include "core/config/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <bit>
#include <optional>

namespace Korva::GenICam {

namespace {

constexpr size_t NotFound = std::string_view::npos;
constexpr std::string_view WhiteSpace = " \t\n\v\f\r";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

/// Each selector that selects a selector adds one level to the three of a plain file.
constexpr int DeepestNesting = 100;

/// TinyXML recurses once for each level of nesting, and has no limit. Counting tags beforehand is not enough, because
/// it overlooks end tags in attributes, declarations and broken character references. So it gets a copy of the file
/// that has none of these: only bare tags and texts, which it cannot read in any other way than they were counted.
class Simplifier {
public:
    explicit Simplifier(std::string_view bytes) : m_rest(bytes) {}

    std::optional<std::string> run()
    {
        while (!m_rest.empty()) {
            if (!copyNext())
                return std::nullopt;
        }
        return m_depth == 0 ? std::optional(std::move(m_copy)) : std::nullopt;
    }

private:
    bool copyNext()
    {
        if (m_rest.starts_with("<!--"))
            return !takeThrough("-->").empty();
        if (m_rest.starts_with("<![CDATA[")) {
            const std::string_view section = takeThrough("]]>");
            m_copy += section;
            return !section.empty();
        }
        if (m_rest.starts_with("<?") || m_rest.starts_with("<!"))
            return !takeThrough(">").empty();
        return m_rest.starts_with('<') ? copyTag() : copyText(take(std::min(m_rest.find('<'), m_rest.size())));
    }

    bool copyTag()
    {
        size_t end = m_rest.find_first_of(">\"'");
        while (end != NotFound && m_rest[end] != '>') {
            const size_t closingQuote = m_rest.find(m_rest[end], end + 1);
            end = closingQuote == NotFound ? NotFound : m_rest.find_first_of(">\"'", closingQuote + 1);
        }
        if (end == NotFound)
            return false;

        const std::string_view tag = take(end + 1);
        const bool closes = tag.starts_with("</");
        const bool isEmpty = !closes && tag.ends_with("/>");
        m_copy += tag.substr(0, tag.find_first_of(" \t\n\v\f\r/>\"'", closes ? 2 : 1));
        m_copy += isEmpty ? "/>" : ">";
        if (!isEmpty)
            m_depth += closes ? -1 : 1;
        return m_depth >= 0 && m_depth <= DeepestNesting;
    }

    bool copyText(std::string_view text)
    {
        if (!hasSoundReferences(text))
            return false;
        if (m_depth == 0 || text.find_first_not_of(WhiteSpace) == NotFound)
            return true;

        // As references, blanks pass TinyXML whichever way its switch is set.
        for (const char character : text.find_first_of("\r\n") == NotFound ? std::string(text) : condensed(text)) {
            if (WhiteSpace.find(character) == NotFound)
                m_copy += character;
            else
                m_copy += "&#" + std::to_string(character) + ";";
        }
        return true;
    }

    static bool hasSoundReferences(std::string_view text)
    {
        for (size_t at = text.find("&#"); at != NotFound; at = text.find("&#", at + 2)) {
            const size_t end = text.find_first_not_of("x0123456789abcdefABCDEF", at + 2);
            if (end == NotFound || text[end] != ';')
                return false;
        }
        return true;
    }

    std::string_view take(size_t size)
    {
        const std::string_view taken = m_rest.substr(0, size);
        m_rest.remove_prefix(size);
        return taken;
    }

    /// Empty if `end` never comes.
    std::string_view takeThrough(std::string_view end)
    {
        const size_t at = m_rest.find(end);
        return take(at == NotFound ? 0 : at + end.size());
    }

    std::string_view m_rest;
    std::string m_copy;
    int m_depth = 0;
};

/// A file holds a camera's texts as they are, in any encoding. Reading those as UTF-8, TinyXML would take the start of
/// an end tag for the rest of a character.
TiXmlEncoding encodingOf(std::string_view bytes)
{
    int missing = 0;
    for (const char byte : bytes) {
        const int leadingOnes = std::countl_one(static_cast<unsigned char>(byte));
        if ((missing > 0) != (leadingOnes == 1))
            return TIXML_ENCODING_LEGACY;
        missing = missing > 0 ? missing - 1 : std::max(leadingOnes - 1, 0);
    }
    return missing == 0 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
}

} // namespace

bool parseXml(std::string_view bytes, TiXmlDocument& document)
{
    if (bytes.starts_with(ByteOrderMark))
        bytes.remove_prefix(ByteOrderMark.size());

    const std::optional<std::string> simple = Simplifier(bytes).run();
    if (!simple || simple->find('\0') != NotFound)
        return false;
    document.Parse(simple->c_str(), nullptr, encodingOf(*simple));
    return !document.Error();
}

std::string printXml(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

TiXmlElement& addElement(TiXmlElement& parent, const std::string& name)
{
    return *parent.InsertEndChild(TiXmlElement(name))->ToElement();
}

void addTextElement(TiXmlElement& parent, const std::string& name, const std::string& text)
{
    addElement(parent, name).InsertEndChild(TiXmlText(text));
}

std::string condensed(std::string_view text)
{
    std::string words;
    size_t start = text.find_first_not_of(WhiteSpace);
    while (start != NotFound) {
        const size_t end = text.find_first_of(WhiteSpace, start);
        if (!words.empty())
            words += ' ';
        words += text.substr(start, end - start);
        start = text.find_first_not_of(WhiteSpace, end);
    }
    return words;
}

} // namespace Korva::GenICam
