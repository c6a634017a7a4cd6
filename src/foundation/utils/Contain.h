#pragma once

#include "log/Log.h"

#include <cxxabi.h>

#include <exception>

namespace Korva {

/// Runs a thread body or a callback, and logs an exception that leaves it instead of passing it on.
template <class Function>
void containExceptions(const char* name, Function&& function, DUzEre::CallSite site = {})
{
    try {
        function();
    } catch (const abi::__forced_unwind&) {
        // The thread is being ended, and the C library aborts the process if that is held up.
        throw;
    } catch (const std::exception& exception) {
        QX_LOG_AT(site, DUzEre::priorityError, "'%s' ended with exception:[%s]", name, exception.what());
    } catch (...) {
        QX_LOG_AT(site, DUzEre::priorityError, "'%s' ended with an unknown exception", name);
    }
}

} // namespace Korva
