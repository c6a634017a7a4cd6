#pragma once

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "qxsdk/infra/Function.h"

#include <mutex>
#include <vector>

namespace Korva::GenICam {

/// The callbacks with a user pointer, of one kind, in the whole process. Signals take only plain callbacks, so each
/// pair is attached through a bridge, which this list finds again for detaching.
///
/// A bridge is owned by its signal and by its running calls; the list only observes it. So a pair is listed exactly as
/// long as it is attached to a target that still exists.
template <typename Record, typename UserPointer>
class TExCallbackList {
public:
    using Proc = Infra::TFunction1<void, const Record&>;
    using ProcEx = Infra::TFunction2<void, const Record&, UserPointer>;
    using Target = Memory::TWeakPtr<const void>;

    static TExCallbackList& instance()
    {
        static NeverDestroyed<TExCallbackList> list;
        return *list;
    }

    /// Unless the pair is listed, hands a new bridge to `attachPlain` and returns its answer.
    template <typename Attach>
    bool attach(const Target& target, const ProcEx& proc, UserPointer user, Attach attachPlain,
                DUzEre::CallSite site = {})
    {
        if (!proc)
            return attachPlain(Proc());
        const auto bridge = Memory::makeShared<Bridge>(Bridge{proc, user});
        if (!enlist(target, bridge)) {
            QX_LOG_AT(site, DUzEre::priorityError, "the proc has already been attached.");
            return false;
        }
        return attachPlain(Proc(&Bridge::call, bridge));
    }

    /// If the pair is listed, hands its bridge to `detachPlain`. When that fails, the pair belongs to another target:
    /// it stays listed, and `failure` is logged.
    template <typename Detach>
    bool detach(const ProcEx& proc, UserPointer user, Detach detachPlain, const char* failure,
                DUzEre::CallSite site = {})
    {
        const BridgePtr bridge = find(proc, user);
        if (!bridge) {
            QX_LOG_AT(site, DUzEre::priorityError, "proc is not attached Or pUser is different.");
            return false;
        }
        if (!detachPlain(Proc(&Bridge::call, bridge))) {
            QX_LOG_AT(site, DUzEre::priorityError, "%s", failure);
            return false;
        }
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.address == bridge.get(); });
        return true;
    }

private:
    struct Bridge {
        ProcEx proc;
        UserPointer user;

        void call(const Record& record) { proc(record, user); }
    };
    using BridgePtr = Memory::TSharedPtr<Bridge>;

    struct Entry {
        Target target;
        Memory::TWeakPtr<Bridge> bridge;
        const Bridge* address;
    };

    // Dropping a bridge may run the application's destructors, so both callers declare `listed` before their lock.
    BridgePtr search(const ProcEx& proc, UserPointer user, std::vector<BridgePtr>& listed)
    {
        std::erase_if(m_entries, [](const Entry& entry) { return entry.target.expired() || entry.bridge.expired(); });
        for (const Entry& entry : m_entries) {
            const BridgePtr& bridge = listed.emplace_back(entry.bridge.lock());
            if (bridge && bridge->proc == proc && bridge->user == user)
                return bridge;
        }
        return {};
    }

    BridgePtr find(const ProcEx& proc, UserPointer user)
    {
        std::vector<BridgePtr> listed;
        const std::lock_guard lock(m_mutex);
        return search(proc, user, listed);
    }

    bool enlist(const Target& target, const BridgePtr& bridge)
    {
        std::vector<BridgePtr> listed;
        const std::lock_guard lock(m_mutex);
        if (search(bridge->proc, bridge->user, listed))
            return false;
        m_entries.push_back({target, bridge, bridge.get()});
        return true;
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace Korva::GenICam
