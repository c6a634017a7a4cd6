#include "qxsdk/utils/Digest.h"

#include "foundation/utils/ByteReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <string>

namespace Korva::Utils {

namespace {

constexpr size_t blockSize = 64;
using Block = std::array<uint8_t, blockSize>;

struct Md5 {
    using State = std::array<uint32_t, 4>;
    static constexpr State initial = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    static constexpr std::endian byteOrder = std::endian::little;

    static State compress(const State& state, const Block& block)
    {
        static constexpr uint32_t sines[64] = {
            0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
            0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
            0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
            0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
            0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
            0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
            0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
            0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
        };
        static constexpr int rotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

        ByteReader in(block);
        uint32_t words[16];
        std::ranges::generate(words, [&] { return in.le32(); });

        auto [a, b, c, d] = state;
        for (int i = 0; i < 64; ++i) {
            uint32_t sum = a + sines[i];
            switch (i / 16) {
            case 0: sum += ((b & c) | (~b & d)) + words[i]; break;
            case 1: sum += ((d & b) | (~d & c)) + words[(5 * i + 1) % 16]; break;
            case 2: sum += (b ^ c ^ d) + words[(3 * i + 5) % 16]; break;
            default: sum += (c ^ (b | ~d)) + words[7 * i % 16]; break;
            }
            a = d;
            d = c;
            c = b;
            b += std::rotl(sum, rotations[i / 16][i % 4]);
        }
        return {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
    }
};

struct Sha1 {
    using State = std::array<uint32_t, 5>;
    static constexpr State initial = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    static constexpr std::endian byteOrder = std::endian::big;

    static State compress(const State& state, const Block& block)
    {
        ByteReader in(block);
        uint32_t words[80];
        for (int i = 0; i < 80; ++i)
            words[i] = i < 16 ? in.be32() : std::rotl(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);

        auto [a, b, c, d, e] = state;
        for (int i = 0; i < 80; ++i) {
            uint32_t sum = std::rotl(a, 5) + e + words[i];
            switch (i / 20) {
            case 0: sum += ((b & c) | (~b & d)) + 0x5A827999; break;
            case 1: sum += (b ^ c ^ d) + 0x6ED9EBA1; break;
            case 2: sum += ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDC; break;
            default: sum += (b ^ c ^ d) + 0xCA62C1D6; break;
            }
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = sum;
        }
        return {state[0] + a, state[1] + b, state[2] + c, state[3] + d, state[4] + e};
    }
};

/// The buffering and padding that both algorithms share.
template <class Algorithm>
class Digest {
public:
    using Result = std::array<uint8_t, sizeof(typename Algorithm::State)>;

    void update(const uint8_t* data, uint64_t length)
    {
        if (!data || length == 0)
            return;
        m_result.reset();
        absorb({data, length});
    }

    const Result& finish()
    {
        if (!m_result) {
            pad();
            Result result;
            for (size_t i = 0; i < m_state.size(); ++i)
                std::ranges::copy(bytesOf(m_state[i]), result.begin() + 4 * i);
            *this = {};
            m_result = result;
        }
        return *m_result;
    }

    std::string hex()
    {
        std::string text;
        for (const uint8_t byte : finish())
            text += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 0xF]};
        return text;
    }

private:
    template <class Word>
    static std::array<uint8_t, sizeof(Word)> bytesOf(Word word)
    {
        auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Word)>>(word);
        if (Algorithm::byteOrder != std::endian::native)
            std::ranges::reverse(bytes);
        return bytes;
    }

    void absorb(std::span<const uint8_t> data)
    {
        while (!data.empty()) {
            const size_t filled = m_length % blockSize;
            const size_t taken = std::min(data.size(), blockSize - filled);
            std::copy_n(data.begin(), taken, m_block.begin() + filled);
            data = data.subspan(taken);
            m_length += taken;
            if (filled + taken == blockSize)
                m_state = Algorithm::compress(m_state, m_block);
        }
    }

    /// A one bit, then zeros until the length in bits ends a block.
    void pad()
    {
        static constexpr Block padding = {0x80};
        const auto bitCount = bytesOf(m_length * 8);
        absorb(std::span(padding).first(blockSize - (m_length + bitCount.size()) % blockSize));
        absorb(bitCount);
    }

    typename Algorithm::State m_state = Algorithm::initial;
    uint64_t m_length = 0;
    Block m_block{};
    std::optional<Result> m_result;
};

} // namespace

struct CMd5::Internal {
    Digest<Md5> digest;
};

CMd5::CMd5() : m_internal(std::make_unique<Internal>()) {}

CMd5::~CMd5() = default;

void CMd5::init()
{
    m_internal->digest = {};
}

void CMd5::update(const uint8_t* data, uint64_t length)
{
    m_internal->digest.update(data, length);
}

void CMd5::final(uint8_t* out)
{
    std::ranges::copy(m_internal->digest.finish(), out);
}

void CMd5::hex(char* out)
{
    std::ranges::copy(m_internal->digest.hex(), out);
}

struct CSha1::Internal {
    Digest<Sha1> digest;
};

CSha1::CSha1() : m_internal(std::make_unique<Internal>()) {}

CSha1::~CSha1() = default;

void CSha1::update(const uint8_t* data, uint64_t length)
{
    m_internal->digest.update(data, length);
}

void CSha1::final(uint8_t* out, uint64_t size)
{
    const auto& result = m_internal->digest.finish();
    std::copy_n(result.begin(), std::min<uint64_t>(size, result.size()), out);
}

void CSha1::hex(char* out, uint64_t size)
{
    const std::string text = m_internal->digest.hex();
    std::copy_n(text.c_str(), std::min<uint64_t>(size, text.size() + 1), out);
}

} // namespace Korva::Utils
