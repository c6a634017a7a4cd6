#pragma once

#include "foundation/utils/Signal.h"
#include "log/Log.h"

#include <exception>

namespace Korva::GenICam {

/// The application's callbacks for one kind of record.
template <typename Record>
using TSubscribers = Infra::TSignal<const Record&>;

/// Calls the subscribers. What one of them throws is logged, so that the delivering thread lives on.
template <typename Record>
void notify(TSubscribers<Record>& subscribers, const Record& record, DUzEre::CallSite site = {})
{
    try {
        subscribers.emit(record);
    } catch (const std::exception& exception) {
        QX_LOG_AT(site, DUzEre::priorityError, "exception:[%s]", exception.what());
    } catch (...) {
        QX_LOG_AT(site, DUzEre::priorityError, "exception:[unknown]");
    }
}

} // namespace Korva::GenICam
