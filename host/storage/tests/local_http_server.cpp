/*
 * Runs a small scripted HTTP or HTTPS server on the loopback address for the download tests. One
 * background thread accepts connections and answers them one after another, looking up each path
 * in a route table that tests may change while it runs. A mutex guards the table and the record of
 * requests, and a stop flag, polled about every 50 ms, ends the thread. For HTTPS, a self-signed
 * certificate is made at run time, and its object must outlive the server that points to it.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quorvane::storage::testing {

// ---- certificate ---------------------------------------------------------------

namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

}  // namespace

// Makes a key and a certificate that is its own authority. Only the certificate goes to the PEM
// file, for clients to trust; the private key stays in memory, inside the server context.
TestCertificate::TestCertificate(const std::filesystem::path& folder) : pemFile_(folder / "test-ca.pem") {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    require(key != nullptr, "key");
    X509* certificate = X509_new();
    require(certificate != nullptr, "x509");
    // Version numbers count from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from an hour ago to an hour ahead; the margin before now absorbs small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX extensionContext;
    X509V3_set_ctx_nodb(&extensionContext);
    X509V3_set_ctx(&extensionContext, certificate, certificate, nullptr, nullptr, 0);
    // Clients connect by address, so the address must appear as an IP alternative name for the
    // host check to pass. CA:TRUE lets the same certificate act as the trusted authority.
    for (auto [id, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &extensionContext, id, value);
        require(extension != nullptr, "extension");
        // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it at the
        // end.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes after every field is set, since a later change would invalidate the signature.
    // X509_sign returns the signature's length, hence the test for more than 0.
    require(X509_sign(certificate, key, EVP_sha256()) > 0, "sign");

    FILE* pem = std::fopen(pemFile_.c_str(), "w");
    require(pem != nullptr, "pem file");
    PEM_write_X509(pem, certificate);
    std::fclose(pem);

    context_ = SSL_CTX_new(TLS_server_method());
    require(context_ != nullptr, "context");
    require(SSL_CTX_use_certificate(context_, certificate) == 1, "use certificate");
    require(SSL_CTX_use_PrivateKey(context_, key) == 1, "use key");
    // The context holds its own references to the certificate and key, so ours can be released.
    X509_free(certificate);
    EVP_PKEY_free(key);
}

TestCertificate::~TestCertificate() { SSL_CTX_free(context_); }

// ---- connection ----------------------------------------------------------------

class LocalHttpServer::Connection {
  public:
    // Takes ownership of the socket. With a null certificate the connection stays plain and ssl_
    // remains null, which the other methods use to choose between TLS and socket calls.
    Connection(int fd, const TestCertificate* tls) : fd_(fd) {
        if (tls == nullptr) return;
        ssl_ = SSL_new(tls->serverContext());
        SSL_set_fd(ssl_, fd_);
        // A client that rejects the certificate ends up here. The failure is recorded rather than
        // thrown, so the server thread can go on to the next client.
        if (SSL_accept(ssl_) != 1) failed_ = true;
    }
    ~Connection() {
        if (ssl_ != nullptr) {
            // OpenSSL does not allow a shutdown after a failed handshake, so the closing notice is
            // sent only on a working session.
            if (!failed_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    bool failed() const { return failed_; }

    // Reads up to the blank line that ends the request head.
    std::string readHead() {
        std::string head;
        char buffer[1024];
        // The size bound ends the loop for a client that never sends the blank line.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const int count = ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer)
                                              : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
            if (count <= 0) break;
            head.append(buffer, static_cast<std::size_t>(count));
        }
        return head;
    }

    bool send(const void* data, std::size_t length) {
        const char* bytes = static_cast<const char*>(data);
        // One write may take only part of the data, so the loop advances until nothing is left.
        while (length > 0) {
            const int count = ssl_ != nullptr ? SSL_write(ssl_, bytes, static_cast<int>(length))
                                              : static_cast<int>(::send(fd_, bytes, length, MSG_NOSIGNAL));
            if (count <= 0) return false;
            bytes += count;
            length -= static_cast<std::size_t>(count);
        }
        return true;
    }

    // Holds the connection open until the client gives up or the server stops.
    void waitForHangUp(const std::atomic<bool>& stopping) {
        // The 50 ms poll lets the loop notice the stop flag even when the client stays silent.
        while (!stopping) {
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, 50) > 0) {
                char probe[256];
                // Reads the raw socket even under TLS: the bytes are thrown away, and only the end
                // of the stream or an error matters.
                if (::recv(fd_, probe, sizeof probe, 0) <= 0) return;
            }
        }
    }

  private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
};

// ---- server --------------------------------------------------------------------

LocalHttpServer::LocalHttpServer(const TestCertificate* tls) : tls_(tls) {
    // A client that hangs up mid-body must not kill the test process through a TLS write.
    std::signal(SIGPIPE, SIG_IGN);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below, so parallel
    // test runs do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener at once. The socket already listens, so
    // clients can connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The flag comes first, then the join, and the listener is closed only once the thread no
    // longer polls it.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void LocalHttpServer::route(const std::string& path, Route response) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

std::string LocalHttpServer::baseUrl(const std::string& prefix) const {
    return std::string(tls_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/" + prefix +
           "/";
}

std::vector<std::string> LocalHttpServer::requestedPaths() const {
    // The copy is made under the lock, as the server thread may be adding to the list.
    std::lock_guard lock(mutex_);
    return requestedPaths_;
}

std::vector<std::string> LocalHttpServer::userAgents() const {
    std::lock_guard lock(mutex_);
    return userAgents_;
}

void LocalHttpServer::serve() {
    while (!stopping_) {
        pollfd watch{listener_, POLLIN, 0};
        if (::poll(&watch, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Connection connection(fd, tls_);
        if (!connection.failed()) answer(connection);
    }
}

namespace {

std::string headerValue(const std::string& head, const std::string& name) {
    // The leading line break ties the match to the start of a header line. The name is matched
    // with its exact case.
    const std::string marker = "\r\n" + name + ": ";
    const std::size_t at = head.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t start = at + marker.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace

void LocalHttpServer::answer(Connection& connection) {
    const std::string head = connection.readHead();
    const std::size_t pathStart = head.find(' ');
    if (pathStart == std::string::npos) return;
    // For "GET /m/a HTTP/1.1" the spaces are at 3 and 8, so 4 characters are taken from position
    // 4: "/m/a".
    const std::string path = head.substr(pathStart + 1, head.find(' ', pathStart + 1) - pathStart - 1);

    Route response;
    {
        std::lock_guard lock(mutex_);
        requestedPaths_.push_back(path);
        userAgents_.push_back(headerValue(head, "User-Agent"));
        const auto found = routes_.find(path);
        if (found != routes_.end()) {
            // Copied so that the lock is free during the transfer; a slow or stalled body would
            // otherwise block route().
            response = found->second;
        } else {
            response.status = 404;
            response.body = {'n', 'o'};
        }
    }

    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\nConnection: close\r\n";
    // Announces the full size even when the body will be cut: 1000 announced and 300 sent is what
    // the client sees as an interrupted transfer.
    if (response.announceLength) reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (!response.location.empty()) reply += "Location: " + response.location + "\r\n";
    reply += "\r\n";
    if (!connection.send(reply.data(), reply.size())) return;

    std::size_t limit = response.body.size();
    if (response.cutAfter) limit = std::min(limit, *response.cutAfter);
    if (response.stallAfter) limit = std::min(limit, *response.stallAfter);
    constexpr std::size_t kPiece = 16384;
    // Sending in pieces lets the stop flag end a long body early. A body of 40000 bytes goes out
    // as 16384, 16384 and 7232.
    for (std::size_t sent = 0; sent < limit && !stopping_; sent += kPiece) {
        if (!connection.send(response.body.data() + sent, std::min(kPiece, limit - sent))) return;
    }
    // A stall keeps the connection open and silent, whereas a cut returns here and the
    // connection's destructor closes it.
    if (response.stallAfter) connection.waitForHangUp(stopping_);
}

}  // namespace quorvane::storage::testing
