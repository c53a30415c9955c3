/*
 * Checks saving and loading of the user digits text against real files in a scratch folder.
 * Accepted texts must come back byte for byte, and refused ones must report the expected French
 * message and leave the stored file as it was. The remaining tests cover the size boundary,
 * damaged or leftover files on disk, and a data directory that cannot be made.
 */
#include <gtest/gtest.h>

#include "commands.h"
#include "test_support.h"
#include "user_digits.h"

namespace quorvane::storage {
namespace {

using testing::ScratchDir;

// Turns the refusal into text for comparison; an exception of another type escapes and fails the
// test.
std::string saveFailure(const std::filesystem::path& dataDir, const std::string& json) {
    try {
        userDigitsSave(dataDir, json);
    } catch (const StorageError& error) {
        return error.what();
    }
    return "(no failure)";
}

class UserDigits : public ::testing::Test {
  protected:
    // Must stay declared before dataDir, whose initializer calls scratch.path().
    ScratchDir scratch;
    // Not created beforehand: the first save makes the data directory itself.
    std::filesystem::path dataDir = scratch.path() / "Quorvane-donnees";
    std::filesystem::path file() const { return dataDir / "user-digits.json"; }
};

TEST_F(UserDigits, EmptyListBeforeAnySaveThenTheSavedTextUnchanged) {
    EXPECT_EQ(userDigitsLoad(dataDir), "[]");
    userDigitsSave(dataDir, "[]");
    EXPECT_EQ(testing::readText(file()), "[]");

    // The odd spacing and line break would be lost if the list were parsed and written out again.
    const std::string numbers = " [1, 2.5,\n-3 ] ";
    userDigitsSave(dataDir, numbers);
    EXPECT_EQ(userDigitsLoad(dataDir), numbers);
    EXPECT_FALSE(testing::temporaryFileBeside(file()));

    // 64 nested lists are the deepest accepted; the next test refuses 65.
    const std::string deepest = std::string(64, '[') + std::string(64, ']');
    userDigitsSave(dataDir, deepest);
    EXPECT_EQ(userDigitsLoad(dataDir), deepest);

    const std::string record =
        R"([{"id":"1712345678901-a1b2c","label":7,"pixels":[0,255],"createdAt":"2024-04-05T19:34:38.901Z","é":"ü"}])";
    userDigitsSave(dataDir, record);
    EXPECT_EQ(userDigitsLoad(dataDir), record);
}

TEST_F(UserDigits, RefusedTextsLeaveThePreviousFileUntouched) {
    userDigitsSave(dataDir, "[1]");
    // Each failure is compared as a prefix. The explicit length 10 in the null byte case is needed
    // because a plain literal would end at that byte and become the valid list "[]".
    const struct {
        std::string json;
        std::string failure;  // a prefix for the reader's own descriptions
    } cases[] = {
        {R"({"label":1})", "le dataset utilisateur doit être une liste"},
        {"42", "le dataset utilisateur doit être une liste"},
        {R"("[]")", "le dataset utilisateur doit être une liste"},
        {"null", "le dataset utilisateur doit être une liste"},
        {"[1,", "JSON invalide : "},
        {"[1] [2]", "JSON invalide : "},
        {"", "JSON invalide : "},
        {"[\"\xff\"]", "JSON invalide : "},
        {std::string("[]\0garbage", 10), "JSON invalide : octet nul en position 2"},
        {std::string(65, '[') + std::string(65, ']'), "JSON invalide : imbrication de plus de 64 niveaux"},
        {"[1e400]", "JSON invalide : number overflow parsing '1e400'"},
    };
    for (const auto& test : cases) {
        const std::string failure = saveFailure(dataDir, test.json);
        EXPECT_EQ(failure.substr(0, test.failure.size()), test.failure) << test.json;
        // Where only the prefix is listed, some description must still follow it.
        if (test.failure == "JSON invalide : ") {
            EXPECT_GT(failure.size(), test.failure.size()) << test.json;
        }
        EXPECT_EQ(testing::readText(file()), "[1]") << test.json;
    }
}

TEST_F(UserDigits, SizeLimitIsInclusiveAndCheckedBeforeParsing) {
    // A valid list of exactly 64 MiB: "[0,0,...,0]" padded with trailing spaces.
    std::string list = "[0]";
    list.resize(67108864, ' ');
    userDigitsSave(dataDir, list);
    EXPECT_EQ(std::filesystem::file_size(file()), 67108864u);

    // One byte past the limit, 67108865, is refused although the JSON is still valid.
    list.push_back(' ');
    EXPECT_EQ(saveFailure(dataDir, list), "dataset utilisateur trop volumineux");
    // This text is both too long and malformed, so getting the size message shows which check ran
    // first.
    std::string invalidAndHuge(67108865, '{');
    EXPECT_EQ(saveFailure(dataDir, invalidAndHuge), "dataset utilisateur trop volumineux");
    EXPECT_EQ(std::filesystem::file_size(file()), 67108864u);
}

TEST_F(UserDigits, LoadRefusesTextThatIsNotUtf8) {
    // 0xC3 opens a two-byte character, but 0x28 is a plain "(" and cannot continue it. Writing the
    // file directly bypasses the checks made on saving.
    testing::writeFile(file(), std::string("[\"\xc3\x28\"]"));
    EXPECT_THROW(userDigitsLoad(dataDir), StorageError);
}

TEST_F(UserDigits, LeftoverTemporaryFileFromACrashIsReplacedByTheNextSave) {
    userDigitsSave(dataDir, "[1]");
    // Stands for a save interrupted part-way: loading must ignore it, and the next save must leave
    // none behind.
    testing::writeFile(dataDir / "user-digits.tmp", std::string("[1, 2, half wri"));
    EXPECT_EQ(userDigitsLoad(dataDir), "[1]");

    userDigitsSave(dataDir, "[3]");
    EXPECT_EQ(userDigitsLoad(dataDir), "[3]");
    EXPECT_FALSE(std::filesystem::exists(dataDir / "user-digits.tmp"));
}

TEST_F(UserDigits, UncreatableDataDirectoryFailsWithTheSystemText) {
    // A regular file sits where a parent folder is needed, so the directory cannot be created.
    testing::writeFile(scratch.path() / "file", std::string("x"));
    EXPECT_EQ(saveFailure(scratch.path() / "file" / "data", "[]"), "Not a directory");
}

}  // namespace
}  // namespace quorvane::storage
