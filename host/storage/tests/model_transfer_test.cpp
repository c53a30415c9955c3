/*
 * Checks how models travel between the data folder and files elsewhere on disk, and how new files
 * get names that clash with nothing. The fixture gives its tests two scratch folders, one as the
 * data folder and one as the outside world. A model goes in through saveModelAt or
 * importModelFileAt and out through modelLoad and replaceOutsideFile; the tests then compare bytes
 * and list folders. Times are passed in, so the ids, which begin with them, can be written out in
 * advance.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "commands.h"
#include "model_store.h"
#include "model_transfer.h"
#include "safe_file.h"
#include "test_support.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::namedModel;
using testing::ScratchDir;
using testing::storageFailure;

// In milliseconds. Stored ids begin with this number, so a changed value means changing the ids
// spelled out below.
constexpr std::uint64_t kTime = 1712345678901;

// Sorted because directory_iterator yields entries in no set order and callers compare with fixed
// lists. A folder that does not exist throws instead of giving an empty list.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ModelTransfer : public ::testing::Test {
  protected:
    ScratchDir dataDir;
    ScratchDir outside;
    // Only builds the path and creates nothing, which lets a test check that refused imports did
    // not create the folder either.
    std::filesystem::path models() const { return dataDir.path() / "models"; }
};

TEST_F(ModelTransfer, ExportThenImportGivesAByteIdenticalFileUnderANewId) {
    const Bytes original = namedModel("Réseau partagé", 24);
    const std::string id = saveModelAt(dataDir.path(), original, kTime);

    const std::filesystem::path carried = outside.path() / "Réseau partagé.qvmodel";
    replaceOutsideFile(carried, modelLoad(dataDir.path(), id));
    EXPECT_EQ(testing::readFile(carried), original);

    const std::string imported = importModelFileAt(dataDir.path(), carried, kTime + 5000);
    // kTime + 5000, then the name in lower case: the two bytes of the first "é" give a single
    // dash, and the last "é" leaves none at the end.
    EXPECT_EQ(imported, "1712345683901-r-seau-partag");
    EXPECT_NE(imported, id);
    EXPECT_EQ(testing::readFile(models() / (imported + ".qvmodel")), original);
    EXPECT_EQ(testing::readFile(models() / (id + ".qvmodel")), original);
    EXPECT_EQ(modelList(dataDir.path()).size(), 2u);
    // The earlier time sorts first. Listing the whole folder also shows that no temporary file
    // stayed behind.
    EXPECT_EQ(folderNames(models()), (std::vector<std::string>{id + ".qvmodel", imported + ".qvmodel"}));
}

// kTime and kTime + 1 are taken, so the import moves on to kTime + 2, which ends in 903. The
// imported bytes differ from the stored ones, so an overwritten file would show.
TEST_F(ModelTransfer, ANameAlreadyStoredAtThatMillisecondGetsTheNextFreeOne) {
    const Bytes first = namedModel("a", 8);
    const Bytes second = namedModel("a", 12);
    saveModelAt(dataDir.path(), first, kTime);
    saveModelAt(dataDir.path(), first, kTime + 1);
    testing::writeFile(outside.path() / "a.qvmodel", second);

    EXPECT_EQ(importModelFileAt(dataDir.path(), outside.path() / "a.qvmodel", kTime), "1712345678903-a");
    EXPECT_EQ(testing::readFile(models() / "1712345678901-a.qvmodel"), first);
    EXPECT_EQ(testing::readFile(models() / "1712345678902-a.qvmodel"), first);
    EXPECT_EQ(testing::readFile(models() / "1712345678903-a.qvmodel"), second);
    EXPECT_EQ(folderNames(models()).size(), 3u);  // no temporary file left
}

TEST_F(ModelTransfer, RefusedFilesAreNotStoredAndSayWhy) {
    Bytes altered = namedModel("abîmé", 8);
    altered.pop_back();
    // Declares no payload and has none, so the sizes agree and the format is what gets it refused.
    Bytes otherFormat = testing::modelContainer({{"format", "autre"}, {"payloadBytes", 0}}, 0);
    const std::filesystem::path oversized = outside.path() / "énorme.qvmodel";
    {
        // 256 MiB and one byte, without writing them: a sparse file.
        const int fd = ::open(oversized.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 268435457), 0);
        ::close(fd);
    }
    testing::writeFile(outside.path() / "tronqué.qvmodel", Bytes(3, 0));
    testing::writeFile(outside.path() / "abîmé.qvmodel", altered);
    testing::writeFile(outside.path() / "autre.qvmodel", otherFormat);

    const struct {
        const char* file;
        std::string failure;
    } cases[] = {
        {"tronqué.qvmodel", "conteneur tronqué"},
        {"abîmé.qvmodel", "taille des paramètres incohérente avec les métadonnées"},
        {"autre.qvmodel", "ce fichier n'est pas un modèle Quorvane"},
        {"énorme.qvmodel", "modèle trop volumineux"},
        {"absent.qvmodel", "lecture : No such file or directory"},
        {".", "lecture : Is a directory"},
    };
    for (const auto& test : cases) {
        // The same time serves each case because none of them stores anything. The "." entry names
        // the outside folder itself, hence the error about a directory.
        EXPECT_EQ(storageFailure([&] { importModelFileAt(dataDir.path(), outside.path() / test.file, kTime); }),
                  test.failure)
            << test.file;
    }
    // Not even an empty folder may appear: a refusal has to come before anything is prepared in
    // the data folder.
    EXPECT_FALSE(std::filesystem::exists(models()));
}

// Separators, reserved characters and control bytes become one dash each, so the final tab and
// 0x7f give two. Spaces and dots are trimmed at both ends; if nothing is left, as with "..", the
// name becomes "modele".
TEST_F(ModelTransfer, ExportFileNamesKeepTheNameAndDropWhatNoFileNameHolds) {
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"Mon réseau", "Mon réseau.qvmodel"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j.qvmodel"},
        {"ligne\nsuivante\t\x7f", "ligne-suivante--.qvmodel"},
        {"..", "modele.qvmodel"},
        {" .caché. ", "caché.qvmodel"},
        {"", "modele.qvmodel"},
        // 250 bytes of "é" (2 bytes each) leave room for 123 whole characters before ".qvmodel".
        {[] {
             std::string text;
             for (int k = 0; k < 125; ++k) text += "é";
             return text;
         }(),
         [] {
             // 123 characters take 246 bytes and the extension 8, which makes 254. One more "é"
             // would give 256, over the limit of 255, and half a character must not be kept.
             std::string text;
             for (int k = 0; k < 123; ++k) text += "é";
             return text + ".qvmodel";
         }()},
    };
    for (const auto& test : cases) EXPECT_EQ(exportFileName(test.name, ".qvmodel"), test.file) << test.name;
    // Single-byte characters can fill the limit exactly: 250 of them and the 5 bytes of ".onnx".
    EXPECT_EQ(exportFileName(std::string(300, 'x'), ".onnx").size(), 255u);
    EXPECT_EQ(modelNameOf({{"name", "Réseau"}}), "Réseau");
    EXPECT_EQ(modelNameOf({{"name", 3}}), "modele");
    EXPECT_EQ(modelNameOf({{"name", ""}}), "modele");
}

TEST_F(ModelTransfer, AnExportReplacesOnlyItsTargetAndNeedsItsFolder) {
    // A file of the learner's that bears the name the data folder's leftovers have.
    testing::writeFile(outside.path() / "cours.tmp", testing::toBytes("à garder"));
    testing::writeFile(outside.path() / "cours.qvmodel", testing::toBytes("ancien"));
    // Inside the data folder a bare "stem.tmp" counts as a leftover (see isTemporaryFor). Out here
    // it may be someone's own file, so this call must not clear it.
    replaceOutsideFile(outside.path() / "cours.qvmodel", namedModel("cours"));
    EXPECT_EQ(testing::readFile(outside.path() / "cours.qvmodel"), namedModel("cours"));
    EXPECT_EQ(testing::readText(outside.path() / "cours.tmp"), "à garder");
    EXPECT_EQ(folderNames(outside.path()), (std::vector<std::string>{"cours.qvmodel", "cours.tmp"}));

    EXPECT_EQ(storageFailure([&] { replaceOutsideFile(outside.path() / "absent" / "x.onnx", namedModel("x")); }),
              "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(outside.path() / "absent"));
}

TEST(CreateNewFileSafely, FailsWithoutReplacingWhenEveryNameIsTakenAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    // Appended: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    const auto name = [&](int attempt) { return dir.path() / std::string("n").append(std::to_string(attempt)); };
    for (int k = 0; k < 3; ++k) testing::writeFile(name(k), testing::toBytes("pris"));

    // The count bounds the attempts, numbered from 0: with 3, only n0 to n2 are tried and all are
    // taken. With 4 the call reaches n3 and returns that path.
    EXPECT_EQ(storageFailure([&] { createNewFileSafely(name, 3, testing::toBytes("nouveau")); }), "File exists");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(testing::readText(name(k)), "pris");
    EXPECT_EQ(folderNames(dir.path()).size(), 3u);

    EXPECT_EQ(createNewFileSafely(name, 4, testing::toBytes("nouveau")), name(3));
    EXPECT_EQ(testing::readText(name(3)), "nouveau");
    EXPECT_EQ(folderNames(dir.path()).size(), 4u);
}

}  // namespace
}  // namespace quorvane::storage
