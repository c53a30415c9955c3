/*
 * Uses the exclusive binding of an abstract Unix socket as the claim on a data folder.
 * claimDataDirPosix loops: it makes a listener and tries to bind the folder's name, and when the
 * name is taken it connects to the holder, sends a request line and waits for the answer line. The
 * holder's side is answerRequest, which serves one waiting connection per call on the caller's
 * thread. Each side checks the other's user before any text is exchanged. The deadline is shared
 * by all the turns of the loop, so retries never restart the patience.
 */
#include "shell/single_instance_posix.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app_config.h"
#include "sha256.h"

namespace quorvane::shell {
namespace {

// Both lines are compared byte for byte by the receiving side, so two copies running at once must
// agree on them.
constexpr std::string_view kPresentRequest = "present\n";
constexpr std::string_view kPresentAnswer = "ok\n";
constexpr auto kRetryPause = std::chrono::milliseconds(50);
// How long the holder waits for the request line of a copy that connected.
constexpr auto kRequestReadTimeout = std::chrono::milliseconds(1000);

// Owns one descriptor, -1 meaning none. Declaring the moves removes the copies, so the same number
// is not closed by two objects.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

sockaddr_un socketAddress(const std::filesystem::path& dataDir, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = requestSocketName(dataDir);
    // Abstract namespace: a leading NUL, then the name; nothing is left on the disk.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // Every byte within the length belongs to an abstract name, so only the bytes in use are
    // counted; the structure's full size would add trailing zeros to the name. A 57-byte name
    // gives 2 + 1 + 57 = 60.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// Anyone on the machine can reach an abstract socket: only a peer running as this same user
// is listened to, or answered.
bool peerIsThisUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, so they do not depend on what the peer sends. If they
    // cannot be read, the peer counts as a stranger.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

void setTimeouts(int socket, std::chrono::milliseconds timeout) {
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    // The fields take whole seconds and the remaining microseconds: 1500 ms becomes 1 and 500000.
    // A timeout of zero would mean waiting forever, so callers must pass a positive one.
    timeval value{static_cast<time_t>(micro / 1000000), static_cast<suseconds_t>(micro % 1000000)};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

bool sendAll(int socket, std::string_view text) {
    while (!text.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends
        // the process by default. One call may also take only part of the text, hence the loop.
        const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Closed also covers read errors and a text other than the expected one; only an expired socket
// timeout gives TimedOut.
enum class Reception { Received, Closed, TimedOut };

// Reads until `expected` has arrived whole, the peer stops, or the timeout set on the socket.
Reception receiveExactly(int socket, std::string_view expected) {
    std::string received;
    char buffer[16];
    while (received.size() < expected.size()) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Reception::TimedOut;
        if (count <= 0) return Reception::Closed;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    // Bytes beyond the expected line, when read along with it, make the texts differ and the
    // result Closed.
    return received == expected ? Reception::Received : Reception::Closed;
}

// Holds the name for as long as it lives: destroying it closes the listener, and a waiting copy
// can then bind.
class PosixInstanceClaim final : public app::InstanceClaim {
  public:
    explicit PosixInstanceClaim(Descriptor listener) : listener_(std::move(listener)) {}

    int requestHandle() const override { return listener_.get(); }

    bool answerRequest(const std::function<bool()>& bringWindowForward) override {
        // The listener is non-blocking, so with no one waiting this fails at once and the method
        // returns false. The accepted socket does not inherit that mode on Linux, which is why it
        // needs the timeouts below.
        const Descriptor peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid() || !peerIsThisUser(peer.get())) return false;
        setTimeouts(peer.get(), kRequestReadTimeout);
        if (receiveExactly(peer.get(), kPresentRequest) != Reception::Received) return false;
        // Returning here closes the connection unanswered. The asking copy reads that as Closed
        // and goes back to trying the claim.
        if (!bringWindowForward()) return false;
        return sendAll(peer.get(), kPresentAnswer);
    }

  private:
    Descriptor listener_;
};

enum class Attempt { Claimed, Held, Failed };

Attempt bindName(const Descriptor& listener, const std::filesystem::path& dataDir) {
    socklen_t length = 0;
    const sockaddr_un address = socketAddress(dataDir, length);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        return ::listen(listener.get(), 8) == 0 ? Attempt::Claimed : Attempt::Failed;
    }
    // Only a name in use means another holder; any other error makes the caller run unguarded.
    return errno == EADDRINUSE ? Attempt::Held : Attempt::Failed;
}

// Unreachable is the one result that makes claimDataDirPosix try again; the others end its loop.
enum class Request { Answered, Unreachable, Silent, NotThisUser };

Request askHolderForWindow(const std::filesystem::path& dataDir, std::chrono::milliseconds patience) {
    const Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!peer.valid()) return Request::Unreachable;
    socklen_t length = 0;
    const sockaddr_un address = socketAddress(dataDir, length);
    // Refused: the holder has just bound the name and not listened yet, or has just ended.
    if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return Request::Unreachable;
    if (!peerIsThisUser(peer.get())) return Request::NotThisUser;
    // The holder answers from its event loop, which may still be opening its window.
    setTimeouts(peer.get(), patience);
    if (!sendAll(peer.get(), kPresentRequest)) return Request::Unreachable;
    switch (receiveExactly(peer.get(), kPresentAnswer)) {
        case Reception::Received:
            return Request::Answered;
        case Reception::TimedOut:
            return Request::Silent;
        case Reception::Closed:
            // A holder that closed the connection unanswered is ending: the name will be
            // free in a moment.
            break;
    }
    return Request::Unreachable;
}

}  // namespace

std::string requestSocketName(const std::filesystem::path& dataDir) {
    std::error_code error;
    // Links are resolved in the part of the path that exists and the rest is kept as written, so a
    // folder not yet created has a name too.
    std::filesystem::path folder = std::filesystem::weakly_canonical(dataDir, error);
    if (error) folder = std::filesystem::absolute(dataDir);
    const std::string text = folder.string();
    // A digest has the same length however long the path is, while the socket address has a fixed
    // size.
    const std::string digest =
        storage::sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // 24 + 1 + 32 bytes: well within the address's 107.
    return std::string(app::kApplicationId) + "/" + digest.substr(0, 32);
}

app::DataDirClaim claimDataDirPosix(const std::filesystem::path& dataDir, std::chrono::milliseconds patience) {
    const auto unguarded = [] { return app::DataDirClaim{app::ClaimOutcome::Claimed, nullptr}; };
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Each turn uses a new socket, and one that could not bind is closed at the end of the
        // turn. SOCK_CLOEXEC keeps a program started by this copy from inheriting the listener and
        // so holding the name after this copy ends.
        Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!listener.valid()) return unguarded();
        switch (bindName(listener, dataDir)) {
            case Attempt::Claimed:
                return {app::ClaimOutcome::Claimed, std::make_unique<PosixInstanceClaim>(std::move(listener))};
            case Attempt::Failed:
                return unguarded();
            case Attempt::Held:
                break;
        }

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked after the bind, so even zero patience gets one attempt. The cast drops
        // fractions: 0.6 ms left counts as 0, which also keeps a zero timeout from reaching
        // setTimeouts.
        if (left.count() <= 0) return {app::ClaimOutcome::OtherCopySilent, nullptr};
        switch (askHolderForWindow(dataDir, left)) {
            case Request::Answered:
                return {app::ClaimOutcome::OtherCopyAnswered, nullptr};
            case Request::Silent:
                return {app::ClaimOutcome::OtherCopySilent, nullptr};
            case Request::NotThisUser:
                return unguarded();
            case Request::Unreachable:
                // Keeps the loop from spinning. The pause may run past the deadline, but the name
                // is then tried once more before giving up.
                std::this_thread::sleep_for(kRetryPause);
                break;
        }
    }
}

}  // namespace quorvane::shell
