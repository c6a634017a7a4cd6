#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>

namespace Korva::Infra {

/// Runs a program, found through PATH, and waits for it. There is no shell: blanks separate the words, double quotes
/// group them, and \" is a quote. Returns 0 whatever the program's exit status, or -1 if it cannot be started or the
/// command has 260 characters or more.
QX_API int systemCall(const char* command);

QX_API uint64_t getCurrectProcessID();

} // namespace Korva::Infra
