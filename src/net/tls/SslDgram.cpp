/*
 * Runs DTLS 1.0 with a single peer over a UDP socket. Open provides the plain socket; AcceptX or
 * Connect then builds a context, attaches a datagram BIO to a new connection and shakes hands.
 * Only a connection whose handshake succeeded is moved into Internal, where Send and Recv use it.
 * Both the socket and the BIO are tied to the peer: the kernel filters what arrives, and the BIO
 * knows where to write.
 */
#include "qxsdk/net/SslDgram.h"

#include "foundation/infra/Print.h"
#include "net/SocketCalls.h"
#include "net/tls/TlsConnection.h"
#include "net/tls/TlsSettings.h"
#include "qxsdk/net/SockDgram.h"

namespace BQX {
namespace {

using Role = TlsConnection::Role;

/// Not CSockDgram::SetRemote, which takes a host such as 10.0.0.15 for a broadcast and then hears everybody.
bool restrictTo(int socket, const SystemAddress& peer)
{
    // On a datagram socket connect sends nothing; it makes the kernel deliver only datagrams from
    // this address. A multicast address is refused, as it never is the source of a datagram.
    return !peer.isMulticast() && ::connect(socket, &peer.any, peer.length) == 0;
}

/// Without this OpenSSL writes to whoever sent the last datagram, genuine or not.
void markConnected(BIO* transport, SystemAddress peer)
{
    // BIO_ctrl takes a pointer to non-const data, which is why `peer` is passed by value.
    CWOpenssl::BIO_ctrl(transport, BIO_CTRL_DGRAM_SET_CONNECTED, 1, &peer.any);
}

} // namespace

struct CSslDgram::Internal {
    explicit Internal(CSslDgram& owner) : socket(owner), settings(&owner) {}

    bool checkClosed() const;
    ContextPtr makeContext() const;
    BIO* attachTransport(const TlsConnection& fresh) const;
    bool shakeHands(TlsConnection fresh, Role role);
    bool accept(const CSockAddr* remote);
    bool connect(const CSockAddr& remote);

