// The causes of a failed download attempt, in French, and how the download uses them.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <curl/curl.h>

#include "download_failure.h"
#include "local_http_server.h"
#include "mnist_download.h"
#include "sha256.h"
#include "storage_error.h"
#include "test_support.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::ScratchDir;

// Table-driven: each row feeds one curl result code, HTTP status and errno to transferFailure and
// pins the cause name and the exact French text.
TEST(DownloadFailure, EachClientFailureHasItsCauseAndFrenchMessage) {
    struct Case {
        int code;
        // The status can decide between causes for one code: CURLE_OPERATION_TIMEDOUT with status
        // 0 is "timeout", but with 200, when a reply had already begun, it is "stalled".
        long status;
        // An errno that refines CURLE_COULDNT_CONNECT: ENETUNREACH gives "offline", ETIMEDOUT
        // gives "timeout", and 0 falls back to "refused" with a more general message.
        long systemError;
        const char* cause;
        const char* message;
    };
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, 0, "offline", "pas de connexion à Internet : nom du serveur introuvable"},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, 0, "offline", "pas de connexion à Internet : nom du serveur introuvable"},
        {CURLE_COULDNT_CONNECT, 0, ENETUNREACH, "offline", "pas de connexion à Internet : réseau inaccessible"},
        {CURLE_COULDNT_CONNECT, 0, EHOSTUNREACH, "offline", "pas de connexion à Internet : réseau inaccessible"},
        {CURLE_COULDNT_CONNECT, 0, ECONNREFUSED, "refused", "connexion refusée par le serveur"},
        {CURLE_COULDNT_CONNECT, 0, ETIMEDOUT, "timeout", "délai dépassé : le serveur ne répond pas"},
        {CURLE_COULDNT_CONNECT, 0, 0, "refused", "connexion au serveur impossible"},
        {CURLE_OPERATION_TIMEDOUT, 0, 0, "timeout", "délai dépassé : le serveur ne répond pas"},
        {CURLE_OPERATION_TIMEDOUT, 200, 0, "stalled", "transfert bloqué : le serveur n’envoie plus rien"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, 0, "certificate", "certificat du serveur refusé"},
        {CURLE_SSL_CACERT_BADFILE, 0, 0, "certificate", "certificat du serveur refusé"},
        {CURLE_HTTP_RETURNED_ERROR, 404, 0, "http", "le serveur a répondu HTTP 404 : fichier introuvable"},
        {CURLE_HTTP_RETURNED_ERROR, 403, 0, "http", "le serveur a répondu HTTP 403 : accès refusé"},
        {CURLE_HTTP_RETURNED_ERROR, 429, 0, "http",
         "le serveur a répondu HTTP 429 : trop de demandes, réessayez plus tard"},
        {CURLE_HTTP_RETURNED_ERROR, 503, 0, "http", "le serveur a répondu HTTP 503 : erreur du serveur"},
        {CURLE_HTTP_RETURNED_ERROR, 418, 0, "http", "le serveur a répondu HTTP 418"},
        {CURLE_PARTIAL_FILE, 200, 0, "interrupted", "connexion interrompue pendant le transfert"},
        {CURLE_RECV_ERROR, 200, 0, "interrupted", "connexion interrompue pendant le transfert"},
        {CURLE_GOT_NOTHING, 0, 0, "interrupted", "connexion interrompue pendant le transfert"},
        {CURLE_UNSUPPORTED_PROTOCOL, 302, 0, "other", "redirection refusée vers une adresse non sûre ou sans fin"},
        {CURLE_TOO_MANY_REDIRECTS, 302, 0, "other", "redirection refusée vers une adresse non sûre ou sans fin"},
        {CURLE_OUT_OF_MEMORY, 0, 0, "other", "échec du téléchargement"},
    };
    for (const Case& c : cases) {
        // Adds curl's own name for the code to a failed expectation, since the loop would
        // otherwise report the same source line for every row.
        SCOPED_TRACE(curl_easy_strerror(static_cast<CURLcode>(c.code)));
        const AttemptFailure failure = transferFailure({c.code, c.status, c.systemError, "technical text"});
        // Both sides are C strings, so the STREQ form compares their characters; EXPECT_EQ would
        // compare the pointers.
        EXPECT_STREQ(causeName(failure.cause), c.cause);
        EXPECT_EQ(failure.message, c.message);
        // The technical text must pass through unchanged beside the French message, whatever the
        // cause.
        EXPECT_EQ(failure.detail, "technical text");
    }
}

