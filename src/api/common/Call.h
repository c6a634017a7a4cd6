#pragma once

#include "foundation/utils/Contain.h"
#include "log/Log.h"
#include "qxsdk/iqx_types.h"

#include <initializer_list>
#include <new>
#include <string>

// What every exported C function has in common, whatever its handle is.

namespace Korva::GenICam {

/// Runs the body of an export, which answers a result code, and lets no exception out of it.
template <class Body>
int guarded(Body&& body, DUzEre::CallSite site = {})
{
    int result = IQX_ERR_GENERAL;
    containExceptions(
        site.function,
        [&] {
            try {
                result = body();
            } catch (const std::bad_alloc&) {
                result = IQX_ERR_NO_MEMORY;
                throw;
            }
        },
        site);
    return result;
}

/// A pointer that an export needs, and what the export answers without it.
struct Argument {
    const void* pointer;
    const char* name;
    int result = IQX_ERR_PARAM;
};

#define QX_ARG(pointer) (::Korva::GenICam::Argument{pointer, #pointer})

/// IQX_OK, or the result of the first null argument after logging "The <name> is NULL!".
int checkArguments(std::initializer_list<Argument> arguments, DUzEre::CallSite site = {}) noexcept;

/// Checks the arguments, and runs `body(site)` without letting an exception out.
template <class Body>
int withArguments(std::initializer_list<Argument> needs, Body body, DUzEre::CallSite site = {})
{
    const int result = checkArguments(needs, site);
    return result != IQX_OK ? result : guarded([&] { return body(site); }, site);
}

/// The lines "begin, SerialNumber=[...]<detail>" and "end, SerialNumber=[...]" of an export.
struct Lines {
    static constexpr int none = 0;

    Lines() noexcept { detail[0] = '\0'; }

    int priority = none;
    char detail[640];
};

/// The detail, such as ", nSize=[%u]", is formatted only if the log takes the line.
Lines linesAt(int priority) noexcept;
Lines linesAt(int priority, const char* detail, ...) noexcept __attribute__((format(printf, 2, 3)));

/// One running call of an export on one camera. Shared code takes it, so that its lines name the export and the camera.
class CCall {
public:
    /// `serialNumber` must outlive the object.
    CCall(const char* serialNumber, DUzEre::CallSite site) : m_serialNumber(serialNumber), m_site(site) {}

    const char* serialNumber() const { return m_serialNumber; }
    DUzEre::CallSite site() const { return m_site; }

    /// Logs an error line and answers `result`.
    int fail(int result, const char* format, ...) const noexcept __attribute__((format(printf, 3, 4)));

    /// Logs "The <name> is NULL!" and answers IQX_ERR_OBJECT_MISSING.
    int missing(const char* name, int priority = DUzEre::priorityError) const noexcept;

    /// Sets the priority of the call's lines, and logs the begin line unless `logged` is false.
    void begin(const Lines& lines, bool logged = true);
    /// Adds to the end line, which has the priority of the begin line, and answers IQX_OK.
    int addToEnd(const char* detail, ...) __attribute__((format(printf, 2, 3)));
    /// Without its detail, the end line names the camera alone.
    void end(bool withDetail = true) const;
    /// The word "end" alone, which some exports log in place of the end line.
    void endAlone() const;
    /// The frame of an export logs the end line only after a success. This logs it after a failure, and answers
    /// `result`.
    int endAnyway(int result) const;

private:
    bool logsLines() const;

    const char* const m_serialNumber;
    const DUzEre::CallSite m_site;
    int m_priority = Lines::none;
    std::string m_endDetail;
};

} // namespace Korva::GenICam
