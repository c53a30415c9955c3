// The two forms of each MNIST file in the "mnist" folder: the catalogue's gzip file
// and the uncompressed file, as status, read and download see them.
#include <gtest/gtest.h>

#include <array>

#include "commands.h"
#include "gzip.h"
#include "mnist_files.h"
#include "sha256.h"
#include "storage_error.h"
#include "test_support.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::ScratchDir;

// Pins the built-in catalogue to literal values, so an edit to a name, hash or size shows up here.
// The sizes follow from the IDX layout: 16 + 60000 × 28 × 28 = 47040016 for the training images
// and 8 + 60000 = 60008 for their labels, then the same sums with 10000 items for the test set.
TEST(MnistCatalogue, KnowsTheUncompressedFormOfEachRow) {
    const std::vector<std::tuple<std::string, std::string, std::uint64_t>> expected{
        {"train-images-idx3-ubyte", "ba891046e6505d7aadcbbe25680a0738ad16aec93bde7f9b65e87a2fc25776db", 47040016},
        {"train-labels-idx1-ubyte", "65a50cbbf4e906d70832878ad85ccda5333a97f0f4c3dd2ef09a8a9eef7101c5", 60008},
        {"t10k-images-idx3-ubyte", "0fa7898d509279e482958e8ce81c8e77db3f2f8254e26661ceb7762c4d494ce7", 7840016},
        {"t10k-labels-idx1-ubyte", "ff7bcfd416de33731a308c3f266cc351222c34898ecbeaf847f06e48f7ec33f2", 10008},
    };
    const auto catalogue = mnistCatalogue();
    // An ASSERT rather than an EXPECT: it ends the test on a wrong size, so the loop below cannot
    // index past the catalogue.
    ASSERT_EQ(catalogue.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // std::tie compares the three fields through references, in the order in which the
        // expected tuples list them: name, hash, size.
        EXPECT_EQ(
            std::tie(catalogue[i].uncompressedFile, catalogue[i].uncompressedSha256, catalogue[i].uncompressedSize),
            std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
    }
}

// Four small rows with both forms: an IDX-like content and its gzip archive.
struct TwoForms {
    std::array<Bytes, 4> contents;
    std::array<Bytes, 4> archives;
    std::vector<MnistFile> catalogue;

    // Keeps the real keys and file names but computes the hashes and sizes from small generated
    // contents. The code under test thus looks for its usual names while the data stays tiny. The
    // contents are 3000, 3500, 4000 and 4500 bytes long, each from its own seed, so one row's file
    // cannot pass for another's.
    TwoForms() {
        for (std::size_t i = 0; i < 4; ++i) {
            const MnistFile& real = mnistCatalogue()[i];
            contents[i] = testing::patternBytes(3000 + 500 * i, static_cast<std::uint32_t>(i + 10));
            archives[i] = testing::gzipBytes(contents[i]);
            // Filled by position: the name, hash and size of the gzip file come first, then those
            // of the uncompressed file.
            catalogue.push_back({real.key, real.file, sha256Hex(archives[i]), archives[i].size(), real.uncompressedFile,
                                 sha256Hex(contents[i]), contents[i].size()});
        }
    }
    std::filesystem::path gzipPath(const ScratchDir& dir, std::size_t row) const {
        return dir.path() / "mnist" / catalogue[row].file;
    }
    std::filesystem::path uncompressedPath(const ScratchDir& dir, std::size_t row) const {
        return dir.path() / "mnist" / catalogue[row].uncompressedFile;
    }
};

// Flips one bit of the middle byte (index 1500 of 3000), so the length stays right and the hash
// alone gives the change away. The parameter is a copy, which leaves the caller's bytes intact.
// The input must not be empty, because index 0 would then be out of range.
Bytes altered(Bytes bytes) {
    bytes[bytes.size() / 2] ^= 0x01;
    return bytes;
}

// What one row's folder holds in each form, and which form the status and read then use.
enum class Held { Nothing, Intact, Altered };
struct FormCase {
    const char* name;
    Held gzip;
    Held uncompressed;
    const char* recordForm;  // the form the status record describes
    // True when one of the two forms is intact. The read test also uses it to pick the cases in
    // which a read must succeed.
    bool verified;
};

// Together the cases spell out a precedence: an intact gzip file, then an intact uncompressed
// file, then an altered gzip file, then an altered uncompressed one. With neither on disk, the
// record describes the missing gzip file.
const FormCase kFormCases[] = {
    {"gzip intact alone", Held::Intact, Held::Nothing, "gzip", true},
    {"uncompressed intact alone", Held::Nothing, Held::Intact, "uncompressed", true},
    {"gzip intact wins over an altered uncompressed file", Held::Intact, Held::Altered, "gzip", true},
    {"uncompressed intact beside an altered gzip file", Held::Altered, Held::Intact, "uncompressed", true},
    {"both altered: the gzip file is shown", Held::Altered, Held::Altered, "gzip", false},
    {"uncompressed altered alone", Held::Nothing, Held::Altered, "uncompressed", false},
    {"nothing: the gzip file is missing", Held::Nothing, Held::Nothing, "gzip", false},
};

// Held::Nothing matches neither test, so no file is written and the path stays absent.
void place(const std::filesystem::path& path, const Bytes& intact, Held held) {
    if (held == Held::Intact) testing::writeFile(path, intact);
    if (held == Held::Altered) testing::writeFile(path, altered(intact));
}

TEST(MnistForms, StatusDescribesTheFormThatSettlesEachRow) {
    const TwoForms mnist;
    for (std::size_t row = 0; row < 4; ++row) {
        for (const FormCase& c : kFormCases) {
            SCOPED_TRACE(std::string(c.name) + " for " + mnist.catalogue[row].key);
            // Created inside the inner loop so that each case starts from an empty folder; a file
            // left by the previous case would change which form is chosen.
            ScratchDir dataDir;
            place(mnist.gzipPath(dataDir, row), mnist.archives[row], c.gzip);
            place(mnist.uncompressedPath(dataDir, row), mnist.contents[row], c.uncompressed);

            const nlohmann::json record = mnistFolderStatus(dataDir.path(), mnist.catalogue)["files"][row];
            const bool gzip = std::string(c.recordForm) == "gzip";
            const MnistFile& expected = mnist.catalogue[row];
            // From here on, the expectations follow the form the record should describe. The state
            // of the other form matters just through c.recordForm.
            const Held held = gzip ? c.gzip : c.uncompressed;
            const Bytes& intact = gzip ? mnist.archives[row] : mnist.contents[row];
            EXPECT_EQ(record["form"], c.recordForm);
            EXPECT_EQ(record["file"], gzip ? expected.file : expected.uncompressedFile);
            EXPECT_EQ(record["expectedSha256"], gzip ? expected.sha256 : expected.uncompressedSha256);
            EXPECT_EQ(record["expectedSize"], gzip ? expected.size : expected.uncompressedSize);
            EXPECT_EQ(record["present"], held != Held::Nothing);
            // intact.size() also holds for an altered file, since altered() keeps the length.
            EXPECT_EQ(record["size"], held == Held::Nothing ? 0 : intact.size());
            if (held == Held::Nothing) {
                EXPECT_TRUE(record["sha256"].is_null());
            } else {
                // The record gives the hash of the bytes actually on disk, so for an altered file
                // it differs from expectedSha256.
                EXPECT_EQ(record["sha256"], sha256Hex(held == Held::Intact ? intact : altered(intact)));
            }
            EXPECT_EQ(record["verified"], c.verified);
        }
    }
}

TEST(MnistForms, ReadReturnsTheContentOfWhicheverFormIsIntact) {
    const TwoForms mnist;
    for (std::size_t row = 0; row < 4; ++row) {
        for (const FormCase& c : kFormCases) {
            // With no intact form a read throws; those messages are checked in the failure test
            // below.
            if (!c.verified) continue;
            SCOPED_TRACE(std::string(c.name) + " for " + mnist.catalogue[row].key);
            ScratchDir dataDir;
            place(mnist.gzipPath(dataDir, row), mnist.archives[row], c.gzip);
            place(mnist.uncompressedPath(dataDir, row), mnist.contents[row], c.uncompressed);
            // The comparison is with the uncompressed content even when the gzip form is used, so
            // the read has to decompress it.
            EXPECT_EQ(readMnistFile(dataDir.path(), mnist.catalogue[row].key, mnist.catalogue), mnist.contents[row]);
        }
    }
}

TEST(MnistForms, ReadFailureNamesTheFilePresentTheGzipFileFirst) {
    const TwoForms mnist;
    const MnistFile& row = mnist.catalogue[2];
    // Returns the text of the failure. A read that wrongly succeeds yields "no failure", which
    // then shows up in the comparison. Exceptions of another type are not caught and fail the
    // test.
    auto failureOf = [&](Held gzip, Held uncompressed) {
        ScratchDir dataDir;
        place(mnist.gzipPath(dataDir, 2), mnist.archives[2], gzip);
        place(mnist.uncompressedPath(dataDir, 2), mnist.contents[2], uncompressed);
        try {
            readMnistFile(dataDir.path(), row.key, mnist.catalogue);
            return std::string("no failure");
        } catch (const StorageError& error) {
            return std::string(error.what());
        }
    };
    // Starts with the parenthesis that closes the one opened before the hash in each message.
    const std::string tail = "), le fichier est corrompu ou modifié";
    EXPECT_EQ(failureOf(Held::Nothing, Held::Nothing), row.file + " illisible : No such file or directory");
    // The hash quoted is the one found on disk, not the one expected. For a gzip file it covers
    // the compressed bytes.
    EXPECT_EQ(failureOf(Held::Nothing, Held::Altered),
              row.uncompressedFile + " : empreinte inattendue (" + sha256Hex(altered(mnist.contents[2])) + tail);
    EXPECT_EQ(failureOf(Held::Altered, Held::Altered),
              row.file + " : empreinte inattendue (" + sha256Hex(altered(mnist.archives[2])) + tail);
    EXPECT_EQ(failureOf(Held::Altered, Held::Nothing),
              row.file + " : empreinte inattendue (" + sha256Hex(altered(mnist.archives[2])) + tail);
}

TEST(MnistForms, ReadyWithTheRowsInMixedForms) {
    const TwoForms mnist;
    ScratchDir dataDir;
    // Rows 0 and 2 get the gzip file, rows 1 and 3 the uncompressed one: the folder is ready once
    // each row is settled, whichever form settles it.
    for (std::size_t row = 0; row < 4; ++row) {
        if (row % 2 == 0) testing::writeFile(mnist.gzipPath(dataDir, row), mnist.archives[row]);
        if (row % 2 == 1) testing::writeFile(mnist.uncompressedPath(dataDir, row), mnist.contents[row]);
    }
    const nlohmann::json status = mnistFolderStatus(dataDir.path(), mnist.catalogue);
    EXPECT_TRUE(status["ready"]);
    std::vector<std::string> forms;
    for (const nlohmann::json& record : status["files"]) forms.push_back(record["form"]);
    EXPECT_EQ(forms, (std::vector<std::string>{"gzip", "uncompressed", "gzip", "uncompressed"}));
}

TEST(Gunzip, StopsAtTheAllowedSizeAndChecksEachMember) {
    const Bytes content = testing::patternBytes(10000, 5);
    const Bytes archive = testing::gzipBytes(content);
    // The limit is inclusive: 10000 bytes pass with a limit of 10000 and fail with 9999.
    EXPECT_EQ(gunzip(archive, 10000), content);
    EXPECT_THROW(gunzip(archive, 9999), DecompressedTooLarge);

    // A trailer that announces less than the content: the buffer grows and the member is inflated again.
    Bytes understated = testing::gzipBytes(testing::patternBytes(1 << 20, 6));
    // The last four bytes of a gzip stream give the size of its last member. After this append
    // they announce 1 byte, while the whole decompresses to 1048576 + 1.
    const Bytes tiny = testing::gzipBytes(testing::toBytes("x"));
    understated.insert(understated.end(), tiny.begin(), tiny.end());
    EXPECT_EQ(gunzip(understated).size(), (1u << 20) + 1);

    Bytes badChecksum = archive;
    // The trailer is eight bytes, the checksum and then the size. Changing a checksum byte leaves
    // the announced size correct, so the checksum is what must be caught.
    badChecksum[badChecksum.size() - 8] ^= 0xff;  // the CRC-32 of the trailer
    EXPECT_THROW(gunzip(badChecksum), std::runtime_error);
}

// ---- The real data set, in both forms (make real-mnist) ----

TEST(MnistRealData, BothFormsAreVerifiedAndReadToTheSameContent) {
    for (const char* form : {"gzip", "uncompressed"}) {
        SCOPED_TRACE(form);
        ScratchDir dataDir;
        std::filesystem::create_directories(dataDir.path() / "mnist");
        const std::filesystem::path source = testing::realMnistFolder(form);
        for (const MnistFile& row : mnistCatalogue()) {
            // Both branches are members of row, so the reference binds to one of them without a
            // copy.
            const std::string& name = std::string(form) == "gzip" ? row.file : row.uncompressedFile;
            // Linked rather than copied: the status and the read follow it, and 55 MB need not be written.
            std::filesystem::create_symlink(source / name, dataDir.path() / "mnist" / name);
        }
        const nlohmann::json status = mnistStatus(dataDir.path());
        EXPECT_TRUE(status["ready"]) << status.dump(1);
        // A single form is linked in each pass, so each record must name that form.
        for (const nlohmann::json& record : status["files"]) EXPECT_EQ(record["form"], form);

        for (const MnistFile& row : mnistCatalogue()) {
            const Bytes content = mnistRead(dataDir.path(), row.key);
            // Size and hash are those of the uncompressed file in both passes, which shows that
            // the two forms lead to the same content.
            EXPECT_EQ(content.size(), row.uncompressedSize) << row.key;
            EXPECT_EQ(sha256Hex(content), row.uncompressedSha256) << row.key;
        }
    }
}

}  // namespace
}  // namespace quorvane::storage
