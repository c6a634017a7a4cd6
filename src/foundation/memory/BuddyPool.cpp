/*
 * Implements a buddy allocator whose whole state lies in page nodes and list heads beside the
 * region. Free blocks hang on one circular list per order, linked through the node of their first
 * page. allocate takes a block from the smallest sufficient order and splits it, and release
 * undoes such splits by merging buddies. The tag of a first page tells both the order and whether
 * the block is free, so both paths must keep tags and lists in step.
 */
#include "foundation/memory/BuddyPool.h"

#include <bit>
#include <cstdio>

namespace Korva::Memory {

namespace {

constexpr size_t pagesIn(size_t order)
{
    return size_t{1} << order;
}

constexpr int freeTag(size_t order)
{
    // Adding 1 keeps order 0 apart from the tag 0 of pages that do not begin a block.
    return static_cast<int>(order) + 1;
}

} // namespace

BuddyPool::BuddyPool(uint8_t* base, size_t pageCount, size_t pageSize)
    : m_base(base), m_pageSize(pageSize), m_pages(pageCount), m_freeLists(std::bit_width(pageCount)),
      m_freePages(pageCount)
{
    // The largest blocks first, so that each starts at a multiple of its size.
    size_t index = 0;
    // Each set bit of the page count becomes one block: 13 pages give 8 at page 0, 4 at page 8 and
    // 1 at page 12. With no pages there are no lists, and every allocation comes back empty.
    for (size_t order = m_freeLists.size(); order-- > 0;) {
        Node& head = m_freeLists[order];
        head = {freeTag(order), &head, &head};
        if (pageCount & pagesIn(order)) {
            pushFree(index, order);
            index += pagesIn(order);
        }
    }
}

std::span<uint8_t> BuddyPool::allocate(size_t size)
{
    if (size == 0)
        return {};
    // The order whose block just covers the size: with pages of 4096, 4096 bytes give order 0,
    // 4097 give 1 and 12289 give 2.
    const size_t wanted = std::bit_width((size - 1) / m_pageSize);

    const std::lock_guard lock(m_mutex);
    size_t order = wanted;
    // A head that points to itself is an empty list.
    while (order < m_freeLists.size() && m_freeLists[order].next == &m_freeLists[order])
        ++order;
    if (order >= m_freeLists.size())
        return {};

    size_t index = indexOf(*m_freeLists[order].next);
    unlink(m_pages[index]);
    // The lower half goes back and the upper half is split on. Wanting order 1 from an order 3
    // block at page 0 frees pages 0 to 3 and 4 to 5, and hands out 6 to 7.
    while (order > wanted) {
        pushFree(index, --order);
        index += pagesIn(order);
    }
    m_pages[index].tag = -freeTag(order);
    m_freePages -= pagesIn(order);
    return {m_base + index * m_pageSize, pagesIn(order) * m_pageSize};
}

void BuddyPool::release(const void* block)
{
    if (!contains(block))
        return;
    size_t index = static_cast<size_t>(static_cast<const uint8_t*>(block) - m_base) / m_pageSize;

    const std::lock_guard lock(m_mutex);
    // Only the first page of an allocated block has a negative tag, so a second release or a page
    // further inside a block ends here.
    if (m_pages[index].tag >= 0)
        return;
    auto order = static_cast<size_t>(-m_pages[index].tag - 1);
    m_pages[index].tag = 0;
    m_freePages += pagesIn(order);

    for (;; ++order) {
        // Blocks start at multiples of their size, so flipping one bit finds the other half.
        // Releasing pages 6 to 7 checks page 4, then page 0 at order 2.
        const size_t buddy = index ^ pagesIn(order);
        // A buddy that is allocated, or split into smaller blocks, has another tag and stops the
        // merging.
        if (buddy >= m_pages.size() || m_pages[buddy].tag != freeTag(order))
            break;
        unlink(m_pages[buddy]);
        // Clears the flipped bit, which gives the start of the lower half.
        index &= buddy;
    }
    pushFree(index, order);
}

bool BuddyPool::contains(const void* address) const
{
    // An address below the base wraps to a huge number, so one comparison checks both ends. No
    // lock is needed, as neither the base nor the page count changes after construction.
    return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_base) < m_pages.size() * m_pageSize;
}

size_t BuddyPool::freeBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_freePages * m_pageSize;
}

size_t BuddyPool::bookkeepingBytes() const
{
    return (m_pages.size() + m_freeLists.size()) * sizeof(Node);
}

std::vector<std::string> BuddyPool::describeFreeLists() const
{
    std::vector<std::string> lines;
    char line[160];
    const std::lock_guard lock(m_mutex);
    for (const Node& head : m_freeLists) {
        const int list = head.tag - 1;
        std::snprintf(line, sizeof line, "BufferList id:%d, order(%d) head(%p), headpre(%p)next(%p)\n", list, head.tag,
                      static_cast<const void*>(&head), static_cast<void*>(head.previous),
                      static_cast<void*>(head.next));
        lines.emplace_back(line);
        int position = 0;
        for (Node* page = head.next; page != &head; page = page->next) {
            std::snprintf(line, sizeof line, "bufflist(%d)id: %d, realIdx(%d)self(%p)order(%d) pre(%p), next(%p)\n",
                          list, position++, static_cast<int>(indexOf(*page)), static_cast<void*>(page), page->tag,
                          static_cast<void*>(page->previous), static_cast<void*>(page->next));
            lines.emplace_back(line);
        }
    }
    return lines;
}

void BuddyPool::pushFree(size_t index, size_t order)
{
    Node& head = m_freeLists[order];
    Node& page = m_pages[index];
    // Takes head.next before it is overwritten below. On an empty list that is the head itself, so
    // the same steps link both ends.
    page = {freeTag(order), &head, head.next};
    head.next->previous = &page;
    head.next = &page;
}

void BuddyPool::unlink(Node& page)
{
    page.previous->next = page.next;
    page.next->previous = page.previous;
    // Also clears the tag, so the page no longer passes for a free block when it is split or
    // merged.
    page = {};
}

} // namespace Korva::Memory
