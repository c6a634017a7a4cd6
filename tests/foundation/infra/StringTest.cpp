/*
 * Drives CString through its editing, comparing and searching members and checks each result
 * against std::string, plain indices or literal values. The first test applies random edits to a
 * CString and a std::string side by side, so the standard class decides what is right. The later
 * tests fix what std::string cannot decide: the exact capacities, which members stop at a zero
 * byte, and the empty message of the range errors.
 */
#include "qxsdk/infra/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using Korva::Infra::CString;
using namespace std::string_literals;

// The object is a single pointer wide, so length and capacity cannot be kept beside the pointer. A
// new data member breaks this.
static_assert(sizeof(CString) == sizeof(void*));

TEST(String, EditsAgreeWithTheStandardStringAlsoWhenTheOperandIsTheStringItself)
{
    // The fixed seed makes each run take the same steps, so the step number in a failure is enough
    // to reproduce it.
    std::mt19937 random(1);
    // The bound is inclusive: upTo(1) is a coin toss and upTo(8) yields 0 to 8, the last of which
    // reaches the default case below.
    const auto upTo = [&](size_t last) { return random() % (last + 1); };
    const CString other = "The quick brown fox jumps over the lazy dog";
    CString actual;
    std::string expected;

    for (int step = 0; step < 20000; ++step) {
        // A reference, so in about half the steps the edited string is also its own operand. The
        // copy in text is taken before the edit and keeps the expected side free of that aliasing.
        const CString& source = upTo(1) ? actual : other;
        const std::string text = source.str();
        const size_t pos = upTo(expected.size());
        const size_t pos2 = upTo(text.size());
        // One draw in ten asks for npos, the others for up to 40 characters, which may also run
        // past the end and must then be cut there.
        const size_t n = upTo(9) ? upTo(40) : CString::npos;

        // Beyond 200 characters only erase is chosen, which keeps the strings short over 20000
        // steps.
        switch (expected.size() > 200 ? 0 : upTo(8)) {
        case 0: actual.erase(pos, n), expected.erase(pos, n); break;
        case 1: actual.append(source, pos2, n), expected.append(text, pos2, n); break;
        case 2: actual.assign(source, pos2, n), expected.assign(text, pos2, n); break;
        case 3: actual.insert(pos, source, pos2, n), expected.insert(pos, text, pos2, n); break;
        case 4: actual.replace(pos, n, source.c_str() + pos2), expected.replace(pos, n, text, pos2); break;
        // CString takes the fill character before the count, the reverse of std::string; insert in
        // the next case does the same.
        case 5: actual.resize('r', n % 64), expected.resize(n % 64, 'r'); break;
        case 6: actual.insert(pos, 'i', n % 8), expected.insert(pos, n % 8, 'i'); break;
        case 7: actual = actual + source, expected += text; break;
        default: actual += 'p', expected += 'p'; break;
        }
        ASSERT_EQ(actual.str(), expected) << "step " << step;
        // The edits never bring in a zero byte, so strlen finds the terminator exactly at the
        // expected length.
        ASSERT_EQ(std::strlen(actual.c_str()), expected.size());
        ASSERT_GE(actual.capacity(), expected.size());
    }
}

TEST(String, GrowsExactlyExceptByPushBackAndShrinksWhenShort)
{
    EXPECT_EQ(CString('x', 31).capacity(), 31U);
    EXPECT_EQ(CString('x', 32).capacity(), 32U);
    EXPECT_EQ(CString("abc").append(CString('x', 40)).capacity(), 43U);

    CString text;
    for (int count = 0; count < 125; ++count)
        text.push_back('x');
    // The value fits doubling from 31: 31, 62, 124, and 248 when the 125th character arrives. The
    // copy on the next line takes only the 125 it needs.
    EXPECT_EQ(text.capacity(), 248U);
    EXPECT_EQ(CString(text).capacity(), 125U);
    // Cutting to 32 characters keeps the large storage, cutting to 31 gives it up.
    EXPECT_EQ(text.erase(32).capacity(), 248U);
    EXPECT_EQ(text.erase(31).capacity(), 31U);

    text.reserve(100);
    // The length is 31 here, yet appending nothing keeps the reserved 100; only erase gave storage
    // back.
    EXPECT_EQ(text.append("").capacity(), 100U);
    EXPECT_THROW(text.reserve(CString::npos), std::bad_alloc);
    EXPECT_EQ(text.str(), std::string(31, 'x'));
}

