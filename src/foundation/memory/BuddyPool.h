#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace Korva::Memory {

/// Hands out a region in blocks of 2^k pages, and merges a freed block with its free neighbour. It never touches the
/// region itself. Any thread may call any member.
class BuddyPool {
public:
    BuddyPool(uint8_t* base, size_t pageCount, size_t pageSize);

    /// The smallest block that holds that many bytes; empty if there is none.
    std::span<uint8_t> allocate(size_t size);
    /// Ignores what is not an allocated block of this pool.
    void release(const void* block);

    bool contains(const void* address) const;
    size_t freeBytes() const;
    size_t bookkeepingBytes() const;
    /// One line for each free list and each block on it.
    std::vector<std::string> describeFreeLists() const;

private:
    /// A page, or the head of a circular list of free blocks.
    struct Node {
        int tag = 0; ///< For a block's first page its order + 1, negated while it is allocated; otherwise 0.
        Node* previous = nullptr;
        Node* next = nullptr;
    };

    size_t indexOf(const Node& page) const { return static_cast<size_t>(&page - m_pages.data()); }
    void pushFree(size_t index, size_t order);
    static void unlink(Node& page);

    uint8_t* const m_base;
    const size_t m_pageSize;
    mutable std::mutex m_mutex;
    std::vector<Node> m_pages;
    std::vector<Node> m_freeLists; ///< By order.
    size_t m_freePages;
};

} // namespace Korva::Memory