    // The owner holds the descriptor, so it is asked for the handle whenever one is needed.
    CSslDgram& socket;
    TlsSettings settings;
    TlsConnection connection;
};

bool CSslDgram::Internal::checkClosed() const
{
    if (socket.IsValid())
        QX_PRINT_FOR(&socket, Warn, "DTLS connection had been build\n");
    return !socket.IsValid();
}

ContextPtr CSslDgram::Internal::makeContext() const
{
    ContextPtr context(CWOpenssl::SSL_CTX_new(CWOpenssl::DTLSv1_method()));
    if (!context) {
        QX_PRINT_FOR(&socket, Warn, "SSL_CTX_new failed!\n");
        return nullptr;
    }
    // DTLS 1.0 signs with MD5 and SHA-1, which every higher level forbids.
    QX_OPENSSL_CALL(ssl, SSL_CTX_set_security_level, context.get(), 0);
    // Has to follow the security level, which OpenSSL also applies to certificates as they are
    // loaded.
    if (!settings.applyCertificates(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT)) {
        QX_PRINT_FOR(&socket, Warn, "certificate_setup failed!\n");
        return nullptr;
    }
    // A read from a datagram socket discards whatever does not fit, so OpenSSL is told to read as
    // much as it can at once.
    CWOpenssl::SSL_CTX_ctrl(context.get(), SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
    return context;
}

/// The connection owns the result. Null when there is no connection, or OpenSSL refuses.
BIO* CSslDgram::Internal::attachTransport(const TlsConnection& fresh) const
{
    // BIO_NOCLOSE leaves the descriptor to CSock. Otherwise freeing the connection would close it
    // as well.
    BIO* transport = fresh ? CWOpenssl::BIO_new_dgram(socket.GetHandle(), BIO_NOCLOSE) : nullptr;
    // One BIO serves both reading and writing, and OpenSSL then takes over just one reference to
    // it.
    if (transport != nullptr)
        CWOpenssl::SSL_set_bio(fresh.get(), transport, transport);
    return transport;
}

bool CSslDgram::Internal::shakeHands(TlsConnection fresh, Role role)
{
    socket.SetBlockOpt(true);
    if (!fresh.shakeHandsOverDatagrams(role)) {
        fresh.logHandshakeFailure(role);
        return false;
    }
    // An earlier connection is replaced only now; after a failure `fresh` is simply destroyed.
    connection = std::move(fresh);
    return true;
}

bool CSslDgram::Internal::accept(const CSockAddr* remote)
{
    // Local on purpose: the connection keeps its own reference, so the context may go at the end
    // of this function.
    const ContextPtr context = makeContext();
    if (!context)
        return false;
    QX_OPENSSL_CALL(ssl, SSL_CTX_set_options, context.get(), SSL_OP_CIPHER_SERVER_PREFERENCE);

    TlsConnection fresh(context.get(), &socket);
    BIO* transport = attachTransport(fresh);
    if (transport == nullptr) {
        QX_PRINT_FOR(&socket, Warn, "SSL_new failed!\n");
        return false;
    }
    if (remote != nullptr)
        markConnected(transport, withFamily(*remote));
    CWOpenssl::SSL_set_accept_state(fresh.get());
    // A rejected cipher list is only logged, and the handshake goes on without it.
    if (!settings.applyOwnCiphers(fresh.get()))
        QX_PRINT_FOR(&socket, Warn, "Cipher List Rule Set Wrong!\n");
    if (!shakeHands(std::move(fresh), Role::server))
        return false;

    SystemAddress peer;
    // `transport` is still valid, since the move passed on the connection that owns it. The BIO
    // remembers who sent the last datagram, which is how the peer becomes known when no remote was
    // given.
    CWOpenssl::BIO_ctrl(transport, BIO_CTRL_DGRAM_GET_PEER, peer.length, &peer.any);
    // With no remote the socket stays open to everybody until the handshake is done, and is then
    // tied to the client that completed it. If that fails, the connection still counts as
    // accepted.
    if (remote == nullptr && restrictTo(socket.GetHandle(), peer))
        markConnected(transport, peer);
    return true;
}

bool CSslDgram::Internal::connect(const CSockAddr& remote)
{
    const SystemAddress peer = withFamily(remote);
    // Restricts the socket first; if either step fails the context is null and the attempt ends.
    const ContextPtr context = restrictTo(socket.GetHandle(), peer) ? makeContext() : nullptr;
    if (!context)
        return false;
    // The client side goes on with IPv4 only; an IPv6 remote fails here with EAFNOSUPPORT.
    if (peer.any.sa_family != AF_INET) {
        errno = EAFNOSUPPORT;
        QX_PRINT_FOR(&socket, Warn, "getsockname:errno=%s\n", socketErrorText().c_str());
        return false;
    }

    TlsConnection fresh(context.get(), &socket);
    BIO* transport = attachTransport(fresh);
    if (transport == nullptr)
        return false;
    markConnected(transport, peer);
    // Turns on path MTU discovery for the socket, so that its datagrams are not fragmented on the
    // way.
    CWOpenssl::BIO_ctrl(transport, BIO_CTRL_DGRAM_MTU_DISCOVER, 0, nullptr);
    if (!settings.applyOwnCiphers(fresh.get()))
        QX_PRINT_FOR(&socket, Warn, "Cipher List Rule Set Wrong，but the procedure will keep on!\n");
    return shakeHands(std::move(fresh), Role::client);
}

CSslDgram::CSslDgram() : CSock(invalidHandle, typeDgram), m_internal(std::make_unique<Internal>(*this)) {}

CSslDgram::~CSslDgram()
{
    CSslDgram::Close();
}

int CSslDgram::Init()
{
    return 0;
}

int CSslDgram::Close()
{
    // Comes before the base's Close, while the descriptor under the connection's BIO is still
    // open.
    m_internal->connection.shutDown();
    CSock::Close();
    m_internal->settings.release();
    return 0;
}

int CSslDgram::Open(const CSockAddr* local, bool reuse)
{
    if (IsValid()) {
        QX_PRINT(Warn, "DTLS connection had been build, open failed!\n");
        return -1;
    }
    CSockDgram socket;
    // Detach takes the descriptor out of the local socket, whose destructor would otherwise close
    // it.
    return socket.Open(local, reuse) == 0 ? Attach(socket.Detach()) : -1;
}

int CSslDgram::AcceptX(const CSockAddr* remote)
{
    if (!IsValid()) {
        QX_PRINT(Warn, "Before invoking AcceptX(), you need to invoke Open() at first!\n");
        return -1;
    }
    // A null remote skips the restriction, and the peer is then whichever client completes the
    // handshake.
    if (remote != nullptr && !(isInternet(*remote) && restrictTo(m_sockfd, withFamily(*remote)))) {
        QX_PRINT(Error, "DTLS Server SetRemote failed!\n");
        return -1;
    }
    return m_internal->settings.checkServerCertificate(__func__) && m_internal->accept(remote) ? 0 : -1;
}

int CSslDgram::Accept(const CSockAddr* local, bool reuse, const CSockAddr* remote)
{
    // Returning here protects an open connection, because the failure path below closes the
    // descriptor.
    if (!m_internal->checkClosed())
        return -1;
    if (Open(local, reuse) == 0 && AcceptX(remote) == 0)
        return 0;
    // The base's Close rather than this class's own, so the settings are not released and another
    // attempt can use them.
    CSock::Close();
    return -1;
}

int CSslDgram::Connect(const CSockAddr* remote, const CSockAddr* local)
{
    if (!m_internal->checkClosed())
        return -1;
    char text[128];
    // The text is not used further; the call only tests that the address can be written out.
    if (remote == nullptr || !isInternet(*remote) || remote->GetIpStr(text, sizeof text) == nullptr) {
        QX_PRINT(Warn, " DTLS GetIpStr from remote failed!\n");
        return -1;
    }
    if (Open(local, false) == 0 && m_internal->connect(*remote))
        return 0;
    CSock::Close();
    return -1;
}

int CSslDgram::Send(const char* buffer, uint32_t length)
{
    return m_internal->connection.send(buffer, length);
}

int CSslDgram::Recv(char* buffer, uint32_t length)
{
    return m_internal->connection.receive(buffer, length);
}

int CSslDgram::SetOption(int option, int type, void* value)
{
    // The settings are read while AcceptX or Connect sets up a connection, so certificates and
    // ciphers must be given before.
    m_internal->settings.setOption(option, type, value);
    return 0;
}

} // namespace BQX
