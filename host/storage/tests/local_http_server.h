#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the download tests, run on its own
// thread. Each route answers with a scripted misbehaviour when asked to: a failure
// status, no announced length, a connection cut or stalled mid-body, a redirect.
// With a TestCertificate it speaks TLS instead.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace quorvane::storage::testing {

struct Route {
    int status = 200;
    std::vector<std::uint8_t> body;
    bool announceLength = true;
    std::optional<std::size_t> cutAfter;    // close the connection after this many body bytes
    std::optional<std::size_t> stallAfter;  // send this many body bytes, then nothing more
    std::string location;                   // a Location header (for redirects)
};

// A self-signed certificate for 127.0.0.1, written as PEM so the client can trust it.
class TestCertificate {
  public:
    explicit TestCertificate(const std::filesystem::path& folder);
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;
    const std::filesystem::path& pemFile() const { return pemFile_; }
    ssl_ctx_st* serverContext() const { return context_; }

  private:
    std::filesystem::path pemFile_;
    ssl_ctx_st* context_ = nullptr;
};

class LocalHttpServer {
  public:
    explicit LocalHttpServer(const TestCertificate* tls = nullptr);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void route(const std::string& path, Route response);
    // "http://127.0.0.1:<port>/<prefix>/" (or https), a mirror base address.
    std::string baseUrl(const std::string& prefix) const;

    std::vector<std::string> requestedPaths() const;
    std::vector<std::string> userAgents() const;

  private:
    class Connection;
    void serve();
    void answer(Connection& connection);

    const TestCertificate* tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requestedPaths_;
    std::vector<std::string> userAgents_;
    std::thread thread_;
};

}  // namespace quorvane::storage::testing
