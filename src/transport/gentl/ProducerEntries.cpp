/*
 * Looks up each listed entry point by name in a loaded library and stores its address, stopping at
 * the first one missing.
 */
#include "transport/gentl/ProducerEntries.h"

namespace Korva::KRGenTL {

std::string resolveEntries(const Platform::SharedLibrary& library, ProducerEntries& entries)
{
// Symbol, member and type come from one token: TLOpen looks up "TLOpen" and casts to
// GenTL::PTLOpen.
#define QX_GENTL_RESOLVE(name)                                                                                         \
    if (void* address = library.symbol(#name))                                                                         \
        entries.name = reinterpret_cast<GenTL::P##name>(address);                                                      \
    else                                                                                                               \
        return #name;
    QX_GENTL_ENTRIES(QX_GENTL_RESOLVE)
#undef QX_GENTL_RESOLVE
    return {};
}

} // namespace Korva::KRGenTL
