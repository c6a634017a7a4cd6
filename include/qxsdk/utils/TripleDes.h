#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>
#include <memory>

namespace Korva::Utils {

/// DES and Triple DES (FIPS 46-3), for formats and peers that ask for them; both are too weak for new designs.
class QX_API CTripleDes {
public:
    enum BlockType : int {
        blockType8 = 0,
        /// Not a standard: two blocks side by side, which exchange their inner halves between the three stages.
        blockType16 = 1,
    };

    /// A key of up to 8 bytes gives DES, always on 8-byte blocks; of up to 16, two-key Triple DES; of up to 24,
    /// three-key. Missing bytes are 0. With an iv, which is one block long, the mode is CBC, else ECB.
    CTripleDes(const uint8_t* key, uint64_t keyLength, BlockType type = blockType8, const uint8_t* iv = nullptr);
    ~CTripleDes();

    /// Each call starts from the iv and processes the whole blocks; out may be in. False if bytes are left over, or
    /// the key is empty, with which nothing is written.
    bool encrypt(uint8_t* out, const uint8_t* in, uint64_t size);
    bool decrypt(uint8_t* out, const uint8_t* in, uint64_t size);

private:
    struct Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Korva::Utils
