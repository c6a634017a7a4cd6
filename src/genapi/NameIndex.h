#pragma once

#include "genapi/nodes/Node.h"

namespace GenApi {

/// Finds nodes by name. Open addressing, because resolving references is the largest part of loading a description.
class NameIndex {
public:
    /// Null if there is none.
    Node* find(std::string_view name) const { return m_slots[position(name, hashOf(name))].node; }

    /// Of two nodes with one name, the first stays.
    void insert(Node& node)
    {
        if (++m_count * 2 > m_slots.size()) {
            for (const Slot& slot : std::exchange(m_slots, std::vector<Slot>(m_slots.size() * 4))) {
                if (slot.node)
                    place(slot);
            }
        }
        place({hashOf(node.GetName()), &node});
    }

private:
    struct Slot {
        size_t hash = 0;
        Node* node = nullptr;
    };

    static size_t hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }

    /// The slot that holds the name, or the free one where it belongs.
    size_t position(std::string_view name, size_t hash) const
    {
        for (size_t probe = hash;; ++probe) {
            const size_t at = probe & (m_slots.size() - 1);
            const Slot& slot = m_slots[at];
            if (!slot.node || (slot.hash == hash && slot.node->GetName() == name))
                return at;
        }
    }

    void place(const Slot& entry)
    {
        Slot& slot = m_slots[position(entry.node->GetName(), entry.hash)];
        if (!slot.node)
            slot = entry;
    }

    /// A power of two, and at most half full.
    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    size_t m_count = 0;
};

} // namespace GenApi
