/*
 * Checks how the library binds OpenSSL at run time: first that it has no link dependency on it,
 * then what its wrappers do before loading, after loading and with libssl unusable. The two
 * loading scenarios run inside EXPECT_EXIT, so what they load stays in the child process, and
 * reportAndExit turns their result into an exit code.
 */
#include "qxsdk/net/SslAcceptor.h"
#include "qxsdk/net/SslDgram.h"
#include "qxsdk/net/WOpenssl.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace {

using namespace BQX;

/// Ends a death test's process with the report on standard error, which is what such a test can match.
[[noreturn]] void reportAndExit(bool asExpected, bool complete)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // The scenario has already run as an argument of this function, so the check counts what it
    // managed to bind.
    std::exit(CWOpenssl::CheckAllFunctions() == complete && asExpected ? 0 : 1);
}

TEST(OpensslBinding, TheLibraryDoesNotLinkOpenssl)
{
    const std::string dynamic = runCommand("readelf -d " + buildPath("lib/libQXSDK.so")).output;
    // Finding libc.so proves that readelf gave output; empty output would satisfy the next two
    // lines.
    EXPECT_NE(dynamic.find("libc.so"), std::string::npos);
    EXPECT_EQ(dynamic.find("libssl"), std::string::npos);
    EXPECT_EQ(dynamic.find("libcrypto"), std::string::npos);
}

TEST(OpensslBinding, CallsFailUntilOpensslIsLoadedAndThenAllBind)
{
    const auto behaves = [] {
        const bool failedBefore = CWOpenssl::sk_new_null() == nullptr && CWOpenssl::sk_num(nullptr) == -1 &&
                                  CWOpenssl::ERR_get_error() == 0xFFFFFFFF;
        CWOpenssl::InitOpensslLibrary();
        stack_st* stack = CWOpenssl::sk_new_null();
        const bool worksAfter = CWOpenssl::sk_push(stack, &stack) == 1 && CWOpenssl::sk_value(stack, 0) == &stack &&
                                CWOpenssl::SSL_library_init() == 1 && CWOpenssl::m_func_sk_push != nullptr;
        // The element is the address of a local variable, so the callback must free nothing.
        CWOpenssl::sk_pop_free(stack, [](void*) {});
        return failedBefore && worksAfter;
    };
    EXPECT_EXIT(reportAndExit(behaves(), true), testing::ExitedWithCode(0), "total func 63, bad 0\n");
}

TEST(OpensslBinding, WithoutLibsslHandshakesFailInGoodOrder)
{
    const auto fails = [] {
        const CSockAddrIPv4 address("127.0.0.1", 4433);
        CSslAcceptor acceptor;
        acceptor.SetOption(sslOptionCertificate, sslOwnCertificate, new CSslX509);
        return acceptor.Open(address) == -1 && CSslStream().Connect(new CSockStream) == -1 &&
               CSslDgram().Connect(&address) == -1;
    };

    // The death test starts this program anew, and its loader then finds an unusable file first.
    writeFile("libssl.so.3", "");
    const char* path = std::getenv("LD_LIBRARY_PATH");
    // The current folder goes first: "/opt/lib" becomes ".:/opt/lib", and an unset variable
    // becomes ".".
    setenv("LD_LIBRARY_PATH", (path != nullptr ? std::string(".:") + path : ".").c_str(), 1);
    EXPECT_EXIT(reportAndExit(fails(), false), testing::ExitedWithCode(0),
                "failed to get function \\[SSLv23_server_method\\]\n.*total func 63, bad 31\n");
    std::remove("libssl.so.3");
}

} // namespace
