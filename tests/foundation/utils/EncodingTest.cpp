/*
 * Compares conversions between code page 936, Windows-1252, UTF-8 and 16-bit characters with
 * iconv, and pins down the edge cases by hand. The counts returned differ in meaning between the
 * functions: bytes, characters, a needed size or an error. Output is often prefilled with question
 * marks, which shows where zeros were written and where nothing was. The last test covers bounded
 * string functions and dotted addresses.
 */
#include "qxsdk/utils/Encoding.h"

#include "qxsdk/utils/TextFunctions.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Korva;
using namespace Korva::Utils;
using std::string;

namespace {

uint8_t* bytesOf(const string& text)
{
    return reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
}

/// Leaves out what the character set does not define.
string iconvToUtf8(const string& characterSet, const string& input)
{
    writeFile("input", input);
    return runCommand("iconv -c -t UTF-8 -f " + characterSet + " input").output;
}

string gbkOf(uint16_t character)
{
    string bytes(2, '\0');
    bytes.resize(std::max(uni2char(character, bytesOf(bytes), 2), 0));
    return bytes;
}

} // namespace

TEST(Encoding, EveryPairOfCodePage936AgreesWithIconvAndConvertsBack)
{
    string all;
    string reversible;
    for (int pair = 0x8101; pair <= 0xFEFF; ++pair) {
        const string bytes = {static_cast<char>(pair >> 8), static_cast<char>(pair)};
        uint16_t character = 0;
        if (char2uni(bytesOf(bytes), 2, &character) == 2) {
            all += bytes;
            // Characters up to 0xFF become a single byte on the way back, so their pairs cannot
            // return.
            reversible += character > 0xFF ? bytes : "";
        }
    }
    // The comparison with iconv covers just the pairs accepted above; this bound fails if the
    // table has lost some.
    EXPECT_GE(all.size() / 2, 21791);
    string text(2 * all.size(), '?');
    text.resize(Gb2312TUtf8(all.c_str(), bytesOf(text), static_cast<int>(text.size())));
    EXPECT_TRUE(text == iconvToUtf8("GBK", all));

    text = iconvToUtf8("GBK", reversible);
    string back(reversible.size() + 1, '?');
    // The result counts characters, although each takes two bytes of the buffer.
    EXPECT_EQ(utf8TGb2312(bytesOf(text), back.data(), static_cast<int>(text.size()), static_cast<int>(back.size())),
              reversible.size() / 2);
    EXPECT_TRUE(back == reversible + '\0');
}

TEST(Encoding, CodePage936FoldsSomeCharactersOneWay)
{
    constexpr uint16_t folds[][2] = {{0x0100, 0x0101}, {0x203E, 0xFFE3}, {0x3192, 0x4E00},
                                     {0x3236, 0x8D22}, {0xF900, 0x8C48}, {0xFA16, 0x8C6C}};
    for (const auto [from, to] : folds) {
        // Without this, two characters that both lack a mapping would compare equal as empty
        // strings.
        EXPECT_EQ(gbkOf(from).size(), 2) << from;
        EXPECT_EQ(gbkOf(from), gbkOf(to)) << from;
    }
    EXPECT_EQ(gbkOf(0x2218), "\xA1\xE3");
    EXPECT_EQ(gbkOf(0x00B0), "\xB0");
    // This holds in one direction: the byte 0x80 does decode to this character in the next test.
    EXPECT_EQ(gbkOf(0x20AC), "");
}

TEST(Encoding, CodePage936StopsAtWhatIsUnmappedOrDoesNotFit)
{
    std::vector<uint16_t> values(5, 9);
    // 0x81 0x7F is no pair, so decoding stops after two characters; the rest of the limit of 4 is
    // zeroed and the fifth value stays 9.
    EXPECT_EQ(Gb2312ToUni("\x80\xD6\xD0\x81\x7Fz", values.data(), 4), 2);
    EXPECT_EQ(values, (std::vector<uint16_t>{0x20AC, 0x4E2D, 0, 0, 9}));
    EXPECT_EQ(Gb2312ToUni("a\xD6", values.data(), 4), 2);
    EXPECT_EQ(values[1], 0xD6);

    const uint16_t text[] = {'a', 0x4E2D, 0x20AC};
    string out(8, '?');
    // The pair would take the second and third byte, which leaves no room for a terminator, so it
    // is dropped.
    EXPECT_EQ(UniTGb2312(text, 2, out.data(), 3), 1);
    EXPECT_EQ(out, string("a\0\0?????", 8));
    // An unmapped character fails the whole text instead of shortening it.
    EXPECT_EQ(UniTGb2312(text, 3, out.data(), 8), 0);
}

