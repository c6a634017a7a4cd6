#pragma once

#include "platform/Thread.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace Korva::GenICam {

/// What stands in a slot beside its object, for good: nothing, unless callers keep an address of the slot's own.
struct NoFace {};

/// The objects that a front end lends to its callers, each named by a token of its slot's index and generation.
/// A token that was given back already, also through a copy of the record that carried it, or that was never handed
/// out, names no object, and is told apart at the cost of a bounds check and one compare-and-swap; so a caller's
/// second release, or a record of garbage, gets an answer rather than freed memory. A slot's memory is never freed
/// nor used for anything else, and an object ends only once no call uses it any more.
///
/// With `Spare` 0 the free slots lie in a stack without a lock for each processor, from which a thread takes on the
/// processor that it runs on, so that cameras fetching on threads of their own meet only where a thread moves between
/// two steps; a slot goes back to the stack it came from, the slot freed last, still in the cache, going out first.
/// Neither handing out nor ending an object takes a lock then, nor does a use. With `Spare` above 0 they lie in
/// one queue under a mutex, and the slot freed first goes out first, and only once the queue holds more than `Spare`
/// free ones, so that a face names another object only after at least that many more were freed.
///
/// `Face` is built once in each slot, for callers that keep an address of the slot's instead of a token;
/// `face.begin(object)` runs before an object's token is out, and `face.end()` before the object goes.
template <class T, class Face = NoFace, uint32_t Spare = 0>
class TLiveSlots {
    struct Slot;

public:
    using Token = uint64_t;

    /// Slots are made in chunks of 1 << ChunkBits, each for one shard.
    static constexpr uint32_t ChunkBits = 6;

    /// One call's use of a live object, which keeps the object while it lasts, even past the end of its life.
    class Use {
    public:
        Use() = default;
        Use(Use&& other) noexcept : m_table(other.m_table), m_slot(std::exchange(other.m_slot, nullptr)) {}
        Use& operator=(Use&&) = delete;
        ~Use()
        {
            if (m_slot)
                m_table->dropUser(*m_slot, 0, Drop::use);
        }

        explicit operator bool() const { return m_slot != nullptr; }
        T& operator*() const { return m_slot->object(); }
        T* operator->() const { return &m_slot->object(); }

    private:
        friend TLiveSlots;
        Use(TLiveSlots* table, Slot* slot) : m_table(table), m_slot(slot) {}

        TLiveSlots* m_table = nullptr;
        Slot* m_slot = nullptr;
    };

    TLiveSlots() = default;
    TLiveSlots(const TLiveSlots&) = delete;
    TLiveSlots& operator=(const TLiveSlots&) = delete;

    /// Ends the objects that are left. A table that callers may still use when the process ends is never destroyed.
    ~TLiveSlots()
    {
        for (uint32_t chunk = 0; chunk < m_chunkCount; ++chunk) {
            Slot* const slots = m_chunks[chunk].load(std::memory_order_relaxed);
            for (uint32_t i = 0; i < ChunkSlots; ++i) {
                if (users(slots[i].state.load(std::memory_order_relaxed)) != 0)
                    slots[i].object().~T();
            }
            delete[] slots;
        }
    }

    /// Makes an object of `args` with one user, its life, and answers its token, which is never 0; 0 when memory is
    /// short.
    template <class... Args>
    Token add(Args&&... args) noexcept
    {
        Slot* const slot = take(m_shards[thisProcessorsShard()]);
        if (!slot)
            return 0;
        try {
            ::new (static_cast<void*>(slot->storage)) T(std::forward<Args>(args)...);
        } catch (...) {
            giveBack(*slot);
            return 0;
        }
        if constexpr (requires { slot->face.begin(slot->object()); })
            slot->face.begin(slot->object());
        const uint32_t generation = generationOf(slot->state.load(std::memory_order_relaxed)) + 1;
        slot->state.store(stateOf(generation, 1), std::memory_order_release);
        return tokenOf(generation, slot->index);
    }

    /// A use of the object that the token names; empty for any other value.
    Use use(Token token) noexcept
    {
        Slot* const slot = slotOf(token);
        return slot && join(*slot, generationOf(token)) ? Use(this, slot) : Use();
    }

    /// Ends the life that the token names: true for the first call with a live token, false for every other value.
    /// The object goes with its last use.
    bool retire(Token token) noexcept
    {
        Slot* const slot = slotOf(token);
        return slot && dropUser(*slot, generationOf(token), Drop::life);
    }

    /// For objects with counted owners, the first of whom is its life: one owner more, false for a token that names
    /// no object.
    bool addOwner(Token token) noexcept
    {
        Slot* const slot = slotOf(token);
        return slot && join(*slot, generationOf(token));
    }

