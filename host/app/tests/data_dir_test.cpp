/*
 * Checks how resolveDataDir chooses where the application keeps its data: a folder beside the
 * executable when that can be created and written, otherwise the per-user directory.
 * DataDirPlatform supplies the two system answers, the executable's path and the per-user path, as
 * functions, so each test can fake them. The fixture builds a fresh tree under the temporary
 * directory before each test and removes it afterwards.
 */
#include "data_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app_config.h"

namespace fs = std::filesystem;
using quorvane::app::DataDirPlatform;
using quorvane::app::resolveDataDir;
using quorvane::app::SetupError;

namespace {

class DataDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quorvane-data-dir-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left this tree behind, and its entries would spoil the
        // checks on what gets created.
        fs::remove_all(root_);
        fs::create_directories(root_ / "install");
        // Named but deliberately not created, so that a test can tell whether resolveDataDir made
        // it.
        perUser_ = root_ / "per-user" / "fr.quorvane.laboratoire";
    }
    void TearDown() override { fs::remove_all(root_); }

    DataDirPlatform platformWithExecutable(std::optional<fs::path> executable) {
        // The executable is captured by value because the functions outlive the parameter.
        // `perUser_` is read through `this`, so the platform must not outlive the fixture.
        return {[executable] { return executable; }, [this] { return perUser_; }};
    }

    fs::path root_;
    fs::path perUser_;
};

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The executable itself is never created: its path is enough to find the folder. An empty data
// folder afterwards shows that the write probe was cleaned up.
TEST_F(DataDirTest, AWritableInstallFolderGetsTheDataFolderBesideTheExecutableAndNoProbeIsLeft) {
    const fs::path dataDir = resolveDataDir(platformWithExecutable(root_ / "install" / "quorvane"));

    EXPECT_EQ(dataDir, root_ / "install" / "Quorvane-donnees");
    EXPECT_TRUE(dataDir.is_absolute());
    EXPECT_TRUE(fs::is_directory(dataDir));
    EXPECT_TRUE(entriesOf(dataDir).empty());
    EXPECT_FALSE(fs::exists(perUser_));
}

TEST_F(DataDirTest, AnExistingDataFolderIsReusedWithItsContentsUntouched) {
    const fs::path existing = root_ / "install" / "Quorvane-donnees";
    fs::create_directories(existing / "models");
    std::ofstream(existing / "user-digits.json") << "[{\"id\":\"a\"}]";
    // The temporary stream above has closed the file by now, so this is its final time. Comparing
    // it later catches a rewrite even if the contents come out the same.
    const auto before = fs::last_write_time(existing / "user-digits.json");

    EXPECT_EQ(resolveDataDir(platformWithExecutable(root_ / "install" / "quorvane")), existing);

    EXPECT_EQ(entriesOf(existing), (std::vector<std::string>{"models", "user-digits.json"}));
    std::ifstream digits(existing / "user-digits.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(digits), {}), "[{\"id\":\"a\"}]");
    EXPECT_EQ(fs::last_write_time(existing / "user-digits.json"), before);
}

// Every way the folder beside the executable can be out of reach ends in the per-user
// directory, which is not created at start-up. These cases hold for root as well, for
// whom a folder without write permission would still be writable.
TEST_F(DataDirTest, AnUnusableInstallFolderFallsBackToThePerUserDirectoryWithoutCreatingIt) {
    std::ofstream(root_ / "a-file") << "x";
    std::ofstream(root_ / "install" / "Quorvane-donnees") << "a file holds the name";
    // A directory holds the probe's name, so no file can be written there, and the entry inside it
    // would reveal a recursive delete.
    fs::create_directories(root_ / "probe-blocked" / "Quorvane-donnees" / ".ecriture" / "busy");

    // Each case blocks a different step. The bare name "quorvane" has an empty parent path, which
    // must not be taken to mean the current directory; /proc refuses new entries even to root.
    const std::vector<std::pair<const char*, std::optional<fs::path>>> cases = {
        {"folder is a file", root_ / "a-file" / "quorvane"},
        {"data folder name taken by a file", root_ / "install" / "quorvane"},
        {"probe cannot be written", root_ / "probe-blocked" / "quorvane"},
        {"folder refuses new entries", fs::path("/proc/quorvane")},
        {"executable path unknown", std::nullopt},
        {"executable path without folder", fs::path("quorvane")},
    };
    for (const auto& [name, executable] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolveDataDir(platformWithExecutable(executable)), perUser_);
    }
    EXPECT_FALSE(fs::exists(perUser_));
    EXPECT_FALSE(fs::exists("/proc/Quorvane-donnees"));
    // The blocked probe is left as it was: only a file of that name is ever removed.
    EXPECT_TRUE(fs::exists(root_ / "probe-blocked" / "Quorvane-donnees" / ".ecriture" / "busy"));
}

TEST_F(DataDirTest, APerUserDirectoryThatCannotBeDeterminedFailsStartUpWithTheShellText) {
    std::ofstream(root_ / "a-file") << "x";
    // The executable's parent is a regular file, so the first choice fails and the per-user
    // function is called. That lambda needs its explicit return type, since a body that only
    // throws would deduce void.
    const DataDirPlatform platform{[this] { return std::optional<fs::path>(root_ / "a-file" / "quorvane"); },
                                   []() -> fs::path { throw SetupError("dossier personnel introuvable"); }};
    // Written out instead of EXPECT_THROW because the message must arrive unchanged as well as the
    // type.
    try {
        resolveDataDir(platform);
        FAIL() << "expected SetupError";
    } catch (const SetupError& error) {
        EXPECT_STREQ(error.what(), "dossier personnel introuvable");
    }
}
