/*
 * Checks that replacing a file leaves either the old or the new content in full, whatever
 * interrupts the save. The steps under test are: write a temporary file beside the target, flush
 * it, close it, rename it over the target, then flush the folder. They are tried from three sides:
 * the temporary names and the clearing of leftovers, single steps made to fail through
 * RecordingFileCalls, and real processes that save at the same time, hit a size limit or get
 * killed.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "commands.h"
#include "file_io.h"
#include "model_store.h"
#include "safe_file.h"
#include "test_support.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::ScratchDir;

TEST(SafeFile, EachWriterGetsATemporaryNameOfItsOwnBesideTheTarget) {
    const std::string pid = std::to_string(::getpid());
    const std::filesystem::path model = "/d/models/1712345678901-a.qvmodel";
    const std::filesystem::path digits = "/d/user-digits.json";
    for (const auto& target : {model, digits}) {
        // Two calls from one process must differ as well, so the process id alone is not enough to
        // make a name unique.
        const std::filesystem::path first = temporaryPathFor(target), second = temporaryPathFor(target);
        EXPECT_NE(first, second);
        for (const auto& name : {first, second}) {
            EXPECT_EQ(name.parent_path(), target.parent_path());
            // The name is the target's stem, a dot, the process id, a dash and a further part. The
            // id is what later tells whether the writer still runs.
            EXPECT_TRUE(name.filename().native().starts_with(target.stem().native() + "." + pid + "-")) << name;
            EXPECT_EQ(name.extension(), ".tmp");
            EXPECT_TRUE(isTemporaryFor(target, name)) << name;
        }
    }
    EXPECT_TRUE(isTemporaryFor(digits, "/d/user-digits.tmp"));  // the name earlier versions used
    // In order: the target itself, a last part that is too short, another stem, another folder,
    // and a process id that is not a number. Accepting one of these could get a file deleted that
    // is no leftover.
    for (const char* other : {"/d/user-digits.json", "/d/user-digits.12-ab.tmp", "/d/other.12-0123abcd.tmp",
                              "/e/user-digits.12-0123abcd.tmp", "/d/user-digits.x-0123abcd.tmp"}) {
        EXPECT_FALSE(isTemporaryFor(digits, other)) << other;
    }
}

TEST(SafeFile, TwoWritersOfOneFileNeverShareATemporaryFile) {
    ScratchDir dir;
    // Gives one item even for a count of 0, as the first is written before the loop.
    auto listOf = [](std::size_t count, const std::string& item) {
        std::string list = "[" + item;
        for (std::size_t i = 1; i < count; ++i) list += "," + item;
        return list + "]";
    };
    // 1,001 bytes against 2,000,001, with different digits, so a cut or mixed file equals neither
    // string.
    const std::string small = listOf(500, "1");
    const std::string large = listOf(1'000'000, "2");
    // Saved once before the fork so that the reader's first pass finds a file.
    userDigitsSave(dir.path(), small);

    // Two processes save the same file over and over while this one reads it.
    std::vector<pid_t> writers;
    for (const std::string* content : {&small, &large}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must not fall back into the test runner. _exit ends it at once, without
            // running the destructors and exit handlers it inherited from the parent.
            try {
                for (int i = 0; i < 20; ++i) userDigitsSave(dir.path(), *content);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(child);
    }
    int partialReads = 0;
    for (int alive = 2; alive > 0;) {
        // Read through one descriptor: the file is replaced while it is read.
        const std::vector<std::uint8_t> bytes = readWholeFile(dir.path() / "user-digits.json");
        const std::string found(bytes.begin(), bytes.end());
        if (found != small && found != large) ++partialReads;
        alive = 0;
        // With WNOHANG, waitpid gives 0 only while the child still runs, so this counts the
        // writers left. The file is read at least once, and until neither writer runs.
        for (pid_t writer : writers) alive += ::waitpid(writer, nullptr, WNOHANG) == 0 ? 1 : 0;
    }
    for (pid_t writer : writers) {
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_EQ(partialReads, 0);
    EXPECT_FALSE(testing::temporaryFileBeside(dir.path() / "user-digits.json"));
}

TEST(SafeFile, LeftoversOfEndedWritersGoWhileThoseOfRunningOnesStay) {
    ScratchDir dir;
    const std::filesystem::path target = dir.path() / "user-digits.json";
    // 4194304 is the largest process id Linux hands out.
    const std::filesystem::path ended = dir.path() / "user-digits.4194305-0123abcd.tmp";
    // The parent process is certainly alive and is not the writer, so its file stands for another
    // writer's save in progress. Deleting it would make that writer's rename fail.
    const std::filesystem::path running = dir.path() / ("user-digits." + std::to_string(::getppid()) + "-0123abcd.tmp");
    // The process id is a dead one here too, so only the different stem keeps this file from being
    // cleared.
    const std::filesystem::path unrelated = dir.path() / "notes.4194305-0123abcd.tmp";
    for (const auto& path : {ended, running, unrelated}) testing::writeFile(path, std::string("[1, 2, half"));

    replaceFileSafely(target, testing::toBytes("[]"));
    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
}

TEST(SafeFile, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
    ScratchDir dir;
    // A folder in the target's place makes the rename fail after the write.
    std::filesystem::create_directories(dir.path() / "blocked.json" / "inside");
    try {
        replaceFileSafely(dir.path() / "blocked.json", testing::toBytes("[]"));
        FAIL() << "the rename should fail";
    } catch (const StorageError& error) {
        // The text of EISDIR, which rename gives when a plain file would replace a folder. The
        // error must still be the rename's after the temporary file has been removed.
        EXPECT_EQ(std::string(error.what()), "Is a directory");
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "blocked.json" / "inside"));
    EXPECT_FALSE(testing::temporaryFileBeside(dir.path() / "blocked.json"));
}

// The names in the folder, so a temporary file is seen whatever it is called.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the real calls and writes each one down by the role of its file ("temporary",
// "target", "folder"), so the order is checked whatever the temporary file is called; the
// call named in `failing` fails instead, with `failWith`.
class RecordingFileCalls final : public FileCalls {
  public:
    explicit RecordingFileCalls(std::filesystem::path target) : target_(std::move(target)) {}

    // Holds attempts, including the one made to fail, in the order they came.
    std::vector<std::string> calls;
    // Compared with the whole text, such as "flush folder". Left empty it equals no call, so
    // nothing is made to fail.
    std::optional<std::string> failing;
    int failWith = EIO;
    // Rises with each successful open and falls with each close. After a replacement, a value
    // above 0 means a leaked descriptor and one below 0 a close too many.
    int openDescriptors = 0;

    int openFile(const char* path, int flags, mode_t mode) override {
        const std::string role = roleOf(path);
        // The real open is skipped, so a forced failure creates no file.
        if (forcedFailure("open " + role)) return -1;
        const int fd = posix_.openFile(path, flags, mode);
        if (fd >= 0) {
            // Assigned, not inserted, because the system reuses descriptor numbers: the folder may
            // get the number the temporary file had, and an old entry would then give the wrong
            // role.
            roles_[fd] = role;
            ++openDescriptors;
        }
        return fd;
    }
    int writeAll(int fd, std::span<const std::uint8_t> bytes) override {
        // This call returns the error number itself, while the others return -1 and leave it in
        // errno.
        if (forcedFailure("write " + roles_.at(fd))) return failWith;
        return posix_.writeAll(fd, bytes);
    }
    int flush(int fd) override {
        if (forcedFailure("flush " + roles_.at(fd))) return -1;
        return posix_.flush(fd);
    }
    int closeFile(int fd) override {
        --openDescriptors;
        // A failed close still releases the descriptor, as POSIX has it on Linux.
        const int result = posix_.closeFile(fd);
        // Comes after the real close so that the errno it sets is the last one written.
        if (forcedFailure("close " + roles_.at(fd))) return -1;
        return result;
    }
    int renameFile(const char* from, const char* to) override {
        if (forcedFailure("rename " + roleOf(from) + " to " + roleOf(to))) return -1;
        return posix_.renameFile(from, to);
    }
    int removeFile(const char* path) override {
        if (forcedFailure("remove " + roleOf(path))) return -1;
        return posix_.removeFile(path);
    }

  private:
    // Compares paths as they are spelled. Anything that is neither the target nor its folder
    // counts as temporary, and must lie in the same folder because a rename cannot cross file
    // systems.
    std::string roleOf(const std::filesystem::path& path) const {
        if (path == target_) return "target";
        if (path == target_.parent_path()) return "folder";
        EXPECT_EQ(path.parent_path(), target_.parent_path()) << "the temporary file must sit beside the target";
        return "temporary";
    }
    bool forcedFailure(const std::string& call) {
        // Recorded before the decision to fail, so the list shows the failing step too.
        calls.push_back(call);
        if (call != failing) return false;
        errno = failWith;
        return true;
    }

    std::filesystem::path target_;
    PosixFileCalls posix_;
    // Write, flush and close receive only a descriptor, so the role found at open is kept here.
    // Entries stay after a close, and at() throws for a descriptor that was not opened through
    // this object.
    std::map<int, std::string> roles_;
};

TEST(SafeFile, FlushesTheTemporaryFileBeforeTheRenameAndTheFolderAfterIt) {
    ScratchDir dir;
    const std::filesystem::path target = dir.path() / "user-digits.json";
    testing::writeFile(target, std::string("[1]"));
    RecordingFileCalls calls(target);

    replaceFileSafely(target, testing::toBytes("[2]"), calls);

    // The order is what matters. Renaming before the flush could leave the target's name on
    // incomplete data after a power cut, and the rename itself lasts for certain only once the
    // folder is flushed.
    EXPECT_EQ(calls.calls,
              (std::vector<std::string>{"open temporary", "write temporary", "flush temporary", "close temporary",
                                        "rename temporary to target", "open folder", "flush folder", "close folder"}));
    EXPECT_EQ(testing::readText(target), "[2]");
    EXPECT_EQ(calls.openDescriptors, 0);
}

// Covers each step up to and including the rename, where the old content must survive. A failed
// close counts too, since some file systems report a full disk or quota only then.
TEST(SafeFile, EachFailingStepLeavesTheTargetAndNoTemporaryFile) {
    const struct {
        const char* step;
        int error;
        const char* message;
    } cases[] = {
        {"open temporary", EACCES, "Permission denied"},
        {"write temporary", ENOSPC, "No space left on device"},
        {"flush temporary", EIO, "Input/output error"},
        {"close temporary", EDQUOT, "Disk quota exceeded"},
        {"rename temporary to target", EXDEV, "Invalid cross-device link"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.step);
        ScratchDir dir;
        const std::filesystem::path target = dir.path() / "user-digits.json";
        testing::writeFile(target, std::string("[1]"));
        RecordingFileCalls calls(target);
        calls.failing = test.step;
        calls.failWith = test.error;

        try {
            replaceFileSafely(target, testing::toBytes("[2]"), calls);
            ADD_FAILURE() << "the replacement should fail";
        } catch (const StorageError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
        EXPECT_EQ(testing::readText(target), "[1]");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"user-digits.json"});
        // For the close case this also shows that the descriptor is not closed a second time,
        // which would bring the count to -1.
        EXPECT_EQ(calls.openDescriptors, 0);
    }
}

// Once the rename is done the new content is in place, so reporting an error would wrongly tell
// the caller that the old one remains. The failed flush must still close the folder's descriptor.
TEST(SafeFile, AFolderThatCannotBeFlushedDoesNotUndoADoneReplacement) {
    for (const char* step : {"open folder", "flush folder"}) {
        SCOPED_TRACE(step);
        ScratchDir dir;
        const std::filesystem::path target = dir.path() / "user-digits.json";
        RecordingFileCalls calls(target);
        calls.failing = step;

        EXPECT_NO_THROW(replaceFileSafely(target, testing::toBytes("[2]"), calls));
        EXPECT_EQ(testing::readText(target), "[2]");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"user-digits.json"});
        EXPECT_EQ(calls.openDescriptors, 0);
    }
}

// A real write cut short by the system part-way through: 64 KiB to a file limited to 4 KiB.
TEST(SafeFile, AWriteCutShortBySystemLeavesTheTargetAndNoTemporaryFile) {
    ScratchDir dir;
    const std::filesystem::path target = dir.path() / "models" / "1-m.qvmodel";
    const Bytes old = testing::patternBytes(100, 1);
    testing::writeFile(target, old);

    // The limit of 4096 bytes applies to a child process, so the test's own writes are not bound
    // by it. The exception is caught there and comes back as text.
    const std::string outcome = testing::inChildProcess(
        [&] {
            try {
                replaceFileSafely(target, testing::patternBytes(65536, 2));
                return std::string("replaced");
            } catch (const StorageError& error) {
                return std::string(error.what());
            }
        },
        4096);

    EXPECT_EQ(outcome, "File too large");
    EXPECT_EQ(testing::readFile(target), old);
    EXPECT_EQ(folderEntries(target.parent_path()), std::vector<std::string>{"1-m.qvmodel"});
}

// Runs `write` endlessly in a child process, kills it at a random moment, and
// checks that the target still holds one of the two complete contents. Rounds go
// on until kills have landed mid-write and after completed saves of both kinds,
// so a loaded machine slows the test down instead of making it prove nothing.
void killWritersAtRandomMoments(const std::filesystem::path& target, const Bytes& oldContent, const Bytes& newContent,
                                const std::function<void(int)>& write) {
    // Kill moments spread over a few saves, whatever a save costs on this machine.
    const auto start = std::chrono::steady_clock::now();
    // Times two saves of each content, as the callers switch on whether i is even. The last one, i
    // = 3, leaves the old content in place for the first round.
    for (int i = 0; i < 4; ++i) write(i);
    const auto saveTime = (std::chrono::steady_clock::now() - start) / 4;
    // Saves of 5 ms give 4 * 5000 + 2000 = 22000, so delays run from 0 to 21999 microseconds. The
    // added 2000 leaves time for the fork and keeps the modulo below from dividing by zero.
    const auto longestDelay = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 4).count() + 2000;

    // A fixed seed repeats the same draws, but where a kill lands still depends on the machine.
    std::mt19937 random(12345);
    int sawOld = 0, sawNew = 0, midWrite = 0;
    for (int round = 0; round < 300; ++round) {
        // At least 20 rounds run even when all three outcomes come early. If one is still lacking
        // after 300, the checks after the loop fail.
        if (round >= 20 && midWrite > 0 && sawOld > 0 && sawNew > 0) break;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Has no end of its own, so the child does not reach the parent's code below unless a
            // write throws.
            for (int i = 0;; ++i) write(i);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % longestDelay));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

        // A temporary file left by this child means the kill came between its creation and the
        // rename. The process id is passed because a file from an earlier round's child may still
        // be there.
        if (testing::temporaryFileBeside(target, child)) ++midWrite;
        const Bytes found = testing::readFile(target);
        if (found == oldContent) {
            ++sawOld;
        } else if (found == newContent) {
            ++sawNew;
        } else {
            // Like the ASSERT lines, this ends only the helper; the calling test goes on to its
            // last checks.
            FAIL() << "round " << round << ": the file holds " << found.size() << " bytes of neither content";
        }
    }
    EXPECT_GT(midWrite, 0) << "no kill landed while a temporary file was being written";
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// The list of 600,003 bytes takes long enough to write for a kill to land inside it, while the
// short one has 3. Both are compared byte for byte, so the save has to keep the text as given.
TEST(SafeFile, KilledDigitsWriterLeavesOldOrNewCompleteFile) {
    ScratchDir dir;
    std::string longList = "[";
    for (int i = 0; i < 300000; ++i) longList += "1,";
    longList += "1]";
    const std::string shortList = "[2]";
    userDigitsSave(dir.path(), shortList);

    killWritersAtRandomMoments(dir.path() / "user-digits.json", testing::toBytes(shortList), testing::toBytes(longList),
                               [&](int i) { userDigitsSave(dir.path(), i % 2 == 0 ? longList : shortList); });
    // Whatever the last killed writer left behind, the next ordinary save must still work.
    userDigitsSave(dir.path(), "[]");
    EXPECT_EQ(userDigitsLoad(dir.path()), "[]");
}

TEST(SafeFile, KilledModelWriterLeavesOldOrNewCompleteFile) {
    ScratchDir dir;
    // The declared size always follows the real one, so that both containers are consistent.
    const auto container = [](std::size_t payloadBytes) {
        return testing::modelContainer({{"format", "quorvane-model"}, {"name", "m"}, {"payloadBytes", payloadBytes}},
                                       payloadBytes);
    };
    const Bytes small = container(8);
    const Bytes large = container(1 << 20);
    // The id comes from the time and the name, so time 1 and the name "m" lead both sizes to the
    // same file. Unlike an import, saving again under a taken id replaces the file, which the
    // helper relies on.
    const std::string id = saveModelAt(dir.path(), small, 1);

    killWritersAtRandomMoments(dir.path() / "models" / (id + ".qvmodel"), small, large,
                               [&](int i) { saveModelAt(dir.path(), i % 2 == 0 ? large : small, 1); });
    EXPECT_EQ(modelList(dir.path()).size(), 1u);  // a leftover "1-m.tmp" is never listed
}

}  // namespace
}  // namespace quorvane::storage
