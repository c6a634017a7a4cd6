#pragma once

#include "qxsdk/CxxStandard.h"

#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <utility>

namespace Korva::Memory::Detail {

/// The counts behind TSharedPtr and TWeakPtr. The object lives while it has uses; the block lives while it has weak
/// references, of which all the uses together hold one.
class sp_counted_base {
public:
    sp_counted_base() = default;
    sp_counted_base(const sp_counted_base&) = delete;
    sp_counted_base& operator=(const sp_counted_base&) = delete;
    virtual ~sp_counted_base() = default;

    /// Releases the object.
    virtual void dispose() noexcept = 0;
    /// Releases this block.
    virtual void destroy() noexcept { delete this; }
    virtual void* getUntypedDeleter() noexcept = 0;
    virtual void* getDeleter(const std::type_info& type) noexcept = 0;

    void addUse() noexcept { m_uses.fetch_add(1, std::memory_order_relaxed); }
    void addWeak() noexcept { m_weaks.fetch_add(1, std::memory_order_relaxed); }
    uint32_t uses() const noexcept { return m_uses.load(std::memory_order_acquire); }

    bool addUseIfAlive() noexcept
    {
        uint32_t count = m_uses.load(std::memory_order_relaxed);
        while (count != 0 && !m_uses.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
        }
        return count != 0;
    }

    void releaseUse() noexcept
    {
        if (m_uses.fetch_sub(1, std::memory_order_acq_rel) == 1)
            releaseLastUse();
    }

    // Out of line: where it is inlined, GCC's -Wuse-after-free takes any two releases in a row for a fault.
    [[gnu::noinline]] void releaseWeak() noexcept
    {
        if (m_weaks.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

private:
    [[gnu::noinline]] void releaseLastUse() noexcept
    {
        dispose();
        releaseWeak();
    }

    std::atomic<uint32_t> m_uses{1};
    std::atomic<uint32_t> m_weaks{1};
};

/// Owns an object made with new.
template <class T>
class sp_counted_impl_p final : public sp_counted_base {
public:
    explicit sp_counted_impl_p(T* object) : m_object(object) {}

    void dispose() noexcept override { delete m_object; }
    void* getUntypedDeleter() noexcept override { return nullptr; }
    void* getDeleter(const std::type_info&) noexcept override { return nullptr; }

private:
    T* m_object;
};

/// Owns an object that a deleter releases.
template <class P, class D>
class sp_counted_impl_pd final : public sp_counted_base {
public:
    sp_counted_impl_pd(P object, D&& deleter) : m_object(object), m_deleter(std::move(deleter)) {}

    void dispose() noexcept override { m_deleter(m_object); }
    void* getUntypedDeleter() noexcept override { return &m_deleter; }
    void* getDeleter(const std::type_info& type) noexcept override { return type == typeid(D) ? &m_deleter : nullptr; }

private:
    P m_object;
    D m_deleter;
};

} // namespace Korva::Memory::Detail
