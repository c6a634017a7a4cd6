#pragma once

#include "qxsdk/component/Unknown.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace Korva::Component::Detail {

struct ObjectTableBody;

/// What an object table is searched by.
struct key_base {
    virtual ~key_base() = default;
    virtual bool match(IUnknown* object) const = 0;
};

/// Matches the objects of class T whose key() equals a value.
template <class T, class Key>
struct key_wrapper : key_base {
    explicit key_wrapper(Key key) : value(std::move(key)) {}

    bool match(IUnknown* object) const override
    {
        T* candidate = dynamic_cast<T*>(object);
        return candidate && candidate->key() == value;
    }

    Key value;
};

/// The live objects of one class, so that a factory can hand out the same object for the same key. The table holds
/// no references: an object leaves it in its last release, which may also come after the table has gone.
/// Callers hold the lock around insert, find, erase, get and count.
class QX_API CObjectTable {
public:
    CObjectTable();
    CObjectTable(const CObjectTable&) = delete;
    CObjectTable& operator=(const CObjectTable&) = delete;
    ~CObjectTable();

    void lock();
    void unlock();

    /// Lists an object that no other thread can reach yet, and hands it out as makeComponentInstance does.
    void insert(IUnknown* object);
    /// The first object that matches, handed out as makeComponentInstance does; null if there is none.
    IUnknown* find(const key_base& key);
    void erase(IUnknown* object);
    /// Adds no reference. The index must be below count().
    IUnknown* get(uint64_t index);
    uint64_t count();

    /// The whole of a keyed factory's create, lock included: the listed T with this key, or else a new T(key).
    template <class T, class Key>
    T* findOrCreate(const Key& key)
    {
        const std::lock_guard<CObjectTable> guard(*this);
        if (IUnknown* found = find(key_wrapper<T, Key>(key)))
            return dynamic_cast<T*>(found);
        auto made = std::make_unique<T>(key);
        insert(made.get());
        return made.release();
    }

private:
    const std::shared_ptr<ObjectTableBody> m_body;
};

} // namespace Korva::Component::Detail
