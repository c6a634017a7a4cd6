#pragma once

/* Every C++ header of the library includes this one before anything else, so that a program compiled below C++17
 * stops at one line that says why, rather than at the errors of the declarations that follow. The C headers, such as
 * qxsdk/iqx.h, need only C99 or C++98, and do not include it. */

#if defined(_MSVC_LANG) ? _MSVC_LANG < 201703L : !defined(__cplusplus) || __cplusplus < 201703L
#error "the C++ headers of QXSDK need C++17 or later (-std=c++17); its C headers, such as qxsdk/iqx.h, do not"
/* GCC and Clang go on after an #error; a missing file stops them. */
#include <qxsdk/needs-C++17>
#endif
