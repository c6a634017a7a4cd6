/*
 * Supplies the fallback functions for the SDK's extensions and binds the real ones by name from
 * the loaded library. Both steps expand the same list from the header, so an extension added there
 * gets its fallback and its lookup together.
 */
#include "transport/coaxpress/CXPEntries.h"

#include "log/Log.h"

namespace Korva::KRGenTL {

namespace CXP {
// Expanded once per extension, so qw_sim_find gets missing_qw_sim_find with the same signature,
// and an unresolved entry can be called without a null test. The empty lambda takes the arguments
// only so that they count as used.
#define QX_CXP_MISSING(name, parameters, arguments)                                                                    \
    GenTL::GC_ERROR missing_##name parameters                                                                          \
    {                                                                                                                  \
        [](auto&&...) {} arguments;                                                                                    \
        QX_LOG_ERROR("The CXP library doesn't export the %s function.", #name);                                        \
        return GenTL::GC_ERR_NOT_IMPLEMENTED;                                                                          \
    }
QX_CXP_EXTENSIONS(QX_CXP_MISSING)
#undef QX_CXP_MISSING
} // namespace CXP

// An entry that is not found is not written, so it keeps what it held before. A library lacking
// two extensions logs two warnings and returns 2; the caller decides what that means.
int resolveExtensions(const Platform::SharedLibrary& library, CXPEntries& entries)
{
    int missing = 0;
// The listed name is also the symbol looked up, so its spelling must match the export exactly. The
// cast is unchecked: a wrong parameter list would still compile.
#define QX_CXP_RESOLVE(name, parameters, arguments)                                                                    \
    if (void* address = library.symbol(#name))                                                                         \
        entries.name = reinterpret_cast<CXP::P##name>(address);                                                        \
    else {                                                                                                             \
        QX_LOG_WARN("The CXP library doesn't export the %s function.", #name);                                         \
        ++missing;                                                                                                     \
    }
    QX_CXP_EXTENSIONS(QX_CXP_RESOLVE)
#undef QX_CXP_RESOLVE
    return missing;
}

} // namespace Korva::KRGenTL
