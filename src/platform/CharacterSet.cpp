#include "platform/CharacterSet.h"

#include <iconv.h>

#include <cstdint>

namespace Korva::Platform {

CharacterSet::CharacterSet(const char* name) : m_converter(iconv_open("UCS-2BE", name))
{
    if (reinterpret_cast<intptr_t>(m_converter) == -1)
        m_converter = nullptr;
}

CharacterSet::~CharacterSet()
{
    if (m_converter)
        iconv_close(m_converter);
}

char16_t CharacterSet::decode(std::string_view bytes)
{
    unsigned char value[2] = {};
    char* in = const_cast<char*>(bytes.data());
    char* out = reinterpret_cast<char*>(value);
    size_t inLeft = bytes.size();
    size_t outLeft = sizeof value;
    if (!m_converter || iconv(m_converter, &in, &inLeft, &out, &outLeft) != 0)
        return 0;
    return static_cast<char16_t>(value[0] << 8 | value[1]);
}

} // namespace Korva::Platform
