#pragma once

#include "foundation/utils/Contain.h"
#include "foundation/utils/Signal.h"

namespace Korva::GenICam {

/// The application's callbacks for one kind of record.
template <typename Record>
using TSubscribers = Infra::TSignal<const Record&>;

/// Calls the subscribers. What one of them throws is logged, so that the delivering thread lives on.
template <typename Record>
void notify(TSubscribers<Record>& subscribers, const Record& record, DUzEre::CallSite site = {})
{
    containExceptions(
        "callback", [&] { subscribers.emit(record); }, site);
}

} // namespace Korva::GenICam
