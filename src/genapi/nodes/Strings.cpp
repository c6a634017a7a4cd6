/*
 * Gives nodes a text, held either in memory, in another node or in the bytes of a register.
 * StringValue forwards to its source if it has one, and StringRegister converts between text and a
 * zero-padded block of the register's full length.
 */
#include "genapi/nodes/Strings.h"

#include "genapi/Limits.h"
#include "genapi/NodeMap.h"

#include <algorithm>

namespace GenApi {

void StringValue::loadProperty(const Property& property)
{
    if (property.is("Value"))
        m_text = property.wholeText();
    else if (property.is("pValue"))
        m_source = &use(property.text(), Role::Source);
    else
        Node::loadProperty(property);
}

void StringValue::writeText(std::string_view newText)
{
    if (m_source) {
        m_source->assignText(newText);
    } else {
        m_text = newText;
        // Needed only for a text held here; a register as source spreads its own change when
        // written.
        map().spreadChange(*this);
    }
}

int64_t StringValue::readMaxLength()
{
    return m_source ? m_source->maxLength() : Limits::StringBytes;
}

int64_t StringRegister::readMaxLength()
{
    return static_cast<int64_t>(length(Limits::StringBytes));
}

std::string StringRegister::readText(bool ignoreCache)
{
    std::vector<uint8_t> bytes(length(Limits::StringBytes));
    read(bytes, ignoreCache);
    // Without a zero byte, find returns the end and the whole register is the text.
    return {bytes.begin(), std::ranges::find(bytes, 0)};
}

void StringRegister::writeText(std::string_view newText)
{
    std::vector<uint8_t> bytes(newText.begin(), newText.end());
    // Padding with zeros wipes the rest of a longer old text: "Cam" in 8 bytes is followed by 5
    // zeros. A text that fills the register gets no zero, which readText accepts.
    bytes.resize(length(Limits::StringBytes));
    write(bytes);
}

} // namespace GenApi
