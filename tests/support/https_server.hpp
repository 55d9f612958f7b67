#pragma once
// A small HTTPS server on 127.0.0.1 for the update check's tests, with
// certificates made at test time: a CA of its own and server certificates it
// issues. The server answers every connection with one fixed reply (or, when
// stalling, accepts the connection and never answers) and keeps the request
// heads it read. It stops and joins its thread in its destructor.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace trelmar::test {

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

struct ServerIdentity {
    X509Ptr certificate;
    PkeyPtr key;
};

// A certificate authority made on the spot (P-256, valid for an hour).
class TestCa {
public:
    explicit TestCa(const std::string& name = "Trelmar Test CA");
    // A server certificate for the subject alternative names `sans`, in
    // OpenSSL's form ("IP:127.0.0.1,DNS:localhost").
    ServerIdentity issue(const std::string& sans) const;
    // Writes the CA certificate as PEM: the trust anchor a client is given.
    void write_pem(const std::filesystem::path& path) const;

private:
    X509Ptr cert_;
    PkeyPtr key_;
};

class TestHttpsServer {
public:
    enum class Mode {
        Answer,  // TLS handshake, read the request head, send the reply, close
        Stall,   // accept the TCP connection and never say anything
    };
    TestHttpsServer(ServerIdentity identity, std::string reply, Mode mode = Mode::Answer);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/update") const;
    // The request heads read so far, each up to and including the blank line.
    std::vector<std::string> requests() const;

private:
    void run();
    void serve(int fd);

    ServerIdentity identity_;
    std::string reply_;
    Mode mode_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A whole HTTP/1.1 reply with a Content-Length and Connection: close.
std::string http_reply(int status, const std::string& body, const std::string& extra_headers = "");

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
std::uint16_t closed_port();

}  // namespace trelmar::test
