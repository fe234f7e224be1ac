/*
 * Opens a TLS client link to a modbus/TCP server and relays its bytes to a listener. open() builds
 * the context and stream, then resolve, connect, handshake and, under TLS 1.3, a short wait for
 * the server's verdict on the client certificate follow as chained asio handlers under one connect
 * timer. Static OpenSSL callbacks reach the transport through an ex-data slot on the SSL object.
 * Every handler first checks m_listener, which close() and fail() clear, so late completions do
 * nothing; fail() reports onClosed() once, and failureText() turns the facts recorded on the way
 * into a reason.
 */
#include "TlsTransport.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/write.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace mbmaster {

namespace {

// Under TLS 1.3 the client's handshake ends before the server has looked at the client's certificate;
// the server's first session ticket says it accepted it, its alert that it did not. A server that
// sends no ticket is taken as accepting after this long.
constexpr auto kAcceptWait = std::chrono::milliseconds(500);

// Where the SSL object keeps its transport (asio keeps its own verify callback in the app data slot).
int transportIndex()
{
    // The index is taken once per process (a function-local static) and shared by every transport.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool isIpAddress(const std::string& host)
{
    std::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

std::string verifyText(long result, const std::string& host)
{
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "the server's certificate is not valid yet";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "the server's certificate has an unknown issuer";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "the server's certificate is not for host " + host;
    default:
        return std::string("the server's certificate was refused: ") + X509_verify_cert_error_string(result);
    }
}

// A PEM file (a CA bundle, a certificate chain, a key) is far smaller than this.
constexpr off_t kMaxPemFile = off_t(4) << 20;

/// Reads a PEM file whole, as every other reader does: a regular file only (a FIFO or a device would
/// block the I/O thread that every link shares), opened without waiting, of bounded size. False with why.
bool readPemFile(const std::string& path, std::string& content, std::string& why)
{
    content.clear();
    // O_NONBLOCK keeps the open of a FIFO with no writer from waiting; the regular-file check
    // below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st = {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size > kMaxPemFile)
        why = "file too large";
    // why names the first check that failed; ok repeats the checks, so content stays empty in
    // every failing case.
    ok = ok && S_ISREG(st.st_mode) && st.st_size <= kMaxPemFile;
    if (ok) {
        content.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        content.resize(done); // a file that shrank meanwhile
    }
    ::close(fd);
    return ok;
}

/// Overwrites a key's bytes before they are let go.
void wipe(std::string& secret)
{
    // Writing through volatile keeps the zeroing from being dropped as dead stores before clear().
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

} // namespace

TlsTransport::TlsTransport(asio::io_context& io, std::string host, std::string service, TlsFiles files,
                           uint32_t connectTimeoutMs)
    : m_io(io), m_context(asio::ssl::context::tls_client), m_resolver(io), m_connectTimer(io),
      m_acceptTimer(io), m_host(std::move(host)), m_service(std::move(service)), m_files(std::move(files)),
      m_connectTimeoutMs(connectTimeoutMs)
{}

TlsTransport::~TlsTransport() = default;

bool TlsTransport::prepareContext(std::string& why)
{
    SSL_CTX* ctx = m_context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A key with a pass phrase must not make OpenSSL ask on the terminal: it simply does not load.
    m_context.set_password_callback(
        [](std::size_t, asio::ssl::context::password_purpose) { return std::string(); });
    std::error_code ec;
    std::string pem;
    std::string reason;
    if (m_files.caFile.empty()) {
        m_context.set_default_verify_paths(ec);
    } else if (!readPemFile(m_files.caFile, pem, reason)) {
        why = "cannot load the CA file " + m_files.caFile + ": " + reason;
        return false;
    } else {
        // The CA bundle is handed over from memory, so OpenSSL never opens the path itself.
        m_context.add_certificate_authority(asio::buffer(pem), ec);
    }
    if (ec) {
        why = "cannot load the CA file " + m_files.caFile + ": " + ec.message();
        return false;
    }
    if (!m_files.certFile.empty()) {
        if (readPemFile(m_files.certFile, pem, reason))
            m_context.use_certificate_chain(asio::buffer(pem), ec);
        // reason is empty here unless the certificate file failed to read, since a failed CA read
        // has already returned; either it or ec means failure.
        if (!reason.empty() || ec) {
            why = "cannot load the client certificate " + m_files.certFile + ": " +
                  (reason.empty() ? ec.message() : reason);
            return false;
        }
        // Without a key file the key is looked for in the certificate file, as in a combined PEM.
        const std::string& key = m_files.keyFile.empty() ? m_files.certFile : m_files.keyFile;
        std::string keyPem;
        if (readPemFile(key, keyPem, reason))
            m_context.use_private_key(asio::buffer(keyPem), asio::ssl::context::pem, ec);
        // Wiped before the result is checked, so the key bytes are cleared on success and on
        // failure alike.
        wipe(keyPem);
        if (!reason.empty() || ec) {
            // The key's contents never appear in a message, only its file name.
            why = "cannot load the client key " + key + ": " + (reason.empty() ? ec.message() : reason);
            return false;
        }
    } else if (!m_files.keyFile.empty()) {
        why = "a client key was given without its certificate";
        return false;
    }
    m_context.set_verify_mode(asio::ssl::verify_peer);
    // Client-side caching without OpenSSL's own store makes OpenSSL call onNewSession() for each
    // session the server issues; that call serves as the acceptance signal, not for resumption.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, &TlsTransport::onNewSession);
    SSL_CTX_set_cert_cb(ctx, &TlsTransport::onCertificateRequest, nullptr);
    // A new stream for each open(), bound to the finished context; the ex-data slot lets the
    // static callbacks reach this object.
    m_stream.emplace(m_io, m_context);
    SSL* ssl = m_stream->native_handle();
    SSL_set_ex_data(ssl, transportIndex(), this);
    // The server's certificate must name the host it was reached by: an address or a DNS name.
    if (isIpAddress(m_host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), m_host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, m_host.c_str());
        SSL_set1_host(ssl, m_host.c_str());
    }
    return true;
}

int TlsTransport::onNewSession(ssl_st* ssl, ssl_session_st*)
{
    auto* self = static_cast<TlsTransport*>(SSL_get_ex_data(ssl, transportIndex()));
    // Only a ticket after our handshake and before the link is reported up counts; posting leaves
    // OpenSSL's callback before opened() runs, and the weak pointer skips a transport already
    // destroyed.
    if (self && self->m_handshaken && !self->m_opened)
        asio::post(self->m_io, [weak = self->weak_from_this()] {
            if (auto t = weak.lock())
                t->opened();
        });
    return 0; // the session is not kept
}

int TlsTransport::onCertificateRequest(ssl_st* ssl, void*)
{
    // Called when the server asks for a client certificate: a server that then ends the link without
    // a word (as some do instead of sending their alert) has refused what it got, or its absence.
    if (auto* self = static_cast<TlsTransport*>(SSL_get_ex_data(ssl, transportIndex())))
        self->m_certificateRequested = true;
    return 1;
}

void TlsTransport::open(TransportListener& listener)
{
    m_listener = &listener;
    if (!prepareContext(m_why)) {
        // Posted so the listener hears onClosed() after open() returns, never inside it;
        // failureText() then gives m_why.
        asio::post(m_io, [self = shared_from_this()] { self->fail(asio::error::invalid_argument); });
        return;
    }
    // One timer covers resolving, connecting, the handshake and the TLS 1.3 wait; opened(), fail()
    // and close() cancel it.
    m_connectTimer.expires_after(std::chrono::milliseconds(m_connectTimeoutMs));
    m_connectTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        // A cancelled wait arrives with an error code and does nothing; so does one that fires
        // after the link is up or closed.
        if (!ec && self->m_listener && !self->m_opened) {
            self->m_resolver.cancel();
            self->closeSocket();
            self->fail(asio::error::timed_out);
        }
    });
    // numeric_service: the service must be a port number; no service name is looked up.
    m_resolver.async_resolve(m_host, m_service, asio::ip::resolver_base::numeric_service,
                             [self = shared_from_this()](const std::error_code& ec,
                                                         asio::ip::tcp::resolver::results_type results) {
                                 if (!self->m_listener)
                                     return;
                                 if (ec)
                                     self->fail(ec);
                                 else
                                     self->connect(results);
                             });
}

