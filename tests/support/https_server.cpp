/*
 * Makes throwaway certificates and runs a loopback HTTPS server on a thread of its own. TestCa
 * builds a self-signed CA and signs server certificates with it; the server takes one of those
 * identities. The constructor binds a kernel-chosen port and starts run(), which waits on the
 * listener and a stop pipe and handles connections one at a time. The destructor writes to the
 * pipe and joins. The request heads go from the server thread to the test under `mu_`.
 */
#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "support/eventually.hpp"

namespace trelmar::test {

namespace {

// Every setup failure ends the test process after printing OpenSSL's error queue, so the helpers
// below never hand back a null handle.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "test HTTPS server: %s\n", what);
    ERR_print_errors_fp(stderr);
    std::abort();
}

PkeyPtr new_key() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) die("key generation failed");
    return key;
}

// The context names both issuer and subject so that extension values that refer to either, such as
// "hash", can be worked out. X509_add_ext keeps its own copy, so `ext` is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) die("certificate extension");
    X509_EXTENSION_free(ext);
}

// Version 2 is X.509 v3, since the field counts from zero. The validity starts a minute in the
// past and ends an hour ahead. Only the subject CN is set; callers set the issuer and sign.
X509Ptr new_cert(EVP_PKEY* key, const std::string& cn, long serial) {
    X509Ptr cert(X509_new());
    if (!cert) die("X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return cert;
}

// Process-wide counter under a mutex, so every certificate gets a distinct serial, the first being
// 2.
long next_serial() {
    static std::mutex mu;
    static long serial = 1;
    std::lock_guard lock(mu);
    return ++serial;
}

}  // namespace

// Self-signed: the issuer is its own subject and it is signed with its own key, so this
// certificate alone is the trust anchor.
TestCa::TestCa(const std::string& name) : key_(new_key()) {
    cert_ = new_cert(key_.get(), name, next_serial());
    X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
    add_extension(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(cert_.get(), key_.get(), EVP_sha256()) == 0) die("signing the CA");
}

// A fresh key per server; the issuer name comes from the CA certificate and the CA key signs it,
// so a client that trusts the CA PEM accepts it.
ServerIdentity TestCa::issue(const std::string& sans) const {
    ServerIdentity id;
    id.key = new_key();
    id.certificate = new_cert(id.key.get(), "trelmar test server", next_serial());
    X509_set_issuer_name(id.certificate.get(), X509_get_subject_name(cert_.get()));
    add_extension(id.certificate.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(id.certificate.get(), cert_.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(id.certificate.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
    add_extension(id.certificate.get(), cert_.get(), NID_subject_alt_name, sans);
    if (X509_sign(id.certificate.get(), key_.get(), EVP_sha256()) == 0) die("signing a server certificate");
    return id;
}

void TestCa::write_pem(const std::filesystem::path& path) const {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) die("cannot write the CA file");
    PEM_write_X509(f, cert_.get());
    std::fclose(f);
}

TestHttpsServer::TestHttpsServer(ServerIdentity identity, std::string reply, Mode mode)
    : identity_(std::move(identity)), reply_(std::move(reply)), mode_(mode) {
    // A client that gives up mid-handshake must not end the test with
    // SIGPIPE; the program itself ignores it too.
    ::signal(SIGPIPE, SIG_IGN);
    // Loopback only; port 0 lets the kernel pick a free port, read back into `port_` below.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) die("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("bind");
    if (::listen(listen_fd_, 8) != 0) die("listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The stop pipe is what wakes run()'s poll when the server is destroyed.
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) die("pipe");
    // Started last, once every descriptor run() uses exists.
    thread_ = std::thread([this] { run(); });
}

// The byte makes the pipe readable, so run() leaves its loop and closes stalled sockets. The
// listener and pipe are closed only after the join, so the thread never polls a closed descriptor.
TestHttpsServer::~TestHttpsServer() {
    const char byte = 1;
    (void)!::write(stop_pipe_[1], &byte, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

std::string TestHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestHttpsServer::requests() const {
    // Copied under the lock because serve() appends from the server thread.
    std::lock_guard lock(mu_);
    return requests_;
}

void TestHttpsServer::run() {
    std::vector<int> stalled;
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // The stop pipe is checked first, so a pending connection does not delay shutdown.
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (mode_ == Mode::Stall) {
            stalled.push_back(fd);  // held open, silent, until the server stops
            continue;
        }
        serve(fd);
        ::close(fd);
    }
    for (int fd : stalled) ::close(fd);
}

void TestHttpsServer::serve(int fd) {
    // A client that never speaks must not hold the server past the test; a
    // slow one on a loaded machine is still served.
    timeval tv{static_cast<time_t>(kPatience.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // A new TLS context per connection, carrying the identity's certificate and key.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) die("SSL_CTX_new");
    if (SSL_CTX_use_certificate(ctx, identity_.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity_.key.get()) != 1)
        die("server certificate");
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // A failed handshake skips straight to the cleanup.
    if (SSL_accept(ssl) == 1) {
        std::string head;
        char buf[4096];
        // Reads until the blank line ends the head, or 64 KiB have arrived, or a read fails. Bytes
        // after the blank line that came in the same read stay in `head`.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        // With TLS 1.3 the handshake ends here before the client has checked
        // the certificate; a client that refuses it sends no request at all.
        if (head.empty()) {
            SSL_free(ssl);
            SSL_CTX_free(ctx);
            ERR_clear_error();
            return;
        }
        {
            std::lock_guard lock(mu_);
            requests_.push_back(head);
        }
        std::size_t sent = 0;
        // SSL_write may take only part of the reply, so the loop resumes from `sent`.
        while (sent < reply_.size()) {
            const int n = SSL_write(ssl, reply_.data() + sent, static_cast<int>(reply_.size() - sent));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        SSL_shutdown(ssl);
    }
    // Clears this connection's errors so they are not printed by a later die().
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}

// http_reply(200, "{}") gives "HTTP/1.1 200 Status", then the JSON content type, "Content-Length:
// 2", "Connection: close", a blank line and "{}". Each line of `extra_headers` needs its own CRLF.
std::string http_reply(int status, const std::string& body, const std::string& extra_headers) {
    return "HTTP/1.1 " + std::to_string(status) +
           " Status\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

// Binding port 0 reserves a free port, and closing it leaves nothing listening there, though
// another process could take it later.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace trelmar::test
