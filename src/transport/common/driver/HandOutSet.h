#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// The buffers that a driver client has handed out, so that only those can be given back, and only once. Each has a
/// `Loan`, which should own the buffer's memory. The set is one per client, not per device, so that the memory outlives
/// a close. Its lock is a leaf.
template <class Loan>
class THandOutSet {
public:
    void add(uint64_t handle, uint64_t address, Loan loan)
    {
        const std::lock_guard lock(m_mutex);
        m_loans.emplace(Key(handle, address), std::move(loan));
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

} // namespace Korva::KRGenTL