void TlsTransport::connect(const asio::ip::tcp::resolver::results_type& endpoints)
{
    asio::async_connect(
        m_stream->lowest_layer(), endpoints,
        [self = shared_from_this()](const std::error_code& ec, const asio::ip::tcp::endpoint&) {
            if (!self->m_listener)
                return;
            if (ec) {
                self->fail(ec);
                return;
            }
            // On a timeout, failureText() uses this to tell a missing TCP answer from a stalled
            // handshake.
            self->m_connected = true;
            std::error_code ignored;
            self->m_stream->lowest_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
            self->handshake();
        });
}

void TlsTransport::handshake()
{
    m_stream->async_handshake(
        asio::ssl::stream_base::client, [self = shared_from_this()](const std::error_code& ec) {
            if (!self->m_listener)
                return;
            if (ec) {
                // Kept so that failureText() can name the certificate problem instead of the
                // generic handshake error.
                self->m_verifyResult = SSL_get_verify_result(self->m_stream->native_handle());
                self->fail(ec);
                return;
            }
            self->m_handshaken = true;
            // Reading starts before opened(): under TLS 1.3 the session ticket or the server's
            // alert is only seen through a read.
            self->startRead();
            // Under TLS 1.2 the server has judged the client certificate within the handshake, so
            // the link is up now.
            if (SSL_version(self->m_stream->native_handle()) < TLS1_3_VERSION) {
                self->opened();
                return;
            }
            // Example: a server that accepts sends a ticket within milliseconds and onNewSession()
            // calls opened() early; one that refuses sends an alert, the read fails and fail()
            // cancels this timer; 500 ms of silence counts as acceptance.
            self->m_acceptTimer.expires_after(kAcceptWait);
            self->m_acceptTimer.async_wait([self](const std::error_code& e) {
                if (!e)
                    self->opened();
            });
        });
}