// All errno values share the cause "disk" and differ only in the message. EISDIR stands for the
// errors without a message of their own, which get the general text.
TEST(DownloadFailure, DiskFailuresKeepTheSystemTextAsDetail) {
    const std::vector<std::pair<int, std::string>> cases{
        {ENOSPC, "disque plein"},
        {EDQUOT, "disque plein"},
        {EACCES, "écriture interdite dans le dossier MNIST"},
        {EROFS, "écriture interdite dans le dossier MNIST"},
        {EISDIR, "écriture sur le disque impossible"},
    };
    for (const auto& [number, message] : cases) {
        const AttemptFailure failure = diskFailure(number);
        EXPECT_STREQ(causeName(failure.cause), "disk");
        EXPECT_EQ(failure.message, message);
        EXPECT_EQ(failure.detail, std::generic_category().message(number));
    }
}

// One small file per row, served as is: the download proves digests, it never decompresses.
struct FourFiles {
    // Parallel to the catalogue: contents[i] is the body a mirror must serve for catalogue[i] to
    // pass its digest check.
    std::vector<Bytes> contents;
    std::vector<MnistFile> catalogue;

    // Keeps the keys and file names of the real catalogue but replaces sizes and digests with
    // those of small generated bodies. Row 0 has 1000 bytes from seed 40 and an uncompressed form
    // of 2000 bytes from seed 50; row 3 has 1003 and 2003 bytes, from seeds 43 and 53.
    FourFiles() {
        for (std::size_t i = 0; i < 4; ++i) {
            const MnistFile& real = mnistCatalogue()[i];
            contents.push_back(testing::patternBytes(1000 + i, static_cast<std::uint32_t>(i + 40)));
            // Only the digest and size of these bytes are kept. A test that needs the bytes
            // themselves must generate them again with the same length and seed.
            const Bytes uncompressed = testing::patternBytes(2000 + i, static_cast<std::uint32_t>(i + 50));
            catalogue.push_back({real.key, real.file, sha256Hex(contents[i]), contents[i].size(), real.uncompressedFile,
                                 sha256Hex(uncompressed), uncompressed.size()});
        }
    }
};

// Gives each test a fresh data directory, a small catalogue and an empty event list, so events
// seen in one test never come from another.
class MnistDownloadFailures : public ::testing::Test {
  protected:
    ScratchDir dataDir;
    FourFiles mnist;
    std::vector<nlohmann::json> events;

    nlohmann::json download(std::vector<std::string> mirrors) {
        DownloadSettings settings;
        settings.mirrors = std::move(mirrors);
        settings.connectTimeoutSeconds = 5;
        // Kept at one second so that a stalled transfer would not hold up the test run for long.
        settings.stallTimeoutSeconds = 1;
        // Events are stored as they arrive, so those sent before an exception are still there for
        // the test to examine.
        return downloadMnistFiles(dataDir.path(), mnist.catalogue, settings,
                                  [this](const nlohmann::json& event) { events.push_back(event); });
    }
    // Turns the outcome into a string that can be compared directly. A download that succeeds
    // gives "no failure", which matches no expected message; exceptions other than StorageError go
    // on to the test framework.
    std::string failureOf(std::vector<std::string> mirrors) {
        try {
            download(std::move(mirrors));
            return "no failure";
        } catch (const StorageError& error) {
            return error.what();
        }
    }
    std::vector<nlohmann::json> failures() const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json& event : events) {
            // Reading a key of a const json value requires the key to exist, so this relies on
            // each event carrying a "kind".
            if (event["kind"] == "mirrorFailed") found.push_back(event);
        }
        return found;
    }
};

// A port on 127.0.0.1 that nothing listens on: bound, then closed.
int closedPort() {
    // The port stays 0 from the zeroed address, so the system picks a free one at bind;
    // getsockname then tells which. Since listen is never called, a connection to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Two mirrors and exactly two failure events also show that the download stops at the first file
// instead of trying the other three.
TEST_F(MnistDownloadFailures, NoConnectionOnEveryMirrorSaysSoAndNamesTheNextMirrorOnlyWhenThereIsOne) {
    // The reserved top-level name "invalid" never resolves, as no name does on a machine offline.
    const std::string failure = failureOf({"https://first.invalid/mnist/", "https://second.invalid/mnist/"});

    EXPECT_EQ(failure, "train-images-idx3-ubyte.gz : pas de connexion à Internet, aucun miroir n’a pu être joint");
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 2u);
    for (const nlohmann::json& event : failed) {
        EXPECT_EQ(event["cause"], "offline");
        EXPECT_EQ(event["message"], "pas de connexion à Internet : nom du serveur introuvable");
        // Only the word "resolve" is looked for, because the rest of the detail is curl's wording
        // and may differ between its versions.
        EXPECT_NE(event["detail"].get<std::string>().find("resolve"), std::string::npos) << event;
    }
    EXPECT_EQ(failed[0]["url"], "https://first.invalid/mnist/train-images-idx3-ubyte.gz");
    EXPECT_EQ(failed[0]["nextMirror"], true);
    EXPECT_EQ(failed[1]["nextMirror"], false);
}

