/*
 * Listens for TCP connections and turns accepted ones into TLS streams. Open builds the server
 * context from the settings and only then opens the listener; Accept takes a connection, shakes
 * hands using that context and passes the result to a CSslStream. The listener and the CSock base
 * hold the same descriptor, and the base is the one that closes it. Forbidden protocols are read
 * when Open builds the context, so they must be set before it, whereas the handshake time-out is
 * read at each Accept.
 */
#include "qxsdk/net/SslAcceptor.h"

#include "foundation/infra/Print.h"
#include "net/SocketCalls.h"
#include "net/tls/SslStreamInternal.h"
#include "qxsdk/net/SockAcceptor.h"

namespace BQX {
namespace {

ContextPtr makeServerContext(const void* owner, const TlsSettings& settings, int forbiddenProtocols)
{
    // This method negotiates the protocol version with the client, which is why unwanted versions
    // are excluded by option below.
    ContextPtr context(CWOpenssl::SSL_CTX_new(CWOpenssl::SSLv23_server_method()));
    if (!context) {
        QX_PRINT_FOR(owner, Error, "init_ssl_ctx : SSL_CTX_new failed\n");
        CWOpenssl::ERR_print_errors_fp(stderr);
        return nullptr;
    }
    if (!settings.applyCertificates(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT))
        return nullptr;

    // SSL 2 needs no option: OpenSSL 3 cannot speak it.
    if ((forbiddenProtocols & sslForbidSsl3) != 0)
        QX_OPENSSL_CALL(ssl, SSL_CTX_set_options, context.get(), SSL_OP_NO_SSLv3);
    CWOpenssl::SSL_CTX_ctrl(context.get(), SSL_CTRL_SET_SESS_CACHE_MODE, SSL_SESS_CACHE_OFF, nullptr);
    // TLS 1.3 sends its tickets after the handshake. A client that only writes would leave them unread, so that its
    // close became a reset, which discards what it has not yet delivered.
    QX_OPENSSL_CALL(ssl, SSL_CTX_set_num_tickets, context.get(), 0);
    return context;
}

} // namespace

struct CSslAcceptor::Internal {
    explicit Internal(const void* owner) : settings(owner) {}

    CSockAcceptor listener; ///< Only borrows the acceptor's descriptor.
    TlsSettings settings;
    ContextPtr context;
    int forbiddenProtocols = sslForbidSsl2 | sslForbidSsl3;
    uint32_t handshakeTimeoutMs = 0;
};

CSslAcceptor::CSslAcceptor() : CSock(invalidHandle, typeOther), m_internal(std::make_unique<Internal>(this)) {}

CSslAcceptor::~CSslAcceptor()
{
    CSslAcceptor::Close();
}

int CSslAcceptor::Close()
{
    CSock::Close();
    // The base has just closed the descriptor. The listener must forget the number, or it could
    // later close it again when it already belongs to something else.
    m_internal->listener.Detach();
    // Connections made from the context hold their own OpenSSL reference, so streams already
    // accepted outlive this.
    m_internal->context.reset();
    m_internal->settings.release();
    return 0;
}

int CSslAcceptor::Open(const CSockAddr& local)
{
    if (!isInternet(local)) {
        QX_PRINT(Error, "%s : invalid local addresst type!\n", __func__);
        return -1;
    }
    if (IsValid()) {
        QX_PRINT(Error, "%s : ssl open error!\n", __func__);
        CSock::Close();
    }
    m_internal->listener.Detach();

    if (!m_internal->settings.checkServerCertificate(__func__))
        return -1;
    m_internal->context = makeServerContext(this, m_internal->settings, m_internal->forbiddenProtocols);
    if (!m_internal->context)
        return -1;
    if (m_internal->listener.Open(local) != 0) {
        QX_PRINT(Error, "%s : ssl open error!\n", __func__);
        // m_sockfd has not been given the descriptor yet, so here the listener itself has to
        // close.
        m_internal->listener.Close();
        return -1;
    }
    m_sockfd = m_internal->listener.GetHandle();
    return 0;
}

int CSslAcceptor::Accept(CSslStream& out, CSockAddr* peer)
{
    // Makes accept wait for a client, whatever mode was set before.
    m_internal->listener.SetBlockOpt(true);
    CSockStream* accepted = m_internal->listener.Accept(peer);
    return accepted != nullptr ? Accept(out, accepted) : -1;
}

int CSslAcceptor::Accept(CSslStream& out, CSockStream* accepted)
{
    // Takes ownership at once: the CSockStream object is deleted on every path, success included,
    // so the caller must not use it afterwards.
    const std::unique_ptr<CSockStream> socket(accepted);
    if (!socket) {
        QX_PRINT(Error, "%s stream is NULL\n", __func__);
        return -1;
    }

    TlsConnection connection(m_internal->context.get(), &out);
    if (!connection) {
        CWOpenssl::ERR_print_errors_fp(stderr);
        QX_PRINT(Error, "%s SSL_new failed\n", __func__);
        return -1;
    }
    m_internal->settings.applyStreamCiphers(connection.get());
    if (!connection.shakeHandsOverStream(TlsConnection::Role::server, *socket, m_internal->handshakeTimeoutMs)) {
        CWOpenssl::ERR_print_errors_fp(stderr);
        QX_PRINT(Error, "%s SSL_accept failed\n", __func__);
        return -1;
    }
    // Reached only after a complete handshake, so a failed Accept does not change the internals of
    // `out` here.
    out.m_internal->adopt(std::move(connection), *socket);
    return 0;
}

CSslStream* CSslAcceptor::Accept(CSockAddr* peer)
{
    auto stream = std::make_unique<CSslStream>();
    // On success the caller owns the stream; on failure the unique_ptr deletes it.
    return Accept(*stream, peer) == 0 ? stream.release() : nullptr;
}

int CSslAcceptor::SetOption(int option, int type, void* value)
{
    // The protocol bits travel in `type` itself, and `value` is ignored.
    if (option == sslOptionProtocols)
        m_internal->forbiddenProtocols = type;
    else if (option == sslOptionHandshakeTimeout)
        m_internal->handshakeTimeoutMs = type == 1 && value != nullptr ? *static_cast<const uint32_t*>(value) : 0;
    else
        m_internal->settings.setOption(option, type, value);
    return 0;
}

int CSslAcceptor::SetPemPath(const char* folder)
{
    return m_internal->settings.loadPemFolder(folder) ? 0 : -1;
}

int CSslAcceptor::SetCertVerityPeer(bool on)
{
    m_internal->settings.setVerifyPeer(on);
    return 0;
}

} // namespace BQX
