#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace Korva::KRGenTL {

/// A named thread for a body that runs callbacks. Any thread may stop, restart or destroy it, and so may a callback on
/// the thread itself. A body therefore looks at its token after every callback, before it touches its owner again.
class CWorker {
public:
    using Body = std::function<void(const std::stop_token& stop)>;

    enum class Start { started, alreadyRunning, failed };
    /// What becomes of a run that its own body stops. Kept, a later stop on another thread, or the destructor, waits
    /// for it. Let go, no one does: its thread ends on its own and the system reclaims it, so its owner must outlive
    /// it, and its body touches nothing of the owner once the callback that stopped it has returned.
    enum class SelfStop { kept, letGo };

    /// `name` is a literal.
    explicit CWorker(const char* name, SelfStop selfStop = SelfStop::kept) : m_name(name), m_selfStop(selfStop) {}
    ~CWorker();

    Start start(Body body);

    /// Asks the body to stop and, unless it is the caller, waits until it has returned. False if it was not running.
    bool stop();

    bool isRunning() const;

private:
    struct Run;

    const char* const m_name;
    const SelfStop m_selfStop;
    mutable std::mutex m_mutex; ///< never held while waiting for a body
    /// The last may be running; any before it were told to stop, and have not been seen to end yet.
    std::vector<std::shared_ptr<Run>> m_runs;
};

} // namespace Korva::KRGenTL