// A refused connection means that a machine did answer, so the final message must not blame the
// Internet connection even though the first mirror was offline.
TEST_F(MnistDownloadFailures, OneMirrorReachableKeepsTheIntegrityMessage) {
    const std::string refusing = "http://127.0.0.1:" + std::to_string(closedPort()) + "/mnist/";
    const std::string failure = failureOf({"https://first.invalid/mnist/", refusing});

    EXPECT_EQ(failure, "train-images-idx3-ubyte.gz : aucun miroir n'a fourni un fichier intègre");
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1]["cause"], "refused");
    EXPECT_EQ(failed[1]["message"], "connexion refusée par le serveur");
}

// The mirror serves the right bytes for all four rows, so the only thing that can fail is the
// local write.
TEST_F(MnistDownloadFailures, APartialFileThatCannotBeWrittenIsADiskFailure) {
    testing::LocalHttpServer server;
    for (std::size_t i = 0; i < 4; ++i) server.route("/m/" + mnist.catalogue[i].file, {.body = mnist.contents[i]});
    // A folder already sits at the path of the partial file. Opening it for writing then fails
    // with EISDIR, even for a user whom permission bits would not stop.
    std::filesystem::create_directories(dataDir.path() / "mnist" / "train-images-idx3-ubyte.gz.part");

    EXPECT_EQ(failureOf({server.baseUrl("m")}),
              "train-images-idx3-ubyte.gz : aucun miroir n'a fourni un fichier intègre");
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["cause"], "disk");
    EXPECT_EQ(failed[0]["message"], "écriture sur le disque impossible");
    EXPECT_EQ(failed[0]["detail"], "Is a directory");
}

// The mirror's name cannot resolve, so any attempt to download would throw; success shows that the
// rows were accepted from disk alone.
TEST_F(MnistDownloadFailures, RowsIntactInTheUncompressedFormAreSkipped) {
    for (std::size_t i = 0; i < 4; ++i) {
        // Same length and seed as in FourFiles, so these bytes match the digest and size recorded
        // in the catalogue.
        const Bytes uncompressed = testing::patternBytes(2000 + i, static_cast<std::uint32_t>(i + 50));
        testing::writeFile(dataDir.path() / "mnist" / mnist.catalogue[i].uncompressedFile, uncompressed);
    }
    const nlohmann::json status = download({"https://first.invalid/mnist/"});
    // One event per row and nothing else: no transfer was started for any of the four.
    ASSERT_EQ(events.size(), 4u);
    for (const nlohmann::json& event : events) EXPECT_EQ(event["kind"], "skipped");
    EXPECT_TRUE(status["ready"]);
}

// Runs the real catalogue, with its real digests, over TLS. The gzip files must be present in the
// folder given by realMnistFolder.
TEST(MnistDownloadRealData, FetchesTheRealFilesFromALocalHttpsMirror) {
    ScratchDir scratch;
    ScratchDir dataDir;
    // Declared before the server, which keeps a pointer to it; destruction in reverse order stops
    // the server thread while the certificate still exists.
    testing::TestCertificate certificate{scratch.path()};
    testing::LocalHttpServer server{&certificate};
    const std::filesystem::path real = testing::realMnistFolder("gzip");
    for (const MnistFile& row : mnistCatalogue()) {
        server.route("/mnist/" + row.file, {.body = testing::readFile(real / row.file)});
    }
    // The certificate is self-signed, so the client accepts it only because its PEM file is named
    // here as the authority.
    const DownloadSettings settings{.mirrors = {server.baseUrl("mnist")}, .caFile = certificate.pemFile().string()};
    const nlohmann::json status =
        downloadMnistFiles(dataDir.path(), mnistCatalogue(), settings, [](const nlohmann::json&) {});
    EXPECT_TRUE(status["ready"]) << status.dump(1);
    for (const nlohmann::json& record : status["files"]) EXPECT_EQ(record["form"], "gzip");
}

}  // namespace
}  // namespace quorvane::storage
