#include "qxsdk/utils/TripleDes.h"

#include "foundation/infra/Print.h"
#include "foundation/utils/ByteReader.h"
#include "foundation/utils/Des.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Korva::Utils {

namespace {

constexpr size_t desSize = 8;

/// Two DES blocks; the 8-byte operations leave the second 0.
using Block = std::array<uint64_t, 2>;
using Stages = std::vector<Des>;

Block loadBlock(const uint8_t* bytes, size_t size)
{
    ByteReader in(bytes, size);
    return {in.be64(), size > desSize ? in.be64() : 0};
}

void storeBlock(const Block& block, uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(block[i / desSize] >> (56 - 8 * (i % desSize)));
}

Block operator^(const Block& left, const Block& right)
{
    return {left[0] ^ right[0], left[1] ^ right[1]};
}

Stages encryptionStages(const uint8_t* key, uint64_t length)
{
    if (!key || length == 0)
        return {};
    std::array<uint8_t, 3 * desSize> padded{};
    std::copy_n(key, std::min<uint64_t>(length, padded.size()), padded.begin());

    ByteReader in(padded);
    const Des first(in.be64());
    if (length <= desSize)
        return {first};
    const Des second(in.be64());
    return {first, second.inverse(), length <= 2 * desSize ? first : Des(in.be64())};
}

Stages inverseOf(const Stages& stages)
{
    Stages inverse;
    for (const Des& stage : stages)
        inverse.insert(inverse.begin(), stage.inverse());
    return inverse;
}

Block passStages(const Stages& stages, Block block, size_t blockSize)
{
    for (const Des& stage : stages) {
        if (blockSize == desSize) {
            block[0] = stage(block[0]);
            continue;
        }
        constexpr uint64_t rightHalf = 0xFFFFFFFF;
        if (&stage != &stages.front())
            block = {(block[0] & ~rightHalf) | block[1] >> 32, block[0] << 32 | (block[1] & rightHalf)};
        block = {stage(block[0]), stage(block[1])};
    }
    return block;
}

} // namespace

struct CTripleDes::Internal {
    Stages encryption;
    Stages decryption;
    size_t blockSize = desSize;
    std::optional<Block> iv;

    /// Returns the bytes processed.
    size_t process(bool encrypting, uint8_t* out, const uint8_t* in, size_t size) const
    {
        Block chain = iv.value_or(Block{});
        size_t done = 0;
        for (; size - done >= blockSize; done += blockSize) {
            const Block input = loadBlock(in + done, blockSize);
            const Block output = encrypting ? passStages(encryption, input ^ chain, blockSize)
                                            : passStages(decryption, input, blockSize) ^ chain;
            storeBlock(output, out + done, blockSize);
            if (iv)
                chain = encrypting ? output : input;
        }
        return done;
    }
};

CTripleDes::CTripleDes(const uint8_t* key, uint64_t keyLength, BlockType type, const uint8_t* iv)
    : m_internal(std::make_unique<Internal>())
{
    m_internal->encryption = encryptionStages(key, keyLength);
    m_internal->decryption = inverseOf(m_internal->encryption);
    if (type == blockType16 && keyLength > desSize)
        m_internal->blockSize = 2 * desSize;
    if (iv)
        m_internal->iv = loadBlock(iv, m_internal->blockSize);
}

CTripleDes::~CTripleDes() = default;

bool CTripleDes::encrypt(uint8_t* out, const uint8_t* in, uint64_t size)
{
    if (m_internal->encryption.empty())
        return false;
    const size_t done = m_internal->process(true, out, in, size);
    if (done != size)
        QX_PRINT(Error,
                 "CTripleDes::encrypt(): size is not the multiple of the 'BlockSize'!!! size(%zu), real_size(%zu)\n",
                 size, done);
    return done == size;
}

bool CTripleDes::decrypt(uint8_t* out, const uint8_t* in, uint64_t size)
{
    if (m_internal->decryption.empty())
        return false;
    const size_t done = m_internal->process(false, out, in, size);
    if (done != size)
        QX_PRINT(Error,
                 "CTripleDes::encrypt(): size is not the multiple of th 'BlockSize'!!! size(%zu), real_size(%zu)\n",
                 size, done);
    return done == size;
}

} // namespace Korva::Utils