TEST(String, SomeMembersStopAtAZeroByte)
{
    // The explicit length carries the zero byte and the two letters after it into the string.
    const CString five("ab\0de", 5);
    EXPECT_EQ(CString("x").append(five).str(), "xab\0de"s);
    EXPECT_EQ(five.substr(0, 5).str(), "ab");
    EXPECT_EQ(CString("xyz").replace(1, 1, five).str(), "xabz");
    // Equality stops at the zero byte while compare on the next line does not, so the same pair is
    // equal by one and different by the other.
    EXPECT_TRUE(CString("ab") == five);
    EXPECT_EQ(five.compare("ab"), 1);
    EXPECT_EQ(five.compare(0, 5, five), 0);
    EXPECT_EQ(five.find(CString("\0d", 2)), 2U);
    EXPECT_TRUE(CString(nullptr).empty());
    EXPECT_TRUE(CString(nullptr, 4).empty());
}

TEST(String, OrdersUnsignedBytes)
{
    // The last entry holds only if bytes compare as unsigned: as a signed char 0xC3 is negative
    // and would sort before "A".
    const char* ascending[] = {"", "A", "a", "ab", "\xC3"};
    for (size_t i = 0; i < std::size(ascending); ++i) {
        for (size_t j = 0; j < std::size(ascending); ++j) {
            const auto relations = [](const auto& a, const auto& b) {
                return std::vector{a == b, a != b, (a < b), a <= b, (a > b), a >= b};
            };
            // The strings ascend with their index, so the six relations between two strings must
            // match those between i and j.
            EXPECT_EQ(relations(CString(ascending[i]), CString(ascending[j])), relations(i, j));
            EXPECT_EQ(relations(CString(ascending[i]), ascending[j]), relations(i, j));
        }
    }
}

TEST(String, SearchesTakeThePositionBeforeTheCount)
{
    const CString text = "one two one";
    // The count 2 cuts "onX" to "on", which from position 1 on is found at 8.
    EXPECT_EQ(text.find("onX", 1, 2), 8U);
    EXPECT_EQ(text.rfind("onX", 7, 2), 0U);
    // Only the "w" counts, hence 5; with both letters the "t" at 4 would come first.
    EXPECT_EQ(text.find_first_of("wt", 0, 1), 5U);
    EXPECT_EQ(text.find_last_of("tw"), 5U);
    // An empty needle is found at the very end, position 11, but not one past it.
    EXPECT_EQ(text.find("", 11), 11U);
    EXPECT_EQ(text.find("", 12), CString::npos);
}

TEST(String, APositionBeyondTheEndThrowsWithoutAMessage)
{
    CString text = "abc";
    char buffer[4];
    // The string has length 3. Index 3 is already too far for at, while the others accept 3 as the
    // end and refuse 4, even with a count of 0.
    const std::function<void()> calls[] = {
        [&] { text.at(3); },          [&] { text.erase(4, 0); },       [&] { text.insert(4, "x"); },
        [&] { text.substr(4); },      [&] { text.replace(4, 0, ""); }, [&] { text.copy(buffer, 1, 4); },
        [&] { CString(text, 4, 0); }, [&] { text.compare(4, 0, ""); }, [&] { text.append(text, 4, 1); }};
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "call " << &call - calls;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "");
        }
    }
    EXPECT_EQ(text.str(), "abc");
}
