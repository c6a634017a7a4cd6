#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <memory>

namespace Korva::Infra {

/// A lock for many readers or one writer. A reader must not enter again: it would wait behind a writer that waits
/// for it.
class QX_API CReadWriteMutex {
public:
    enum RWPriority : unsigned int {
        priorityDefault, ///< In order of arrival. The writer may enter again, to read or to write.
        priorityWriter,  ///< Waiting writers go before waiting readers.
    };

    CReadWriteMutex();
    explicit CReadWriteMutex(RWPriority priority);
    ~CReadWriteMutex();

    /// Both wait without limit, and are always true.
    bool enterReading();
    bool enterWriting();
    /// Gives back one hold, of whichever kind; false if there is none.
    bool leave();

private:
    struct RWMutexInternal;
    const std::unique_ptr<RWMutexInternal> m_internal;
};

} // namespace Korva::Infra
