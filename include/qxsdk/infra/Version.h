#pragma once

#include "qxsdk/infra/Time.h"

namespace Korva::Infra {

/// The name, version and build date of a component.
class QX_API CVersion {
public:
    /// revisionText is a number, alone or behind a prefix such as "$Rev:". dateText has the form of __DATE__.
    CVersion(const char* componentName, int majorNumber, int minorNumber, int revisionNumber, const char* revisionText,
             const char* dateText);

    /// Writes the record to the print log, at the information level.
    void print() const;

    /// Sets year, month and day of appDate from a text in the form of __DATE__.
    static void setAppDate(const char* dateText);

    char name[32];
    int major;
    int minor;
    int revision;
    int svn;
    SystemTime date; ///< The month is 13 if its name was not recognised.

    static SystemTime appDate;
};

} // namespace Korva::Infra
