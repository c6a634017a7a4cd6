#pragma once

#include "foundation/utils/Contain.h"
#include "log/Log.h"

#include <jni.h>

#include <optional>
#include <string>
#include <utility>

// What every native has in common: references that clean up after themselves, and a body that lets no exception out.

namespace Korva::GenICam::Jni {

inline constexpr jint version = JNI_VERSION_1_6;

/// A local reference, deleted when it goes.
template <class T = jobject>
class Local {
public:
    Local(JNIEnv* env, T reference) noexcept : m_env(env), m_reference(reference) {}
    ~Local()
    {
        if (m_reference)
            m_env->DeleteLocalRef(m_reference);
    }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

    T get() const noexcept { return m_reference; }
    /// Hands the reference to the caller, who returns it to Java.
    T release() noexcept { return std::exchange(m_reference, nullptr); }
    explicit operator bool() const noexcept { return m_reference != nullptr; }

private:
    JNIEnv* const m_env;
    T m_reference;
};

/// On a thread that makes a callback's call into Java: lets the library thread that waits for the call go on, as the
/// native may wait for it in turn. Nothing on any other thread.
void releaseWaitingLibraryThread();

/// Runs the body of a native and answers its result, or `failure` when it throws.
template <class Result, class Body>
Result protect(Result failure, Body&& body, DUzEre::CallSite site)
{
    releaseWaitingLibraryThread();
    Result result = failure;
    containExceptions(
        site.function, [&] { result = body(); }, site);
    return result;
}

/// What `make` answers, or nothing after logging `noMemory` when there is no memory for it.
template <class Make>
auto allocateOr(const char* noMemory, Make&& make, DUzEre::CallSite site) -> std::optional<decltype(make())>
{
    try {
        return make();
    } catch (const std::bad_alloc&) {
        QX_LOG_AT(site, DUzEre::priorityError, "%s", noMemory);
        return std::nullopt;
    }
}

/// The number that a Java enumeration holds, by its method getValue. Nothing for a null object or a failed call, with
/// the exception left for the caller.
std::optional<jint> valueOf(JNIEnv* env, jobject enumeration, DUzEre::CallSite site = {});

/// Logs an error in the name of the native whose `site` is in scope, also from inside its lambdas.
#define QX_JNI_ERROR(...) QX_LOG_AT(site, ::DUzEre::priorityError, __VA_ARGS__)

/// Whether the call before left an exception for Java to see.
inline bool pending(JNIEnv* env)
{
    return env->ExceptionCheck() == JNI_TRUE;
}

} // namespace Korva::GenICam::Jni