    /// One owner fewer, the last ending the object's life; false for a token that names no object.
    bool dropOwner(Token token) noexcept
    {
        Slot* const slot = slotOf(token);
        return slot && dropUser(*slot, generationOf(token), Drop::owner);
    }

    /// The face of a live object's slot.
    Face& faceOf(Token token) noexcept { return slotOf(token)->face; }

    /// The token of an object of this table, from its address; 0 once its life has ended.
    static Token tokenOf(const T& object) noexcept
    {
        const Slot& slot = slotOf(object);
        const uint32_t generation = generationOf(slot.state.load(std::memory_order_acquire));
        return isLive(generation) ? tokenOf(generation, slot.index) : 0;
    }

    /// The face of an object's slot, which stays when the object goes.
    static const Face& faceOf(const T& object) noexcept { return slotOf(object).face; }

private:
    static constexpr uint32_t ChunkSlots = 1u << ChunkBits;
    static constexpr uint32_t MaxChunks = 1u << 13; ///< half a million objects at a time
    static constexpr uint32_t ShardCount = Spare == 0 ? 16 : 1;
    static constexpr uint32_t NoSlot = UINT32_MAX;

    /// A slot's state: its generation in the high half, odd while an object lives in it, and in the low half the count
    /// of its users, which is not 0 while the object exists.
    static constexpr uint32_t generationOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
    static constexpr uint32_t users(uint64_t state) { return static_cast<uint32_t>(state); }
    static constexpr uint64_t stateOf(uint32_t generation, uint32_t users)
    {
        return static_cast<uint64_t>(generation) << 32 | users;
    }
    static constexpr bool isLive(uint32_t generation) { return generation % 2 == 1; }
    static constexpr Token tokenOf(uint32_t generation, uint32_t index) { return stateOf(generation, index); }

    struct Slot {
        T& object() { return *std::launder(reinterpret_cast<T*>(storage)); }

        Face face;
        std::atomic<uint64_t> state{0};
        uint32_t index = 0;
        uint32_t shard = 0;
        std::atomic<uint32_t> next{NoSlot}; ///< the shard's next free slot
        alignas(T) unsigned char storage[sizeof(T)];
    };

    struct alignas(64) Shard {
        /// With Spare 0, the stack of free slots: the top's index in the low half, and in the high half a count of its
        /// changes, so that a pop that read a top which has left and come back meanwhile fails.
        std::atomic<uint64_t> top{NoSlot};
        std::mutex mutex;        ///< guards the queue, and the growth of the stack
        uint32_t first = NoSlot; ///< the queue of free slots, from the next to hand out
        uint32_t last = NoSlot;
        uint32_t count = 0;
    };

    /// What a dropped user was: a call's use, the object's life, or one of its counted owners, the last of whom is its
    /// life too.
    enum class Drop { use, life, owner };

    static uint32_t thisProcessorsShard() noexcept
    {
        if constexpr (ShardCount == 1)
            return 0;
        const int processor = Platform::currentProcessor();
        return processor >= 0 ? static_cast<uint32_t>(processor) % ShardCount : 0;
    }

    static const Slot& slotOf(const T& object) noexcept
    {
        static_assert(std::is_standard_layout_v<Slot>);
        const auto* storage = reinterpret_cast<const unsigned char*>(&object);
        return *reinterpret_cast<const Slot*>(storage - offsetof(Slot, storage));
    }

    /// The slot of a token's index, if the token is of a live generation; whether that generation is still the slot's
    /// is for the compare-and-swap to tell.
    Slot* slotOf(Token token) const noexcept
    {
        const auto index = static_cast<uint32_t>(token);
        if (!isLive(generationOf(token)) || index >> ChunkBits >= MaxChunks)
            return nullptr;
        Slot* const slots = m_chunks[index >> ChunkBits].load(std::memory_order_acquire);
        return slots ? &slots[index % ChunkSlots] : nullptr;
    }

    Slot* slotAt(uint32_t index) const noexcept
    {
        return &m_chunks[index >> ChunkBits].load(std::memory_order_relaxed)[index % ChunkSlots];
    }

    static bool join(Slot& slot, uint32_t generation) noexcept
    {
        uint64_t state = slot.state.load(std::memory_order_acquire);
        do {
            if (generationOf(state) != generation)
                return false;
        } while (
            !slot.state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        return true;
    }

    /// Takes a user away, who must be of that generation unless it is a use; the last user destroys the object.
    bool dropUser(Slot& slot, uint32_t generation, Drop drop) noexcept
    {
        uint64_t state = slot.state.load(std::memory_order_acquire);
        uint64_t next = 0;
        do {
            const uint32_t now = generationOf(state);
            if (drop != Drop::use && now != generation)
                return false;
            const uint32_t left = users(state) - 1;
            const bool ends = drop == Drop::life || left == 0;
            next = stateOf(ends && isLive(now) ? now + 1 : now, left);
        } while (!slot.state.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire));
        if (users(next) == 0)
            destroy(slot);
        return true;
    }