void TlsTransport::opened()
{
    // Both the ticket and the accept timer lead here, so the second call returns without effect.
    if (m_opened || !m_listener)
        return;
    m_opened = true;
    m_connectTimer.cancel();
    m_acceptTimer.cancel();
    m_listener->onOpened();
}

void TlsTransport::fail(const std::error_code& ec)
{
    TransportListener* listener = m_listener;
    if (!listener)
        return;
    // Cleared before anything else, so handlers still queued see a closed link and return, and
    // onClosed() is heard only once.
    m_listener = nullptr;
    m_connectTimer.cancel();
    m_acceptTimer.cancel();
    closeSocket();
    listener->onClosed(ec);
}

void TlsTransport::startRead()
{
    m_stream->async_read_some(asio::buffer(m_in),
                              [self = shared_from_this()](const std::error_code& ec, size_t n) {
                                  if (!self->m_listener)
                                      return;
                                  if (ec) {
                                      self->fail(ec);
                                      return;
                                  }
                                  // Nothing is asked before the link is up; whatever comes first is no
                                  // answer.
                                  if (self->m_opened)
                                      self->m_listener->onData(self->m_in.data(), n);
                                  // The listener may have closed the link from within onData(),
                                  // which ends the read loop.
                                  if (self->m_listener)
                                      self->startRead();
                              });
}

void TlsTransport::write(const uint8_t* data, size_t size)
{
    // async_write sends the whole buffer before its handler runs; the caller's bytes must stay
    // valid until onWritten(), and one write runs at a time.
    asio::async_write(*m_stream, asio::buffer(data, size),
                      [self = shared_from_this()](const std::error_code& ec, size_t) {
                          if (self->m_listener)
                              self->m_listener->onWritten(ec);
                      });
}

void TlsTransport::close()
{
    // The listener is cleared without hearing onClosed(), and the pending handlers then find it
    // null and stop.
    m_listener = nullptr;
    m_connectTimer.cancel();
    m_acceptTimer.cancel();
    m_resolver.cancel();
    closeSocket();
}

void TlsTransport::closeSocket()
{
    if (!m_stream)
        return;
    std::error_code ignored;
    auto& socket = m_stream->lowest_layer();
    // TCP is shut down and closed directly, with no TLS close notify sent; errors from either call
    // are ignored.
    if (socket.is_open())
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

std::string TlsTransport::failureText(const std::error_code& ec) const
{
    // Reasons are tried from the most specific down: a file that did not load, a refused server
    // certificate, a timeout, a TLS alert, then an early end.
    if (!m_why.empty())
        return m_why;
    if (m_verifyResult != X509_V_OK)
        return verifyText(m_verifyResult, m_host);
    if (ec == asio::error::timed_out)
        return m_connected ? "no TLS handshake within the connect time" : "no answer to the connect";
    if (ec.category() == asio::error::get_ssl_category()) {
        // An SSL-category error carries OpenSSL's packed error code; its reason part names the
        // alert received.
        const int reason = ERR_GET_REASON(static_cast<unsigned long>(ec.value()));
        if (reason == SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED ||
            (reason == SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE && m_files.certFile.empty()))
            return "the server asks for a client certificate";
        if (reason == SSL_R_SSLV3_ALERT_BAD_CERTIFICATE || reason == SSL_R_TLSV1_ALERT_UNKNOWN_CA ||
            reason == SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED || reason == SSL_R_TLSV1_ALERT_ACCESS_DENIED)
            return "the server refused the client certificate (" + ec.message() + ")";
        return "TLS handshake failed: " + ec.message();
    }
    // Connected but not yet reported up, and then the peer closed or reset the socket.
    const bool endedEarly = !m_opened && m_connected &&
                            (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
                             ec == asio::error::connection_reset || ec == asio::error::broken_pipe);
    // Example: a TLS 1.3 server asks for a certificate, gets one, and drops the connection without
    // an alert; the text is that it refused the client certificate.
    if (endedEarly && m_certificateRequested)
        return m_files.certFile.empty() ? "the server asks for a client certificate"
                                        : "the server refused the client certificate";
    if (endedEarly)
        return "the server ended the connection during the TLS handshake";
    return ec.message();
}

} // namespace mbmaster
