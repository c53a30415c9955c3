// Importing the MNIST files from a folder the learner chose.
#include <gtest/gtest.h>

#include <array>

#include "commands.h"
#include "mnist_files.h"
#include "mnist_import.h"
#include "sha256.h"
#include "storage_error.h"
#include "test_support.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::ScratchDir;

// Four small rows, each known in both forms: an IDX-like content and its gzip archive.
struct SmallMnist {
    std::array<Bytes, 4> contents;
    std::array<Bytes, 4> archives;
    std::vector<MnistFile> catalogue;

    // The contents are 4000, 5000, 6000 and 7000 bytes long under the real keys and names. The
    // refusal test depends on the 5000 bytes of row 1, so changing these lengths means changing
    // its cases and messages too.
    SmallMnist() {
        for (std::size_t i = 0; i < 4; ++i) {
            const MnistFile& real = mnistCatalogue()[i];
            contents[i] = testing::patternBytes(4000 + 1000 * i, static_cast<std::uint32_t>(i + 20));
            archives[i] = testing::gzipBytes(contents[i]);
            catalogue.push_back({real.key, real.file, sha256Hex(archives[i]), archives[i].size(), real.uncompressedFile,
                                 sha256Hex(contents[i]), contents[i].size()});
        }
    }
};

// One flipped bit at an unchanged length: a size check alone would accept the result. The input
// must not be empty.
Bytes altered(Bytes bytes) {
    bytes[bytes.size() / 2] ^= 0x01;
    return bytes;
}

// GoogleTest builds a new fixture for each test, so both folders start empty. The source and the
// data folder are separate, which lets a test tell a found file from a stored one.
class MnistImport : public ::testing::Test {
  protected:
    ScratchDir dataDir;
    ScratchDir source;
    SmallMnist mnist;

    // Each call searches the source folder afresh, so a test must write its candidates before
    // calling it, and may call it again after changing them.
    nlohmann::json import() { return importMnistFiles(dataDir.path(), source.path(), mnist.catalogue); }
    std::filesystem::path stored(const std::string& name) const { return dataDir.path() / "mnist" / name; }
    // Lists whatever the folder holds, temporary files included, so comparing the full list also
    // proves that nothing was left behind. A folder not yet created gives an empty list, where
    // directory_iterator would throw.
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(dataDir.path() / "mnist")) return names;
        for (const auto& entry : std::filesystem::directory_iterator(dataDir.path() / "mnist")) {
            names.push_back(entry.path().filename().string());
        }
        // The iteration order of a directory is unspecified. Sorted by bytes, the "t10k" names
        // come before the "train" names, because '1' is below 'r'.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MnistImport, FindsEachFileUnderItsUsualNamesInTheFolderAndOneLevelBelow) {
    // The four rows as a learner may have them: the catalogue's archive, the uncompressed file
    // in a sub-folder, the dotted name of the original archives in capitals, and a gzip
    // archive made by another tool under the dotted name.
    testing::writeFile(source.path() / "train-images-idx3-ubyte.gz", mnist.archives[0]);
    testing::writeFile(source.path() / "mnist" / "train-labels-idx1-ubyte", mnist.contents[1]);
    testing::writeFile(source.path() / "T10K-IMAGES.IDX3-UBYTE", mnist.contents[2]);
    Bytes recompressed = testing::gzipBytes(mnist.contents[3]);
    // Bytes 4 to 7 of a gzip header hold the time, which the checksum of the content does not
    // cover, so the archive still decompresses. Its own hash no longer matches the catalogue, and
    // the row has to be recognised by its decompressed content.
    recompressed[4] = 0x2a;  // another time in the header: other bytes, same content
    testing::writeFile(source.path() / "raw" / "t10k-labels.idx1-ubyte.gz", recompressed);

    const nlohmann::json report = import();

    // The form is the one stored, not the one found: the last source is a .gz file, yet its row
    // says "uncompressed" because that archive is not the catalogue's.
    const std::vector<std::tuple<std::string, std::string, std::filesystem::path>> expected{
        {"train-images", "gzip", source.path() / "train-images-idx3-ubyte.gz"},
        {"train-labels", "uncompressed", source.path() / "mnist" / "train-labels-idx1-ubyte"},
        {"test-images", "uncompressed", source.path() / "T10K-IMAGES.IDX3-UBYTE"},
        {"test-labels", "uncompressed", source.path() / "raw" / "t10k-labels.idx1-ubyte.gz"},
    };
    ASSERT_EQ(report["files"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const nlohmann::json& file = report["files"][i];
        EXPECT_EQ(file["key"], std::get<0>(expected[i]));
        EXPECT_EQ(file["outcome"], "imported");
        EXPECT_EQ(file["form"], std::get<1>(expected[i]));
        EXPECT_EQ(file["source"], std::get<2>(expected[i]).string());
        EXPECT_TRUE(file["refused"].empty());
    }
    EXPECT_EQ(report["folder"], source.path().string());
    EXPECT_TRUE(report["status"]["ready"]);
    // Files are stored under the catalogue's names whatever the source was called:
    // T10K-IMAGES.IDX3-UBYTE becomes t10k-images-idx3-ubyte.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"t10k-images-idx3-ubyte", "t10k-labels-idx1-ubyte",
                                                       "train-images-idx3-ubyte.gz", "train-labels-idx1-ubyte"}));
    EXPECT_EQ(testing::readFile(stored("train-images-idx3-ubyte.gz")), mnist.archives[0]);
    EXPECT_EQ(testing::readFile(stored("t10k-labels-idx1-ubyte")), mnist.contents[3]);  // stored decompressed
}