TEST(Encoding, Windows1252AgreesWithIconvUpToAnUndefinedByte)
{
    string defined;
    for (int byte = 0; byte < 256; ++byte) {
        if (string("\x81\x8D\x8F\x90\x9D").find(static_cast<char>(byte)) == string::npos)
            defined += static_cast<char>(byte);
    }
    const string input = defined + "\x81z";
    const string expected = iconvToUtf8("CP1252", defined) + string(2, '\0');
    const int needed = static_cast<int>(expected.size());
    string out(expected.size(), '?');
    // One byte too few: the result is the size needed and nothing is written. The first converted
    // byte would be a zero, so the question mark in its place proves that.
    EXPECT_EQ(cp1252_to_utf8(bytesOf(out), needed - 1, bytesOf(input), static_cast<int>(input.size())), needed);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(cp1252_to_utf8(bytesOf(out), needed, bytesOf(input), static_cast<int>(input.size())), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(cp1252_to_utf8(bytesOf(out), needed, bytesOf(input), 0), -1);
}

TEST(Encoding, Utf8SkipsWhatIsInvalidAndDropsWhatDoesNotFit)
{
    // An overlong form, a stray continuation, four bytes, and a sequence that the limit cuts.
    const string text = "a\xC0\x80\xBF\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC";
    std::vector<uint16_t> values(text.size());
    values.resize(utf8_mbstowcs(values.data(), bytesOf(text), static_cast<int>(text.size()) - 1));
    // U+1F600 keeps just its low 16 bits.
    EXPECT_EQ(values, (std::vector<uint16_t>{'a', 0xE9, 0xF600}));

    const uint16_t wide[] = {0xE9, 0x20AC, 'b', 0};
    string out(5, '?');
    // E9 takes two of the four bytes, the three of 20AC no longer fit, and b still does: 3 in all,
    // without a terminator.
    EXPECT_EQ(utf8_wcstombs(bytesOf(out), wide, 4), 3);
    EXPECT_EQ(out, "\xC3\xA9"
                   "b??");

    const std::tuple<const char*, int, int> firsts[] = {{"", 0, 0},
                                                        {"z", 'z', 1},
                                                        {"\xE2\x82\xAC", 0x20AC, 3},
                                                        {"\xE2\x82", 0, 0},
                                                        {"\x82z", 0, 0},
                                                        {"\xF0\x9F\x98\x80", 0, 0},
                                                        {"\xE2\x82z", 0x82, 3}};
    for (const auto& [first, value, length] : firsts) {
        int found = -1;
        EXPECT_EQ(GetUnicodeFromUtf8(first, &found), value) << first;
        EXPECT_EQ(found, length) << first;
    }
}

TEST(TextFunctions, StayWithinTheirBuffers)
{
    char buffer[6];
    EXPECT_EQ(snprintf_x(buffer, sizeof buffer, "%s", string("1234567").c_str()), 5);
    EXPECT_EQ(Utils::strncat(buffer, sizeof buffer, "x", 1), 0);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(Utils::strncpy(buffer, sizeof buffer, "abcdefg", 99), 5);
    EXPECT_EQ(Utils::strncpy(buffer, sizeof buffer, "abc", 2), 2);
    EXPECT_EQ(Utils::strncpy(buffer, 0, "x", 1), 0);
    // The result is the count cut to the free room, not the number appended: 6 - 1 - 2 gives 3
    // here for a single x.
    EXPECT_EQ(Utils::strncat(buffer, sizeof buffer, "x", 9), 3);
    EXPECT_EQ(Utils::strncat(buffer, sizeof buffer, "yz!", 9), 2);
    EXPECT_STREQ(buffer, "abxyz");

    char address[16];
    EXPECT_EQ(stringToIp("192.168.1.2").value, 0xC0A80102);
    EXPECT_STREQ(ipToString({0xC0A80102}, address, sizeof address), "192.168.1.2");
    // Parts fill from the left and missing ones are zero, so this is 10.1.0.0.
    EXPECT_EQ(stringToIp("10.1").value, 0x0A010000);
    EXPECT_EQ(stringToIp(nullptr).value, 0);
}