    void destroy(Slot& slot) noexcept
    {
        if constexpr (requires { slot.face.end(); })
            slot.face.end();
        slot.object().~T();
        giveBack(slot);
    }

    void giveBack(Slot& slot) noexcept
    {
        Shard& shard = m_shards[slot.shard];
        if constexpr (Spare == 0) {
            push(shard, slot.index, slot);
        } else {
            const std::lock_guard lock(shard.mutex);
            slot.next.store(NoSlot, std::memory_order_relaxed);
            if (shard.last == NoSlot)
                shard.first = slot.index;
            else
                slotAt(shard.last)->next.store(slot.index, std::memory_order_relaxed);
            shard.last = slot.index;
            ++shard.count;
        }
    }

    Slot* take(Shard& shard) noexcept
    {
        if constexpr (Spare == 0) {
            uint64_t top = shard.top.load(std::memory_order_acquire);
            for (;;) {
                if (static_cast<uint32_t>(top) == NoSlot) {
                    const std::lock_guard lock(shard.mutex);
                    top = shard.top.load(std::memory_order_acquire);
                    if (static_cast<uint32_t>(top) == NoSlot && !grow(shard))
                        return nullptr;
                    top = shard.top.load(std::memory_order_acquire);
                    continue;
                }
                // A slot that another thread took meanwhile has some other next; the count of changes tells.
                Slot* const slot = slotAt(static_cast<uint32_t>(top));
                const uint64_t next = changed(top, slot->next.load(std::memory_order_relaxed));
                if (shard.top.compare_exchange_weak(top, next, std::memory_order_acquire, std::memory_order_acquire))
                    return slot;
            }
        } else {
            const std::lock_guard lock(shard.mutex);
            if (shard.count <= Spare && !grow(shard) && shard.count == 0)
                return nullptr;
            Slot& slot = *slotAt(shard.first);
            shard.first = slot.next.load(std::memory_order_relaxed);
            if (shard.first == NoSlot)
                shard.last = NoSlot;
            --shard.count;
            return &slot;
        }
    }

    static uint64_t changed(uint64_t top, uint32_t index) { return ((top >> 32) + 1) << 32 | index; }

    /// Puts a run of linked slots, from `first` to `last`, on the shard's stack.
    static void push(Shard& shard, uint32_t first, Slot& last) noexcept
    {
        uint64_t top = shard.top.load(std::memory_order_relaxed);
        do {
            last.next.store(static_cast<uint32_t>(top), std::memory_order_relaxed);
        } while (!shard.top.compare_exchange_weak(top, changed(top, first), std::memory_order_release,
                                                  std::memory_order_relaxed));
    }

    /// Puts a chunk of new slots before the shard's free ones, under the shard's mutex: they have never named an
    /// object, so they may go first.
    bool grow(Shard& shard) noexcept
    {
        static_assert(std::is_nothrow_default_constructible_v<Face>);
        const auto shardIndex = static_cast<uint32_t>(&shard - m_shards.data());
        Slot* slots = nullptr;
        {
            const std::lock_guard lock(m_growth);
            if (m_chunkCount == MaxChunks)
                return false;
            slots = new (std::nothrow) Slot[ChunkSlots];
            if (!slots)
                return false;
            const uint32_t first = m_chunkCount << ChunkBits;
            for (uint32_t i = 0; i < ChunkSlots; ++i) {
                slots[i].index = first + i;
                slots[i].shard = shardIndex;
                slots[i].next.store(first + i + 1, std::memory_order_relaxed);
            }
            m_chunks[m_chunkCount++].store(slots, std::memory_order_release);
        }
        Slot& last = slots[ChunkSlots - 1];
        if constexpr (Spare == 0) {
            push(shard, slots[0].index, last);
        } else {
            last.next.store(shard.first, std::memory_order_relaxed);
            if (shard.first == NoSlot)
                shard.last = last.index;
            shard.first = slots[0].index;
            shard.count += ChunkSlots;
        }
        return true;
    }

    std::array<Shard, ShardCount> m_shards;
    std::mutex m_growth; ///< guards m_chunkCount; taken after a shard's mutex
    uint32_t m_chunkCount = 0;
    std::array<std::atomic<Slot*>, MaxChunks> m_chunks{};
};

} // namespace Korva::GenICam
