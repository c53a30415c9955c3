#include "mnist_download.h"

#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "download_failure.h"
#include "file_io.h"
#include "mnist_files.h"
#include "sha256.h"
#include "storage_error.h"

#ifndef QUORVANE_MNIST_MIRROR_1
#error "QUORVANE_MNIST_MIRROR_1 must be set by the build"
#endif
#ifndef QUORVANE_MNIST_MIRROR_2
#error "QUORVANE_MNIST_MIRROR_2 must be set by the build"
#endif

namespace quorvane::storage {

DownloadSettings builtInDownloadSettings() {
    DownloadSettings settings;
    settings.mirrors = {QUORVANE_MNIST_MIRROR_1, QUORVANE_MNIST_MIRROR_2};
    return settings;
}

namespace {

constexpr char kUserAgent[] = "Quorvane/" QUORVANE_VERSION;
constexpr std::uint64_t kProgressStep = 262144;  // 256 KiB between progress events
constexpr long kMaxRedirects = 5;

// One failed attempt on one mirror; it becomes a "mirrorFailed" event.
struct AttemptFailed {
    AttemptFailure failure;
};

// An event that cannot be delivered is dropped: the download goes on regardless.
void emit(const DownloadEventSink& onEvent, nlohmann::ordered_json event) {
    try {
        onEvent(event);
    } catch (...) {}
}

// Only the schemes the mirrors themselves use may be fetched or redirected to,
// so a mirror cannot send the client to file://, ftp:// or plain HTTP.
std::string allowedProtocols(const std::vector<std::string>& mirrors) {
    bool http = false;
    for (const std::string& mirror : mirrors) {
        if (mirror.starts_with("http://")) http = true;
    }
    return http ? "http,https" : "https";
}

// The one HTTP client of a download command; its connections are reused between files.
class HttpClient {
  public:
    explicit HttpClient(const DownloadSettings& settings) {
        static std::once_flag globalInit;
        static CURLcode globalInitResult = CURLE_OK;
        std::call_once(globalInit, [] { globalInitResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (globalInitResult != CURLE_OK) throw StorageError(curl_easy_strerror(globalInitResult));

        handle_ = curl_easy_init();
        if (handle_ == nullptr) throw StorageError(curl_easy_strerror(CURLE_FAILED_INIT));
        configure(settings);
    }
    ~HttpClient() { curl_easy_cleanup(handle_); }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    CURL* handle() const { return handle_; }

    // The client's description of the last failure: its detailed buffer when set.
    std::string errorText(CURLcode code) const {
        return errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : curl_easy_strerror(code);
    }
    void clearError() { errorBuffer_[0] = '\0'; }

  private:
    template <typename Value>
    void set(CURLoption option, Value value) {
        const CURLcode code = curl_easy_setopt(handle_, option, value);
        if (code != CURLE_OK) throw StorageError(curl_easy_strerror(code));
    }

    void configure(const DownloadSettings& settings) {
        protocols_ = allowedProtocols(settings.mirrors);
        set(CURLOPT_ERRORBUFFER, errorBuffer_);
        set(CURLOPT_USERAGENT, kUserAgent);
        set(CURLOPT_PROTOCOLS_STR, protocols_.c_str());
        set(CURLOPT_REDIR_PROTOCOLS_STR, protocols_.c_str());
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
        // Statuses 400 to 599 end the attempt with the client's text for the status.
        set(CURLOPT_FAILONERROR, 1L);
        // Worker threads must not get signals from name resolution time-outs.
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
        // A proxy's answer to CONNECT is not the mirror's: only the mirror's status may start a file.
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!settings.caFile.empty()) {
            caFile_ = settings.caFile;
            set(CURLOPT_CAINFO, caFile_.c_str());
        }
    }

    CURL* handle_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::string protocols_;
    std::string caFile_;
};

// One GET of one file from one mirror, streamed into the ".part" file.
class Attempt {
  public:
    Attempt(HttpClient& client, const MnistFile& row, std::string url, std::filesystem::path folder,
            const DownloadEventSink& onEvent)
        : client_(client), row_(row), url_(std::move(url)), folder_(std::move(folder)), onEvent_(onEvent) {}
    ~Attempt() {
        // A network failure leaves the partial file behind; the next attempt truncates it.
        if (part_ >= 0) ::close(part_);
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    // Returns the digest of the file now in place, or throws AttemptFailed.
    std::string run() {
        CURL* handle = client_.handle();
        client_.clearError();
        curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Attempt::onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Attempt::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        const CURLcode code = curl_easy_perform(handle);

        if (ownFailure_) throw AttemptFailed{*ownFailure_};
        if (code != CURLE_OK) throw AttemptFailed{transferFailure(facts(code))};
        if (!started_) begin();  // an answer without a header block
        return finish();
    }

  private:
    TransferFacts facts(CURLcode code) const {
        long status = 0;
        long systemError = 0;
        curl_easy_getinfo(client_.handle(), CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(client_.handle(), CURLINFO_OS_ERRNO, &systemError);
        return {code, status, systemError, client_.errorText(code)};
    }

    // Runs one step of the transfer from inside the client; a failure is kept for run() and
    // aborts the transfer (the client stops on any count but `length`).
    template <typename Step>
    std::size_t guarded(std::size_t length, Step step) {
        try {
            step();
            return length;
        } catch (const AttemptFailed& failed) {
            ownFailure_ = failed.failure;
        } catch (const std::exception& error) {
            ownFailure_ = AttemptFailure{FailureCause::Other, "échec du téléchargement", error.what()};
        }
        return 0;
    }

    static std::size_t onHeader(char* data, std::size_t, std::size_t length, void* self) {
        auto& attempt = *static_cast<Attempt*>(self);
        return attempt.guarded(length, [&] { attempt.header(std::string_view(data, length)); });
    }

    static std::size_t onBody(char* data, std::size_t, std::size_t length, void* self) {
        auto& attempt = *static_cast<Attempt*>(self);
        return attempt.guarded(
            length, [&] { attempt.receive(std::span(reinterpret_cast<const std::uint8_t*>(data), length)); });
    }

    // The file starts when the mirror's final status has arrived, before any byte of the
    // body: a mirror that answers and then stalls has still started. Interim answers,
    // redirects the client follows and failure statuses (the client ends the attempt on
    // those) start nothing.
    void header(std::string_view line) {
        if (started_) return;  // trailers after the body
        if (line.starts_with("HTTP/")) {
            redirected_ = false;
            return;
        }
        if (startsWithIgnoringCase(line, "location:")) {
            redirected_ = true;
            return;
        }
        if (line != "\r\n" && line != "\n") return;
        long status = 0;
        curl_easy_getinfo(client_.handle(), CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status >= 100 && status < 200;
        const bool followed = status >= 300 && status < 400 && redirected_;
        if (!interim && !followed && status < 400) begin();
    }

    static bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
        }
        return true;
    }

    std::filesystem::path partPath() const { return folder_ / (row_.file + ".part"); }

    void begin() {
        started_ = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(client_.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        total_ = announced >= 0 ? nlohmann::ordered_json(static_cast<std::uint64_t>(announced))
                                : nlohmann::ordered_json(nullptr);
        emit(onEvent_, {{"kind", "start"}, {"key", row_.key}, {"url", url_}, {"total", total_}});

        part_ = ::open(partPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (part_ < 0) throw AttemptFailed{diskFailure(errno)};
    }

    void receive(std::span<const std::uint8_t> piece) {
        if (!started_) begin();
        digest_.update(piece);
        if (const int error = writeAll(part_, piece)) throw AttemptFailed{diskFailure(error)};
        received_ += piece.size();
        if (received_ - lastReported_ >= kProgressStep) {
            lastReported_ = received_;
            reportProgress();
        }
        if (received_ > 2 * row_.size) {
            discardPart();
            throw AttemptFailed{{FailureCause::TooLarge, "réponse anormalement volumineuse", ""}};
        }
    }

    std::string finish() {
        reportProgress();
        const int closed = ::close(part_);
        part_ = -1;
        if (closed != 0) throw AttemptFailed{diskFailure(errno)};

        const std::string digest = digest_.hexDigest();
        if (digest != row_.sha256) {
            discardPart();
            throw AttemptFailed{{FailureCause::WrongDigest, "empreinte SHA-256 inattendue : " + digest, ""}};
        }
        const std::filesystem::path finalPath = folder_ / row_.file;
        if (::rename(partPath().c_str(), finalPath.c_str()) != 0) {
            throw AttemptFailed{diskFailure(errno)};
        }
        return digest;
    }

    void reportProgress() {
        emit(onEvent_, {{"kind", "progress"}, {"key", row_.key}, {"received", received_}, {"total", total_}});
    }

    void discardPart() {
        if (part_ >= 0) ::close(part_);
        part_ = -1;
        ::unlink(partPath().c_str());
    }

    HttpClient& client_;
    const MnistFile& row_;
    const std::string url_;
    const std::filesystem::path folder_;
    const DownloadEventSink& onEvent_;

    bool started_ = false;
    bool redirected_ = false;
    int part_ = -1;
    Sha256 digest_;
    std::uint64_t received_ = 0;
    std::uint64_t lastReported_ = 0;
    nlohmann::ordered_json total_;
    std::optional<AttemptFailure> ownFailure_;
};

// Tries every mirror in turn; true once one of them delivered an intact file.
// `offline` ends true when every attempt failed for lack of a connection.
bool fetchFromMirrors(HttpClient& client, const MnistFile& row, const std::filesystem::path& folder,
                      const DownloadSettings& settings, const DownloadEventSink& onEvent, bool& offline) {
    offline = !settings.mirrors.empty();
    for (std::size_t i = 0; i < settings.mirrors.size(); ++i) {
        const std::string url = settings.mirrors[i] + row.file;
        try {
            const std::string digest = Attempt(client, row, url, folder, onEvent).run();
            emit(onEvent, {{"kind", "verified"}, {"key", row.key}, {"sha256", digest}});
            return true;
        } catch (const AttemptFailed& failed) {
            const AttemptFailure& failure = failed.failure;
            offline = offline && failure.cause == FailureCause::Offline;
            emit(onEvent, {{"kind", "mirrorFailed"},
                           {"key", row.key},
                           {"url", url},
                           {"cause", causeName(failure.cause)},
                           {"message", failure.message},
                           {"detail", failure.detail},
                           {"nextMirror", i + 1 < settings.mirrors.size()}});
        }
    }
    return false;
}

}  // namespace

nlohmann::ordered_json downloadMnistFiles(const std::filesystem::path& dataDir, std::span<const MnistFile> catalogue,
                                          const DownloadSettings& settings, const DownloadEventSink& onEvent) {
    const std::filesystem::path folder = mnistFolder(dataDir);
    if (const int error = createFolders(folder)) {
        throw StorageError("création de " + displayPath(folder) + " : " + systemErrorText(error));
    }

    HttpClient client(settings);
    for (const MnistFile& row : catalogue) {
        // An intact copy, in either form, is kept; anything else stays in place until a
        // verified download replaces it.
        if (mnistRowIntact(folder, row)) {
            emit(onEvent, {{"kind", "skipped"}, {"key", row.key}});
            continue;
        }
        bool offline = false;
        if (!fetchFromMirrors(client, row, folder, settings, onEvent, offline)) {
            if (offline)
                throw StorageError(row.file + " : pas de connexion à Internet, aucun miroir n’a pu être joint");
            throw StorageError(row.file + " : aucun miroir n'a fourni un fichier intègre");
        }
    }
    return mnistFolderStatus(dataDir, catalogue);
}

}  // namespace quorvane::storage
