#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>
#include <memory>

/// Digests for formats and peers that ask for them. Neither withstands a deliberate collision. An object belongs to
/// one thread at a time. Once `final` or `hex` has finished it, they repeat the result, and `update` starts anew.
namespace Korva::Utils {

/// MD5 (RFC 1321).
class QX_API CMd5 {
public:
    CMd5();
    ~CMd5();

    void init();
    /// Null or no bytes do nothing.
    void update(const uint8_t* data, uint64_t length);
    /// Writes 16 bytes.
    void final(uint8_t* out);
    /// Writes 32 lowercase digits and no terminator.
    void hex(char* out);

private:
    struct Internal;
    const std::unique_ptr<Internal> m_internal;
};

/// SHA-1 (FIPS 180-4).
class QX_API CSha1 {
public:
    CSha1();
    ~CSha1();

    /// Null or no bytes do nothing.
    void update(const uint8_t* data, uint64_t length);
    /// Writes 20 bytes, or the first `size` of them.
    void final(uint8_t* out, uint64_t size);
    /// Writes 40 lowercase digits and a terminator, or the first `size` of these.
    void hex(char* out, uint64_t size);

private:
    struct Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Korva::Utils
