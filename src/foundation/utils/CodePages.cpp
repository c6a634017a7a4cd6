#include "foundation/utils/CodePageFolds.h"
#include "platform/CharacterSet.h"
#include "qxsdk/utils/Encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Korva::Utils {

namespace {

constexpr uint8_t firstLead = 0x81;
constexpr uint8_t lastLead = 0xFE;
constexpr uint8_t euroByte = 0x80;
constexpr uint16_t euroSign = 0x20AC;

/// The two-byte characters, asked of the system once. A pair is lead << 8 | trail; 0 stands for none.
struct CodePage936 {
    static const CodePage936& instance()
    {
        static const CodePage936 tables;
        return tables;
    }

    CodePage936()
    {
        Platform::CharacterSet set("GBK");
        for (int pair = firstLead << 8; pair <= (lastLead << 8 | 0xFF); ++pair) {
            const char bytes[] = {static_cast<char>(pair >> 8), static_cast<char>(pair)};
            characterOf[pair] = set.decode({bytes, sizeof bytes});
            pairOf[characterOf[pair]] = static_cast<uint16_t>(pair);
        }
        pairOf[0] = 0;
        for (const Fold fold : codePage936Folds()) {
            if (pairOf[fold.from] == 0)
                pairOf[fold.from] = pairOf[fold.to];
        }
    }

    std::array<uint16_t, 0x10000> characterOf{};
    std::array<uint16_t, 0x10000> pairOf{};
};

/// 0 for an undefined byte.
uint16_t decodeWindows1252(uint8_t byte)
{
    static const auto table = [] {
        Platform::CharacterSet set("CP1252");
        std::array<uint16_t, 256> characters{};
        for (size_t i = 0; i < characters.size(); ++i) {
            const auto code = static_cast<char>(i);
            characters[i] = set.decode({&code, 1});
        }
        return characters;
    }();
    return table[byte];
}

} // namespace

int char2uni(const uint8_t* s, int n, uint16_t* out)
{
    if (n < 1)
        return -1;
    if (s[0] < firstLead || s[0] > lastLead || n == 1 || s[1] == 0) {
        *out = s[0] == euroByte ? euroSign : s[0];
        return 1;
    }
    *out = CodePage936::instance().characterOf[s[0] << 8 | s[1]];
    return *out != 0 ? 2 : -1;
}

int uni2char(uint16_t wc, uint8_t* out, int n)
{
    const int length = wc <= 0xFF ? 1 : 2;
    const uint16_t code = length == 1 ? wc : CodePage936::instance().pairOf[wc];
    if (code == 0 || length > n)
        return -1;
    if (length == 2)
        *out++ = static_cast<uint8_t>(code >> 8);
    *out = static_cast<uint8_t>(code);
    return length;
}

int Gb2312ToUni(const char* in, uint16_t* out, int max)
{
    if (!in || !out)
        return 0;
    std::fill_n(out, max, 0);
    int written = 0;
    for (const auto* next = reinterpret_cast<const uint8_t*>(in); written < max && *next != 0; ++written) {
        const int length = char2uni(next, 2, out + written);
        if (length < 0)
            break;
        next += length;
    }
    return written;
}

int UniTGb2312(const uint16_t* in, int count, char* out, int size)
{
    if (!in || !out)
        return 0;
    std::fill_n(out, size, '\0');
    int converted = 0;
    for (int written = 0; converted < count && in[converted] != 0; ++converted) {
        uint8_t bytes[2];
        const int length = uni2char(in[converted], bytes, sizeof bytes);
        if (length < 0)
            return 0;
        if (length >= size - written)
            break;
        std::copy_n(bytes, length, out + written);
        written += length;
    }
    return converted;
}

int Gb2312TUtf8(const char* in, uint8_t* out, int size)
{
    if (!in || !out)
        return 0;
    std::vector<uint16_t> values(std::strlen(in) + 1);
    Gb2312ToUni(in, values.data(), static_cast<int>(values.size()));
    const int written = utf8_wcstombs(out, values.data(), size);
    if (written < size)
        out[written] = 0;
    return written;
}

int utf8TGb2312(const uint8_t* in, char* out, int n, int size)
{
    if (!in)
        return 0;
    std::vector<uint16_t> values(strnlen(reinterpret_cast<const char*>(in), static_cast<size_t>(std::max(n, 0))) + 1);
    return UniTGb2312(values.data(), utf8_mbstowcs(values.data(), in, n), out, size);
}

int cp1252_to_utf8(uint8_t* out, int outSize, const uint8_t* in, int n)
{
    if (!in || n <= 0)
        return -1;
    std::vector<uint8_t> text;
    bool defined = true;
    for (int i = 0; i < n; ++i) {
        const uint16_t character = decodeWindows1252(in[i]);
        defined = defined && (character != 0 || in[i] == 0);
        uint8_t bytes[3];
        text.insert(text.end(), bytes, bytes + utf8_wctomb(bytes, defined ? character : 0, sizeof bytes));
    }
    if (static_cast<int>(text.size()) > outSize)
        return static_cast<int>(text.size());
    std::ranges::copy(text, out);
    return 0;
}

} // namespace Korva::Utils
