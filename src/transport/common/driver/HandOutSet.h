#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// A buffer that a driver lent out: the tag that the driver wants back with it, and what keeps its memory readable
/// past a close of its device (Platform::Device::lentMemory; null when the device keeps none).
struct SDriverLoan {
    uint32_t tag = 0;
    std::shared_ptr<const void> memory;
};

/// The buffers that a driver client has handed out, so that only those can be given back, and only once. Each has a
/// `Loan`, which should own the buffer's memory. The set is one per client, not per device, so that the memory outlives
/// a close. Its lock is a leaf.
template <class Loan>
class THandOutSet {
public:
    /// False, and nothing added, for a buffer that is out already.
    bool add(uint64_t handle, uint64_t address, Loan loan)
    {
        const std::lock_guard lock(m_mutex);
        return m_loans.try_emplace(Key(handle, address), std::move(loan)).second;
    }

    /// Nothing for a buffer that is not out.
    std::optional<Loan> take(uint64_t handle, uint64_t address)
    {
        const std::lock_guard lock(m_mutex);
        const auto taken = m_loans.extract(Key(handle, address));
        return taken ? std::optional(std::move(taken.mapped())) : std::nullopt;
    }

    /// Forgets every buffer of the handle, as when its ring is built anew.
    void clear(uint64_t handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto first = m_loans.lower_bound(Key(handle, 0));
        m_loans.erase(first, m_loans.upper_bound(Key(handle, UINT64_MAX)));
    }

    /// A copy of the loan of a buffer that is out.
    std::optional<Loan> find(uint64_t handle, uint64_t address) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_loans.find(Key(handle, address));
        return found != m_loans.end() ? std::optional(found->second) : std::nullopt;
    }

    bool hasAny(uint64_t handle) const
    {
        const std::lock_guard lock(m_mutex);
        const auto first = m_loans.lower_bound(Key(handle, 0));
        return first != m_loans.end() && first->first.first == handle;
    }

private:
    using Key = std::pair<uint64_t, uint64_t>;

    mutable std::mutex m_mutex;
    std::map<Key, Loan> m_loans;
};

/// What keeps the memory of a buffer that is out; nothing when it is not out, as when its device has been closed.
inline std::optional<std::shared_ptr<const void>> memoryOf(const THandOutSet<SDriverLoan>& loans, uint64_t handle,
                                                           uint64_t address)
{
    const std::optional<SDriverLoan> loan = loans.find(handle, address);
    return loan ? std::optional(loan->memory) : std::nullopt;
}

} // namespace Korva::KRGenTL
