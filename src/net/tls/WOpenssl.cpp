/*
 * Binds the OpenSSL functions at run time rather than at link time. InitOpensslLibrary opens both
 * libraries once; after that a wrapper of CWOpenssl looks its function up by name at the first
 * call, keeps the address in a static slot and calls through it. Names that have been replaced in
 * the library are translated by a table on the way. Initialisation has to come first, as
 * bindOpenSsl finds nothing before it.
 */
#include "foundation/utils/NeverDestroyed.h"
#include "net/tls/OpenSsl.h"
#include "qxsdk/net/DLLManager.h"

#include <atomic>
#include <mutex>
#include <string_view>

namespace BQX {
namespace {

// The flags that do the work of the three initialisers.
constexpr uint64_t defaultStart = 0;
constexpr uint64_t allAlgorithms = OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS;
constexpr uint64_t errorTexts = OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS;

// Maps the names that the callers use to the symbols that the library exports. The address is
// called with the wrapper's arguments, so a wrapper listed here has to pass what the successor
// expects, not what the old function took.
constexpr struct {
    std::string_view name;
    const char* symbol;
} successors[] = {
    {"OPENSSL_add_all_algorithms_noconf", "OPENSSL_init_crypto"},
    {"sk_delete", "OPENSSL_sk_delete"},
    {"sk_insert", "OPENSSL_sk_insert"},
    {"sk_new_null", "OPENSSL_sk_new_null"},
    {"sk_num", "OPENSSL_sk_num"},
    {"sk_pop_free", "OPENSSL_sk_pop_free"},
    {"sk_push", "OPENSSL_sk_push"},
    {"sk_value", "OPENSSL_sk_value"},
    {"SSL_get_peer_certificate", "SSL_get1_peer_certificate"},
    {"SSL_library_init", "OPENSSL_init_ssl"},
    {"SSL_load_error_strings", "OPENSSL_init_ssl"},
    {"SSLv23_client_method", "TLS_client_method"},
    {"SSLv23_server_method", "TLS_server_method"},
};

const char* symbolFor(const char* name)
{
    for (const auto& successor : successors) {
        if (successor.name == name)
            return successor.symbol;
    }
    return name;
}

struct Libraries {
    CDLLManager ssl;
    CDLLManager crypto;

    Libraries()
    {
        ssl.Open("libssl.so.3");
        crypto.Open("libcrypto.so.3");
    }
};

std::atomic<const Libraries*> loaded{nullptr};

template <typename Result>
struct Bound {
    void* function;

    template <typename... Arguments>
    Result operator()(Arguments... arguments) const
    {
        // The function's type is put together from the arguments as passed, with no prototype to
        // convert them. An int given where the function takes a long would call it through the
        // wrong type.
        return callOpenSsl(reinterpret_cast<Result (*)(Arguments...)>(function), arguments...);
    }
};

} // namespace

void* bindOpenSsl(void*& slot, OpenSslLibrary library, const char* name)
{
    const std::atomic_ref<void*> shared(slot);
    if (void* function = shared.load())
        return function;
    const Libraries* libraries = loaded.load();
    if (libraries == nullptr)
        return nullptr;
    // Threads may get here together; they look up the same symbol and store the same address, so
    // no lock is needed. A missing symbol leaves the slot null and is looked up again at the next
    // call.
    return shared = (library == OpenSslLibrary::ssl ? libraries->ssl : libraries->crypto).GetSymbol(symbolFor(name));
}

void clearOpenSslErrors()
{
    QX_OPENSSL_CALL(crypto, ERR_clear_error);
}

#define QX_DEFINE(library, Result, name, parameters, arguments)                                                        \
    void* CWOpenssl::m_func_##name = nullptr;                                                                          \
    Result CWOpenssl::name parameters                                                                                  \
    {                                                                                                                  \
        return Bound<Result>{bindOpenSsl(m_func_##name, OpenSslLibrary::library, #name)} arguments;                    \
    }
QX_OPENSSL_FUNCTIONS(QX_DEFINE)
#undef QX_DEFINE

int CWOpenssl::InitOpensslLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Never unloaded: a socket may be closed by a destructor that runs at exit.
        static Korva::NeverDestroyed<Libraries> libraries;
        // Has to be set before the three calls below, since they are wrappers themselves and find
        // their functions through it. None of them may call InitOpensslLibrary, which would wait
        // for itself inside call_once.
        loaded = &*libraries;
        SSL_library_init();
        OPENSSL_add_all_algorithms_noconf();
        SSL_load_error_strings();
    });
    return 0;
}

bool CWOpenssl::CheckAllFunctions()
{
#define QX_ROW(library, Result, name, parameters, arguments) {&m_func_##name, OpenSslLibrary::library, #name},
    // Built from the same list as the wrappers, so a function added there is checked here as well.
    // The check also fills the slots, which spares later calls the lookup.
    static constexpr struct {
        void** slot;
        OpenSslLibrary library;
        const char* name;
    } functions[] = {QX_OPENSSL_FUNCTIONS(QX_ROW)};
#undef QX_ROW

    InitOpensslLibrary();
    int missing = 0;
    for (const auto& function : functions) {
        if (bindOpenSsl(*function.slot, function.library, function.name) == nullptr) {
            ++missing;
            std::printf("[CWOpenssl] failed to get function [%s]\n", function.name);
        }
    }
    std::printf("[CWOpenssl] total func %zu, bad %d\n", std::size(functions), missing);
    return missing == 0;
}

} // namespace BQX
