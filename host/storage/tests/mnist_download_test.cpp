/*
 * Runs downloadMnistFiles against a server on the loopback address and checks the files left on
 * disk, the events reported and the final status. FakeMnist supplies four small bodies and a
 * catalogue whose digests match them. A test scripts routes under mirror prefixes such as "first"
 * and "second", downloads through its fixture, which gathers the events in a vector, and then
 * reads that vector back by file or by kind. Routes have to be set before the download that needs
 * them, and events pile up until a test clears them. A second fixture does the same over TLS.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "local_http_server.h"
#include "mnist_download.h"
#include "sha256.h"
#include "storage_error.h"
#include "test_support.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::LocalHttpServer;
using testing::Route;
using testing::ScratchDir;

// Four files named like MNIST's, small enough to serve in a blink; the first is
// large enough for several 256 KiB progress steps.
struct FakeMnist {
    // The first body is 600 * 1024 + 123 = 614523 bytes: it passes the steps at 262144 and 524288
    // and ends between two steps, so its final progress event is a third one. The other bodies
    // stay below one step and give a single progress event each.
    std::array<Bytes, 4> contents{testing::patternBytes(600 * 1024 + 123, 1), testing::patternBytes(2000, 2),
                                  testing::patternBytes(70000, 3), testing::patternBytes(4542, 4)};
    // Row i describes contents[i]. Tests address rows by number and count on files being fetched
    // in this order when they index into the events.
    std::vector<MnistFile> catalogue;

    FakeMnist() {
        const std::array<std::pair<const char*, const char*>, 4> names{{
            {"train-images", "train-images-idx3-ubyte.gz"},
            {"train-labels", "train-labels-idx1-ubyte.gz"},
            {"test-images", "t10k-images-idx3-ubyte.gz"},
            {"test-labels", "t10k-labels-idx1-ubyte.gz"},
        }};
        for (std::size_t i = 0; i < 4; ++i) {
            // Digest and size come from the bytes themselves, so a body above can be changed
            // without touching the catalogue.
            catalogue.push_back({names[i].first, names[i].second, sha256Hex(contents[i]), contents[i].size()});
        }
    }

    // Registers paths such as "/first/train-images-idx3-ubyte.gz", matching baseUrl("first") plus
    // the file name. A test that wants one file to misbehave sets that route after this call, so
    // that it replaces the good one.
    void serveAll(LocalHttpServer& server, const std::string& prefix) const {
        for (std::size_t i = 0; i < 4; ++i) server.route("/" + prefix + "/" + catalogue[i].file, {.body = contents[i]});
    }
    // Puts intact files where the download looks for them, so that they are skipped. Loops call it
    // again to undo the damage of the round before.
    void placeAll(const std::filesystem::path& dataDir) const {
        for (std::size_t i = 0; i < 4; ++i) testing::writeFile(dataDir / "mnist" / catalogue[i].file, contents[i]);
    }
};

// Each test sets routes or places files, calls download(mirrors({...})), then inspects the events,
// the server's request log and the folder. googletest builds a new fixture for each test, so state
// carries over only between rounds of a loop inside one test.
class MnistDownload : public ::testing::Test {
  protected:
    ScratchDir dataDir;
    FakeMnist mnist;
    LocalHttpServer server;
    // Filled in order of arrival by the callback in download(), which does not clear it. A test
    // that downloads in a loop clears it before each round.
    std::vector<nlohmann::ordered_json> events;

    // Gives one base address per prefix, in the order the mirrors are to be tried. A prefix
    // without routes acts as a mirror that answers 404.
    DownloadSettings mirrors(std::vector<std::string> prefixes) {
        DownloadSettings settings;
        for (const std::string& prefix : prefixes) settings.mirrors.push_back(server.baseUrl(prefix));
        // A stalled route keeps silent, so the client has to give up by itself; one second keeps
        // that wait short.
        settings.stallTimeoutSeconds = 1;
        return settings;
    }

    nlohmann::ordered_json download(const DownloadSettings& settings) {
        return downloadMnistFiles(dataDir.path(), mnist.catalogue, settings,
                                  [this](const nlohmann::ordered_json& event) { events.push_back(event); });
    }

    // Reduces the events of one file to their kinds, so that a test can compare its whole sequence
    // at once.
    std::vector<std::string> kindsFor(const std::string& key) const {
        std::vector<std::string> kinds;
        for (const nlohmann::ordered_json& event : events) {
            if (event["key"] == key) kinds.push_back(event["kind"]);
        }
        return kinds;
    }

    // Keeps the order of arrival, so where each file has one event of this kind, the index is the
    // catalogue row.
    std::vector<nlohmann::ordered_json> eventsOf(const std::string& kind) const {
        std::vector<nlohmann::ordered_json> found;
        for (const nlohmann::ordered_json& event : events) {
            if (event["kind"] == kind) found.push_back(event);
        }
        return found;
    }

    std::filesystem::path mnistPath(std::size_t row, const std::string& suffix = "") const {
        return dataDir.path() / "mnist" / (mnist.catalogue[row].file + suffix);
    }
};

TEST_F(MnistDownload, FetchesEveryFileWithOrderedEventsAndReturnsReadyStatus) {
    mnist.serveAll(server, "first");
    const nlohmann::ordered_json status = download(mirrors({"first", "second"}));

    EXPECT_TRUE(status["ready"]);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(testing::readFile(mnistPath(i)), mnist.contents[i]);
    // The transfer is written under the ".part" name and then renamed, so that name must be gone.
    EXPECT_FALSE(std::filesystem::exists(mnistPath(0, ".part")));
    for (const std::string& agent : server.userAgents()) EXPECT_EQ(agent, "Quorvane/" QUORVANE_VERSION);

    // The small file: start, one final progress, verified.
    ASSERT_EQ(kindsFor("test-labels"), (std::vector<std::string>{"start", "progress", "verified"}));
    // test-labels is the last row and has exactly three events, so they are the last three
    // overall. The check above is an ASSERT because these indexes depend on it.
    const nlohmann::ordered_json labelStart = events[events.size() - 3];
    EXPECT_EQ(labelStart["url"], server.baseUrl("first") + "t10k-labels-idx1-ubyte.gz");
    EXPECT_EQ(labelStart["total"], 4542);
    EXPECT_EQ(events[events.size() - 2]["received"], 4542);
    EXPECT_EQ(events.back()["sha256"], mnist.catalogue[3].sha256);

    // The large file: progress at each 256 KiB of growth, then once more at the end.
    std::vector<std::uint64_t> received;
    for (const nlohmann::ordered_json& event : eventsOf("progress")) {
        if (event["key"] == "train-images") received.push_back(event["received"]);
    }
    const std::uint64_t size = mnist.contents[0].size();
    // 614523 / 262144 is 2, and the final event makes 3.
    ASSERT_EQ(received.size(), size / 262144 + 1);
    // Leaves out the last event, which reports the full size and not a step. For i = 0 the count
    // must lie between 262144 and 327679, for i = 1 between 524288 and 589823.
    for (std::size_t i = 0; i + 1 < received.size(); ++i) {
        EXPECT_GE(received[i], 262144 * (i + 1));
        EXPECT_LT(received[i], 262144 * (i + 1) + 65536);  // sent on the piece that crossed the step
    }
    EXPECT_EQ(received.back(), size);
}

// No route is set, so any request would get a 404 and show up as mirrorFailed. Whole events are
// compared, so a skipped event must hold kind and key and nothing else.
TEST_F(MnistDownload, SkipsIntactFilesWithoutAnyRequest) {
    mnist.placeAll(dataDir.path());
    const nlohmann::ordered_json status = download(mirrors({"first", "second"}));

    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i], (nlohmann::ordered_json{{"kind", "skipped"}, {"key", mnist.catalogue[i].key}}));
    }
    EXPECT_TRUE(server.requestedPaths().empty());
    EXPECT_TRUE(status["ready"]);
}

TEST_F(MnistDownload, EveryRowWithOneAlteredByteOnDiskIsFetchedAgain) {
    mnist.serveAll(server, "first");
    for (std::size_t row = 0; row < mnist.catalogue.size(); ++row) {
        SCOPED_TRACE(mnist.catalogue[row].key);
        mnist.placeAll(dataDir.path());
        Bytes altered = mnist.contents[row];
        // One flipped bit leaves the size unchanged, so only the digest can reveal the damage.
        // Index 100 lies inside even the smallest body of 2000 bytes.
        altered[100] ^= 1;
        testing::writeFile(mnistPath(row), altered);
        events.clear();
        // The server's log runs on across rounds, so this count marks where the requests of the
        // coming download begin.
        const std::size_t requestsBefore = server.requestedPaths().size();

        EXPECT_TRUE(download(mirrors({"first"}))["ready"]);

        for (std::size_t other = 0; other < mnist.catalogue.size(); ++other) {
            const std::vector<std::string> kinds = kindsFor(mnist.catalogue[other].key);
            if (other == row) {
                // train-images gives five events (start, three progress, verified) and the other
                // files three, hence a minimum and a look at both ends.
                ASSERT_GE(kinds.size(), 3u);
                EXPECT_EQ(kinds.front(), "start");
                EXPECT_EQ(kinds.back(), "verified");
            } else {
                EXPECT_EQ(kinds, std::vector<std::string>{"skipped"}) << mnist.catalogue[other].key;
            }
        }
        // requestedPaths() returns a new vector at each call, so begin and end must come from this
        // one copy.
        const std::vector<std::string> requested = server.requestedPaths();
        EXPECT_EQ(
            std::vector<std::string>(requested.begin() + static_cast<std::ptrdiff_t>(requestsBefore), requested.end()),
            std::vector<std::string>{"/first/" + mnist.catalogue[row].file});
        EXPECT_EQ(testing::readFile(mnistPath(row)), mnist.contents[row]);
    }
}

TEST_F(MnistDownload, FailureStatusGivesMirrorFailedWithoutStartThenUsesSecondMirror) {
    mnist.serveAll(server, "second");  // the first mirror answers 404 for everything
    const nlohmann::ordered_json status = download(mirrors({"first", "second"}));

    EXPECT_TRUE(status["ready"]);
    // No start comes before mirrorFailed: a mirror that answers with a failure status has not
    // begun the file.
    EXPECT_EQ(kindsFor("train-labels"), (std::vector<std::string>{"mirrorFailed", "start", "progress", "verified"}));
    // Each of the four files fails once on the first mirror, so index 1 is the second row,
    // train-labels.
    const nlohmann::ordered_json failed = eventsOf("mirrorFailed")[1];
    EXPECT_EQ(failed["url"], server.baseUrl("first") + "train-labels-idx1-ubyte.gz");
    EXPECT_EQ(failed["cause"], "http");
    EXPECT_EQ(failed["message"], "le serveur a répondu HTTP 404 : fichier introuvable");
}

TEST_F(MnistDownload, BodyOverTwiceTheSizeIsCutShortAndDiscarded) {
    mnist.serveAll(server, "second");
    // 2 MiB served for a file expected at 600 KiB: the limit is crossed near 1.2 MiB.
    server.route("/first/train-images-idx3-ubyte.gz", {.body = testing::patternBytes(8 * 262144, 9)});
    download(mirrors({"first", "second"}));

    // train-images is the first row, so the first failure is its own. The other three files then
    // fail on this mirror with a 404.
    const nlohmann::ordered_json failed = eventsOf("mirrorFailed").at(0);
    EXPECT_EQ(failed["message"], "réponse anormalement volumineuse");
    std::uint64_t mostReceived = 0;
    for (const nlohmann::ordered_json& event : eventsOf("progress")) {
        if (event["key"] == "train-images") {
            mostReceived = std::max<std::uint64_t>(mostReceived, event["received"]);
        }
    }
    // Twice 614523 is 1229046. The last step below that is 4 * 262144 = 1048576 and the next is 5
    // * 262144 = 1310720, so a count that high would mean the client read on past the limit.
    EXPECT_LT(mostReceived, 5 * 262144u) << "the transfer went on past the limit";
    EXPECT_FALSE(std::filesystem::exists(mnistPath(0, ".part")));
    EXPECT_EQ(testing::readFile(mnistPath(0)), mnist.contents[0]);  // from the second mirror
}

TEST_F(MnistDownload, EveryRowServedWithOneAlteredByteIsRefusedWithTheDigestReceived) {
    mnist.serveAll(server, "second");
    for (std::size_t row = 0; row < mnist.catalogue.size(); ++row) {
        const MnistFile& file = mnist.catalogue[row];
        SCOPED_TRACE(file.key);
        mnist.placeAll(dataDir.path());
        // Every other row is intact on disk and will be skipped, so exactly one failure can
        // appear.
        std::filesystem::remove(mnistPath(row));
        // Restores the good routes, as the round before left an altered body on its own row.
        mnist.serveAll(server, "first");
        Bytes impostor = mnist.contents[row];
        impostor[impostor.size() / 2] ^= 1;
        server.route("/first/" + file.file, {.body = impostor});
        events.clear();

        EXPECT_TRUE(download(mirrors({"first", "second"}))["ready"]);

        const std::vector<nlohmann::ordered_json> failures = eventsOf("mirrorFailed");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0]["key"], file.key);
        // The digest quoted is that of the bytes received, not the one the catalogue expects.
        EXPECT_EQ(failures[0]["message"], "empreinte SHA-256 inattendue : " + sha256Hex(impostor));
        // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits: the message must carry it in
        // full.
        EXPECT_EQ(failures[0]["message"].get<std::string>().size(),
                  std::string("empreinte SHA-256 inattendue : ").size() + 64);
        EXPECT_EQ(kindsFor(file.key).back(), "verified");
        EXPECT_FALSE(std::filesystem::exists(mnistPath(row, ".part")));
        EXPECT_EQ(testing::readFile(mnistPath(row)), mnist.contents[row]);
    }
}

TEST_F(MnistDownload, UnannouncedLengthIsReportedAsNullTotal) {
    for (std::size_t i = 0; i < 4; ++i) {
        // total reports what the server announced. The catalogue knows the size, but that must not
        // be used to fill the gap, even in the final progress event.
        server.route("/first/" + mnist.catalogue[i].file, {.body = mnist.contents[i], .announceLength = false});
    }
    EXPECT_TRUE(download(mirrors({"first"}))["ready"]);

    const auto starts = eventsOf("start");
    const auto progress = eventsOf("progress");
    ASSERT_EQ(starts.size(), 4u);
    // Three from train-images and one from each of the other files.
    ASSERT_GE(progress.size(), 6u);
    for (const nlohmann::ordered_json& event : starts) EXPECT_TRUE(event["total"].is_null());
    for (const nlohmann::ordered_json& event : progress) EXPECT_TRUE(event["total"].is_null());
}

TEST_F(MnistDownload, BothMirrorsFailingStopsTheCommandAndKeepsEarlierFiles) {
    // No other file is on either mirror, so train-labels gets two 404 answers and the command ends
    // there.
    server.route("/first/train-images-idx3-ubyte.gz", {.body = mnist.contents[0]});
    try {
        download(mirrors({"first", "second"}));
        FAIL() << "the download should fail";
    } catch (const StorageError& error) {
        EXPECT_STREQ(error.what(), "train-labels-idx1-ubyte.gz : aucun miroir n'a fourni un fichier intègre");
    }
    EXPECT_EQ(kindsFor("train-labels"), (std::vector<std::string>{"mirrorFailed", "mirrorFailed"}));
    EXPECT_TRUE(kindsFor("test-images").empty());
    EXPECT_TRUE(kindsFor("test-labels").empty());
    EXPECT_EQ(testing::readFile(mnistPath(0)), mnist.contents[0]);
    // Both files after train-labels have names starting with t10k, so finding none in the log
    // shows that no mirror was asked for them.
    for (const std::string& path : server.requestedPaths()) EXPECT_EQ(path.find("t10k"), std::string::npos) << path;
}

TEST_F(MnistDownload, BrokenOrStalledTransferFallsBackToTheNextMirror) {
    mnist.serveAll(server, "first");
    mnist.serveAll(server, "second");
    // The cut at 300000 bytes comes after the step at 262144 and before the next, so one progress
    // event precedes the failure. The stall at 1000 bytes comes before any step and gives none.
    server.route("/first/train-images-idx3-ubyte.gz", {.body = mnist.contents[0], .cutAfter = 300000});
    server.route("/first/t10k-images-idx3-ubyte.gz", {.body = mnist.contents[2], .stallAfter = 1000});
    EXPECT_TRUE(download(mirrors({"first", "second"}))["ready"]);

    // The second attempt gives all three progress events again: it starts from zero and does not
    // resume after the bytes already received.
    const std::vector<std::string> afterStart{"start",    "progress", "mirrorFailed", "start",
                                              "progress", "progress", "progress",     "verified"};
    EXPECT_EQ(kindsFor("train-images"), afterStart);
    EXPECT_EQ(kindsFor("test-images"),
              (std::vector<std::string>{"start", "mirrorFailed", "start", "progress", "verified"}));
    const auto failures = eventsOf("mirrorFailed");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0]["cause"], "interrupted");
    EXPECT_NE(failures[0]["detail"].get<std::string>().find("closed"), std::string::npos) << failures[0];
    EXPECT_EQ(failures[1]["cause"], "stalled");
    EXPECT_NE(failures[1]["detail"].get<std::string>().find("too slow"), std::string::npos) << failures[1];
}

TEST_F(MnistDownload, AMirrorThatAnswersThenStallsHasStartedTheFile) {
    mnist.serveAll(server, "second");
    // With stallAfter = 0 the headers go out and no body follows. start is reported all the same,
    // since the answer was a success and announced its 2000 bytes.
    server.route("/first/train-labels-idx1-ubyte.gz", {.body = mnist.contents[1], .stallAfter = 0});
    server.route("/first/train-images-idx3-ubyte.gz",
                 {.status = 302, .location = "/second/train-images-idx3-ubyte.gz"});
    EXPECT_TRUE(download(mirrors({"first", "second"}))["ready"]);

    // The redirect is followed: one start, for the address first asked.
    EXPECT_EQ(kindsFor("train-images"),
              (std::vector<std::string>{"start", "progress", "progress", "progress", "verified"}));
    EXPECT_EQ(kindsFor("train-labels"),
              (std::vector<std::string>{"start", "mirrorFailed", "start", "progress", "verified"}));
    // Index 0 is the start of train-images, index 1 the first mirror's attempt at train-labels.
    const nlohmann::ordered_json start = eventsOf("start").at(1);
    // Comparing the dumped text checks the order of the fields too, which ordered_json keeps as
    // inserted.
    EXPECT_EQ(start.dump(), R"({"kind":"start","key":"train-labels","url":")" + server.baseUrl("first") +
                                R"(train-labels-idx1-ubyte.gz","total":2000})");
}

TEST_F(MnistDownload, EventsListKindFirstThenTheirFieldsInOrder) {
    mnist.serveAll(server, "second");
    mnist.placeAll(dataDir.path());
    // Three wrong bytes make the last file the only one to fetch. As its first mirror has no
    // route, a single run yields skipped, mirrorFailed, start, progress and verified.
    testing::writeFile(mnistPath(3), Bytes{1, 2, 3});
    download(mirrors({"first", "second"}));

    std::vector<std::string> shapes;
    for (const nlohmann::ordered_json& event : events) {
        std::string keys;
        for (const auto& item : event.items()) keys += item.key() + " ";
        // Notes each new list of field names once, so the shapes stand in the order in which those
        // kinds first appeared.
        if (std::find(shapes.begin(), shapes.end(), keys) == shapes.end()) shapes.push_back(keys);
    }
    EXPECT_EQ(shapes,
              (std::vector<std::string>{"kind key ", "kind key url cause message detail nextMirror ",
                                        "kind key url total ", "kind key received total ", "kind key sha256 "}));
}

// Writing the ".part" file (the disk full at 64 KiB, in a child process whose files are
// limited to that) and putting it in place (a folder where the file goes) each fail once,
// on every mirror: a disk failure with the system's text as detail, and nothing cut
// short or left unplaced is reported verified.
TEST_F(MnistDownload, AFileThatCannotBeWrittenToTheEndOrPutInPlaceFailsOnEveryMirror) {
    const struct {
        const char* step;
        std::optional<std::uint64_t> fileSizeLimit;
        const char* detail;
    } cases[] = {
        {"write", 65536, "File too large"},
        {"rename", std::nullopt, "Is a directory"},
    };
    mnist.serveAll(server, "first");
    mnist.serveAll(server, "second");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.step);
        ScratchDir scratch;
        const std::filesystem::path folder = scratch.path() / "mnist";
        std::filesystem::create_directories(folder);
        if (std::string(test.step) == "rename") {
            // This folder bears the name of the finished file and is not empty, so a rename cannot
            // replace it and a plain remove() cannot clear it away.
            std::filesystem::create_directories(folder / "train-images-idx3-ubyte.gz" / "inside");
        }

        // The child has its own memory, so nothing it stores reaches this process. It returns
        // events and error as JSON text, and the checks are made here.
        const nlohmann::json outcome = nlohmann::json::parse(testing::inChildProcess(
            [&] {
                nlohmann::json seen{{"events", nlohmann::json::array()}};
                try {
                    downloadMnistFiles(
                        scratch.path(), mnist.catalogue, mirrors({"first", "second"}),
                        [&](const nlohmann::ordered_json& event) { seen["events"].push_back(nlohmann::json(event)); });
                } catch (const StorageError& error) {
                    seen["error"] = error.what();
                }
                return seen.dump();
            },
            test.fileSizeLimit));

        EXPECT_EQ(outcome.value("error", ""),
                  "train-images-idx3-ubyte.gz : aucun miroir n'a fourni un fichier intègre");
        std::vector<nlohmann::json> failures;
        for (const nlohmann::json& event : outcome["events"]) {
            EXPECT_NE(event["kind"], "verified") << event;
            if (event["kind"] == "mirrorFailed") failures.push_back(event);
        }
        // One failure per mirror, both for the first row: the command stops there and the later
        // files are not tried.
        ASSERT_EQ(failures.size(), 2u);
        for (const nlohmann::json& failure : failures) {
            EXPECT_EQ(failure["cause"], "disk");
            EXPECT_EQ(failure["message"], "écriture sur le disque impossible");
            EXPECT_EQ(failure["detail"], test.detail);
        }
        // In the rename case a folder of this name is still there, so the check is for a regular
        // file and not for mere existence.
        EXPECT_FALSE(std::filesystem::is_regular_file(folder / "train-images-idx3-ubyte.gz"));
    }
}

TEST(MnistDownloadFolder, UncreatableFolderFailsWithItsPath) {
    ScratchDir scratch;
    testing::writeFile(scratch.path() / "plain-file", std::string("x"));
    const std::filesystem::path dataDir = scratch.path() / "plain-file" / "data";
    try {
        // With no files and no mirrors given, the failure can only come from creating the folder,
        // which is therefore attempted even for an empty catalogue.
        downloadMnistFiles(dataDir, {}, DownloadSettings{}, [](const nlohmann::ordered_json&) {});
        FAIL() << "the download should fail";
    } catch (const StorageError& error) {
        EXPECT_EQ(std::string(error.what()), "création de " + (dataDir / "mnist").string() + " : Not a directory");
    }
}

// TLS against a certificate made for the test: it works when that certificate is
// trusted, and verification stays on otherwise.
class MnistDownloadTls : public ::testing::Test {
  protected:
    // The order of these members matters: the certificate is written into scratch, and the server
    // holds a pointer to the certificate. Destruction runs in reverse, so the server goes before
    // the certificate it uses.
    ScratchDir scratch;
    ScratchDir dataDir;
    FakeMnist mnist;
    testing::TestCertificate certificate{scratch.path()};
    LocalHttpServer server{&certificate};
    std::vector<nlohmann::ordered_json> events;

    nlohmann::ordered_json download(DownloadSettings settings) {
        return downloadMnistFiles(dataDir.path(), mnist.catalogue, settings,
                                  [this](const nlohmann::ordered_json& event) { events.push_back(event); });
    }
};

TEST_F(MnistDownloadTls, TrustedCertificateDownloadsOverHttps) {
    mnist.serveAll(server, "mnist");
    // The certificate is self-signed, so it is accepted only because caFile names it as trusted.
    const nlohmann::ordered_json status =
        download({.mirrors = {server.baseUrl("mnist")}, .caFile = certificate.pemFile().string()});
    EXPECT_TRUE(status["ready"]);
    EXPECT_EQ(server.baseUrl("mnist").substr(0, 8), "https://");
}

TEST_F(MnistDownloadTls, UntrustedCertificateIsRefused) {
    mnist.serveAll(server, "mnist");
    // Without caFile the test's certificate is unknown. The handshake fails before any answer,
    // hence no start event, and with a single mirror that ends the command.
    EXPECT_THROW(download({.mirrors = {server.baseUrl("mnist")}}), StorageError);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["kind"], "mirrorFailed");
    EXPECT_EQ(events[0]["cause"], "certificate");
    EXPECT_NE(events[0]["detail"].get<std::string>().find("certificate"), std::string::npos) << events[0];
    EXPECT_FALSE(std::filesystem::exists(dataDir.path() / "mnist" / "train-images-idx3-ubyte.gz"));
}

TEST_F(MnistDownloadTls, RedirectToPlainHttpIsRefused) {
    // This server has no certificate and serves the right files, so the download would succeed if
    // the redirect were followed.
    LocalHttpServer plain;
    mnist.serveAll(plain, "mnist");
    for (const MnistFile& row : mnist.catalogue) {
        server.route("/mnist/" + row.file, {.status = 302, .location = plain.baseUrl("mnist") + row.file});
    }
    // The certificate is trusted here, so the failure comes from the redirect and not from the
    // handshake.
    EXPECT_THROW(download({.mirrors = {server.baseUrl("mnist")}, .caFile = certificate.pemFile().string()}),
                 StorageError);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["kind"], "mirrorFailed");
    // An empty log shows that the refusal came before any request went out over plain HTTP.
    EXPECT_TRUE(plain.requestedPaths().empty());
}

}  // namespace
}  // namespace quorvane::storage
