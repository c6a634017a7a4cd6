#pragma once

#include "qxsdk/component/Unknown.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Korva::Component {
class IClient;
}

namespace Korva::Component::Detail {

struct ObjectTableBody {
    std::recursive_mutex mutex;
    std::vector<IUnknown*> entries;
};

/// The reference count of a component.
struct CountBlock {
    static CountBlock& of(IUnknown& object) { return *object.m_countBlock; }

    /// The first holder takes over the creation reference; every later one adds its own.
    void handOut()
    {
        if (made.exchange(true))
            ++references;
    }

    /// Gives up a reference without destroying the object, and returns the new count.
    static int drop(IUnknown& object);

    std::atomic<int64_t> references = 1;
    std::atomic<bool> made = false;
    /// The object itself when it is a client, whose release takes another road; set once, before it is shared.
    IClient* client = nullptr;
    /// Set before the object is shared. It keeps the lock alive for a release that comes after the table has gone.
    std::shared_ptr<ObjectTableBody> table;
};

} // namespace Korva::Component::Detail
