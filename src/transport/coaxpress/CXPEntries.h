#pragma once

#include "transport/gentl/ProducerEntries.h"

#include <cstddef>
#include <cstdint>

namespace Korva::KRGenTL {

/// The extensions of the CoaXPress SDK library, each with its arguments, in the order in which they are resolved.
/// Features are named as the camera's or the card's description names them.
#define QX_CXP_EXTENSIONS(X)                                                                                           \
    X(qw_genapi_call_command, (void* port, const char* feature), (port, feature))                                      \
    X(qw_genapi_set_string, (void* port, const char* feature, const char* value), (port, feature, value))              \
    X(qw_genapi_get_string, (void* port, const char* feature, char* buffer, size_t* size),                             \
      (port, feature, buffer, size))                                                                                   \
    X(qw_genapi_set_integer, (void* port, const char* feature, int64_t value), (port, feature, value))                 \
    X(qw_genapi_get_integer, (void* port, const char* feature, int64_t* value), (port, feature, value))                \
    X(qw_genapi_set_float, (void* port, const char* feature, double value), (port, feature, value))                    \
    X(qw_genapi_get_float, (void* port, const char* feature, double* value), (port, feature, value))                   \
    X(qw_genapi_load_ini, (void* port, const char* path), (port, path))                                                \
    X(qw_genapi_save_ini, (void* port, const char* path), (port, path))                                                \
    X(qw_get_xml, (void* port, int32_t index, void* buffer, size_t* size), (port, index, buffer, size))                \
    X(qw_get_node_info, (void* port, const char* feature, void* buffer, size_t* size), (port, feature, buffer, size))  \
    X(qw_get_enum_array, (void* port, const char* feature, void* buffer, size_t* size), (port, feature, buffer, size)) \
    X(qw_get_node_state, (void* port, const char* feature, int32_t* state), (port, feature, state))                    \
    X(qw_sim_register_handle, (void* stream, void** handle), (stream, handle))                                         \
    X(qw_sim_unregister_handle, (void* handle), (handle))                                                              \
    X(qw_sim_get_xml, (void* handle, int32_t index, void* buffer, size_t* size), (handle, index, buffer, size))        \
    X(qw_sim_find, (const char* name, void** handle), (name, handle))

namespace CXP {
#define QX_CXP_TYPE(name, parameters, arguments) using P##name = GenTL::GC_ERROR(*) parameters;
QX_CXP_EXTENSIONS(QX_CXP_TYPE)
#undef QX_CXP_TYPE

/// Stands for an extension that the library lacks: it logs the name and answers GC_ERR_NOT_IMPLEMENTED.
#define QX_CXP_MISSING(name, parameters, arguments) GenTL::GC_ERROR missing_##name parameters;
QX_CXP_EXTENSIONS(QX_CXP_MISSING)
#undef QX_CXP_MISSING
} // namespace CXP

/// The entries of the CoaXPress SDK library: the 57 of a GenTL producer, which it must have, and its extensions, of
/// which each that it lacks fails where it is called.
struct CXPEntries : ProducerEntries {
#define QX_CXP_MEMBER(name, parameters, arguments) CXP::P##name name = &CXP::missing_##name;
    QX_CXP_EXTENSIONS(QX_CXP_MEMBER)
#undef QX_CXP_MEMBER
};

/// Resolves the extensions that the library has; the others keep their stand-ins. Returns how many were missing.
int resolveExtensions(const Platform::SharedLibrary& library, CXPEntries& entries);

} // namespace Korva::KRGenTL