TEST_F(MnistImport, RefusesEveryWrongCandidateWithItsReason) {
    // The training labels of this catalogue: 5 000 bytes uncompressed.
    ASSERT_EQ(mnist.contents[1].size(), 5000u);
    // Half of the archive keeps the gzip header, so the file is still taken for an archive and
    // fails while being decompressed.
    const Bytes truncated(mnist.archives[1].begin(), mnist.archives[1].begin() + mnist.archives[1].size() / 2);
    const std::string notThisFile = "contenu différent du fichier MNIST attendu (empreinte SHA-256 différente)";
    const std::vector<std::pair<Bytes, std::string>> cases{
        {testing::patternBytes(5000, 99), notThisFile},
        {testing::gzipBytes(testing::patternBytes(5000, 98)), notThisFile},
        {testing::patternBytes(4999, 97), "taille inattendue : 4\u202f999 octets au lieu de 5\u202f000"},
        {truncated, "archive gzip illisible : données gzip invalides ou tronquées"},
        {testing::gzipBytes(testing::patternBytes(5001, 96)), "archive dont le contenu dépasse 5\u202f000 octets"},
        {testing::patternBytes(15000, 95), "trop volumineux pour ce fichier MNIST"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        // Each case overwrites the same path, which has no .gz ending. The archive messages
        // therefore show that gzip is recognised by the bytes and not by the name.
        testing::writeFile(source.path() / "train-labels-idx1-ubyte", bytes);
        // The row is copied out of the report. A reference would dangle, since the report is a
        // temporary destroyed at the end of this statement.
        const nlohmann::json row = import()["files"][1];
        EXPECT_EQ(row["outcome"], "refused");
        EXPECT_TRUE(row["form"].is_null());
        ASSERT_EQ(row["refused"].size(), 1u);
        EXPECT_EQ(row["refused"][0]["source"], (source.path() / "train-labels-idx1-ubyte").string());
        EXPECT_EQ(row["refused"][0]["reason"], reason);
        // Nothing may be stored after a refusal. It also keeps the cases independent, as an intact
        // stored file would make the next import answer "present".
        EXPECT_TRUE(storedNames().empty());
    }
}

TEST_F(MnistImport, TakesTheFirstGoodCandidateAfterRefusingTheOthers) {
    // The altered archive lies in the folder itself, which is searched before the sub-folders, so
    // it is met and refused first.
    testing::writeFile(source.path() / "train-labels-idx1-ubyte.gz", altered(mnist.archives[1]));
    testing::writeFile(source.path() / "b" / "train-labels-idx1-ubyte", mnist.contents[1]);
    testing::writeFile(source.path() / "c" / "train-labels-idx1-ubyte.gz", mnist.archives[1]);

    // The good file in "b" wins over the one in "c", although "c" holds the catalogue's own
    // archive: the order of the search decides, not the form.
    const nlohmann::json row = import()["files"][1];
    EXPECT_EQ(row["outcome"], "imported");
    EXPECT_EQ(row["source"], (source.path() / "b" / "train-labels-idx1-ubyte").string());
    ASSERT_EQ(row["refused"].size(), 1u);
    EXPECT_EQ(row["refused"][0]["source"], (source.path() / "train-labels-idx1-ubyte.gz").string());
    EXPECT_EQ(storedNames(), std::vector<std::string>{"train-labels-idx1-ubyte"});
}

TEST_F(MnistImport, ReportsMissingFilesAndSearchesNoDeeperThanOneLevel) {
    // Two levels below the source, one deeper than the search goes, so this valid archive must
    // stay unseen.
    testing::writeFile(source.path() / "a" / "b" / "train-images-idx3-ubyte.gz", mnist.archives[0]);
    testing::writeFile(source.path() / "notes.txt", std::string("rien"));
    const nlohmann::json report = import();
    // An absent file is an outcome in the report, not an exception, and a row without any
    // candidate has a null source.
    for (const nlohmann::json& row : report["files"]) {
        EXPECT_EQ(row["outcome"], "missing") << row;
        EXPECT_TRUE(row["source"].is_null());
    }
    EXPECT_FALSE(report["status"]["ready"]);
    EXPECT_TRUE(storedNames().empty());
}

TEST_F(MnistImport, LeavesRowsAlreadyIntactAsTheyAre) {
    // The stored copy is uncompressed and the source offers the gzip form. Either form settles a
    // row, so there is nothing to import.
    testing::writeFile(stored("t10k-labels-idx1-ubyte"), mnist.contents[3]);
    const auto before = std::filesystem::last_write_time(stored("t10k-labels-idx1-ubyte"));
    testing::writeFile(source.path() / "t10k-labels-idx1-ubyte.gz", mnist.archives[3]);

    const nlohmann::json row = import()["files"][3];
    EXPECT_EQ(row["outcome"], "present");
    EXPECT_TRUE(row["refused"].empty());
    // The unchanged time shows that the file was not rewritten, which comparing equal bytes could
    // not show.
    EXPECT_EQ(std::filesystem::last_write_time(stored("t10k-labels-idx1-ubyte")), before);
    EXPECT_FALSE(std::filesystem::exists(stored("t10k-labels-idx1-ubyte.gz")));
}

TEST_F(MnistImport, ReplacesAnAlteredCopyInTheMnistFolder) {
    // An altered file under the right name does not count as "present"; the import must replace it
    // in place.
    testing::writeFile(stored("train-images-idx3-ubyte.gz"), altered(mnist.archives[0]));
    testing::writeFile(source.path() / "train-images-idx3-ubyte.gz", mnist.archives[0]);
    EXPECT_EQ(import()["files"][0]["outcome"], "imported");
    EXPECT_EQ(testing::readFile(stored("train-images-idx3-ubyte.gz")), mnist.archives[0]);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"train-images-idx3-ubyte.gz"});  // no temporary file left
}

