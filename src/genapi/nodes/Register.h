#pragma once

#include "genapi/Bytes.h"
#include "genapi/nodes/Node.h"

namespace GenApi {

class Port;

/// Bytes at an address of a port, and their cache. The base of all register kinds, and by itself the kind Register.
class Register : public Node, public IRegister {
public:
    explicit Register(Origin&& origin, EInterfaceType type = intfIRegister) : Node(std::move(origin), type) {}

    void Get(uint8_t* buffer, int64_t length, bool verify, bool ignoreCache) final;
    void Set(const uint8_t* buffer, int64_t length, bool verify) final;
    int64_t GetLength() final;
    int64_t GetAddress() final;

    /// The address after the register's last byte, if that is a constant and its address is not negative.
    std::optional<size_t> fixedEnd() const;

protected:
    void loadProperty(const Property& property) override;
    void finishLoading() override;

    /// Throws if the length is negative or above `limit`.
    size_t length(int64_t limit);
    void read(MutableBytes bytes, bool ignoreCache);
    void write(Bytes bytes);

    bool isWriteOnly();
    uint64_t& lastWritten();

private:
    /// A part of the address that is worked out at run time: a node's value times a factor.
    struct AddressTerm {
        Node* node;
        /// Not set: the register's length.
        Operand factor;
    };

    struct Extent {
        int64_t address = 0;
        size_t size = 0;

        bool operator==(const Extent&) const = default;
        bool overlaps(const Extent& other) const;
    };

    EAccessMode ownAccess() final;
    void dropCache() final { m_isCached = false; }

    void loadIndex(const Property& property);
    Port& port();
    int64_t address();
    size_t checkedSize(const void* buffer, int64_t size);
    void remember(Bytes bytes);
    void spreadWrite(bool succeeded);

    Node* m_port = nullptr;
    int64_t m_fixedAddress = 0;
    std::vector<AddressTerm> m_addressTerms;
    Operand m_length;
    EAccessMode m_accessMode = RO;

    /// Where the register was last read or written; what the cache holds.
    Extent m_extent;
    bool m_isCached = false;
    std::vector<uint8_t> m_cache;
};

} // namespace GenApi