TEST_F(MnistImport, FailsPlainlyWhenTheFolderCannotBeReadOrTheCopyWritten) {
    try {
        importMnistFiles(dataDir.path(), source.path() / "absent", mnist.catalogue);
        // FAIL records the failure and returns from the test. It does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "a missing folder must fail";
    } catch (const StorageError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "dossier illisible : " + (source.path() / "absent").string() + " : No such file or directory");
    }

    // The second row's final name is taken by a folder: the first row stays imported.
    testing::writeFile(source.path() / "train-images-idx3-ubyte.gz", mnist.archives[0]);
    testing::writeFile(source.path() / "train-labels-idx1-ubyte.gz", mnist.archives[1]);
    // A file cannot be renamed over a folder, which forces the failure at the final name. The
    // inner folder keeps the obstacle non-empty, so a plain remove could not clear it away either.
    std::filesystem::create_directories(stored("train-labels-idx1-ubyte.gz") / "inside");
    try {
        import();
        FAIL() << "the copy must fail";
    } catch (const StorageError& error) {
        EXPECT_EQ(std::string(error.what()), "train-labels-idx1-ubyte.gz : copie impossible : Is a directory");
    }
    // The import works row by row and is not undone as a whole: the first row stays stored though
    // the second one threw.
    EXPECT_EQ(testing::readFile(stored("train-images-idx3-ubyte.gz")), mnist.archives[0]);
    EXPECT_FALSE(testing::temporaryFileBeside(stored("train-labels-idx1-ubyte.gz")));

    ScratchDir scratch;
    // The data folder is itself a regular file here, so creating "mnist" below it fails with the
    // system's "Not a directory".
    testing::writeFile(scratch.path() / "plain-file", std::string("x"));
    try {
        importMnistFiles(scratch.path() / "plain-file", source.path(), mnist.catalogue);
        FAIL() << "an uncreatable mnist folder must fail";
    } catch (const StorageError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "création de " + (scratch.path() / "plain-file" / "mnist").string() + " : Not a directory");
    }
}

TEST(MnistImportRealData, ImportsTheRealFilesInEitherForm) {
    for (const char* form : {"uncompressed", "gzip"}) {
        SCOPED_TRACE(form);
        ScratchDir dataDir;
        // Uses the command without a catalogue argument, so the files are held to the real
        // catalogue's hashes.
        const nlohmann::json report = mnistImport(dataDir.path(), testing::realMnistFolder(form));
        for (const nlohmann::json& row : report["files"]) {
            EXPECT_EQ(row["outcome"], "imported") << row;
            EXPECT_EQ(row["form"], form);
        }
        EXPECT_TRUE(mnistStatus(dataDir.path())["ready"]);
        const Bytes labels = mnistRead(dataDir.path(), "test-labels");
        // An 8-byte IDX header plus one byte for each of the 10000 test labels, the same after
        // either form was imported.
        EXPECT_EQ(labels.size(), 10008u);
    }
}

}  // namespace
}  // namespace quorvane::storage
