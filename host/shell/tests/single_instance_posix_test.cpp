/*
 * Runs the claim against real sockets, with holder and second copy mostly in one process. Where
 * the holder must act while the second copy waits, the second claim runs in the background and the
 * test's own thread plays the holder's event loop by calling answerRequest. The cases cover a
 * holder that answers, stays silent, refuses, lets go or is killed, and the naming of folders.
 */
#include "shell/single_instance_posix.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvane::app::ClaimOutcome;
using quorvane::app::DataDirClaim;
using quorvane::shell::claimDataDirPosix;

namespace {

// Gives each test its own root from the process id and the test's name. Socket names derive from
// the path, so runs side by side do not meet on the same name either.
class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quorvane-instance-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

// A second claim runs on its own thread, since it waits for the holder's answer.
std::future<DataDirClaim> claimInBackground(const fs::path& folder, std::chrono::milliseconds patience) {
    // The explicit async policy matters: a deferred task would start only at get(), after the
    // holder had stopped answering. The folder is captured by value because the task outlives this
    // call.
    return std::async(std::launch::async, [folder, patience] { return claimDataDirPosix(folder, patience); });
}

// Counts the times the window is asked for; answers whether it could come forward.
std::function<bool()> bringForward(int& asked, bool windowOpen = true) {
    // The counter is held by reference, so it must outlive the returned function.
    return [&asked, windowOpen] {
        ++asked;
        return windowOpen;
    };
}

}  // namespace

TEST_F(SingleInstanceTest, ASecondClaimOnTheSameFolderAsksTheHolderForItsWindow) {
    const DataDirClaim first = claimDataDirPosix(root_ / "data", 2s);
    ASSERT_EQ(first.outcome, ClaimOutcome::Claimed);
    ASSERT_NE(first.claim, nullptr);
    // Nothing is written for it: the data folder is still to be made by the first command.
    EXPECT_FALSE(fs::exists(root_ / "data"));

    std::future<DataDirClaim> second = claimInBackground(root_ / "data", 5s);
    int presented = 0;
    // At most 400 pauses of 10 ms, about 4 s, which stays under the second copy's 5 s of patience.
    // A false answer usually means that no one has connected yet.
    for (int attempt = 0; attempt < 400 && presented == 0; ++attempt) {
        if (!first.claim->answerRequest(bringForward(presented))) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(presented, 1);
    const DataDirClaim result = second.get();
    EXPECT_EQ(result.outcome, ClaimOutcome::OtherCopyAnswered);
    EXPECT_EQ(result.claim, nullptr);
}

TEST_F(SingleInstanceTest, AHolderThatNeverAnswersLeavesTheSecondSilentAfterItsPatience) {
    const DataDirClaim first = claimDataDirPosix(root_ / "data", 2s);
    ASSERT_EQ(first.outcome, ClaimOutcome::Claimed);

    // Taken before the claim, so the measured time covers the whole wait and cannot be shorter
    // than the patience.
    const auto started = std::chrono::steady_clock::now();
    const DataDirClaim second = claimDataDirPosix(root_ / "data", 300ms);
    EXPECT_EQ(second.outcome, ClaimOutcome::OtherCopySilent);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // Taken late, the request still brings the window forward, but its answer has no one left
    // to reach.
    int asked = 0;
    // The abandoned connection is still queued on the listener with its request line unread, so
    // accepting and reading succeed and only sending the answer fails.
    EXPECT_FALSE(first.claim->answerRequest(bringForward(asked)));
    EXPECT_EQ(asked, 1);
}

TEST_F(SingleInstanceTest, AHolderWhoseWindowIsClosingLeavesTheFolderToTheWaitingCopy) {
    std::optional<DataDirClaim> first = claimDataDirPosix(root_ / "data", 2s);
    std::future<DataDirClaim> second = claimInBackground(root_ / "data", 5s);
    int asked = 0;
    bool answered = false;
    for (int attempt = 0; attempt < 400 && asked == 0; ++attempt) {
        // The callback reports that the window cannot come forward, so the connection closes
        // without an answer and the second copy keeps retrying.
        answered = first->claim->answerRequest(bringForward(asked, false));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(asked, 1);
    // Frees the name. The second copy still has most of its patience left and binds it on a later
    // turn.
    first.reset();
    const DataDirClaim result = second.get();
    EXPECT_FALSE(answered);
    EXPECT_EQ(result.outcome, ClaimOutcome::Claimed);
    EXPECT_NE(result.claim, nullptr);
}

TEST_F(SingleInstanceTest, TwoFoldersAreClaimedIndependently) {
    const DataDirClaim first = claimDataDirPosix(root_ / "one", 2s);
    const DataDirClaim second = claimDataDirPosix(root_ / "two", 2s);
    EXPECT_EQ(first.outcome, ClaimOutcome::Claimed);
    EXPECT_EQ(second.outcome, ClaimOutcome::Claimed);
    ASSERT_NE(second.claim, nullptr);
    EXPECT_GE(second.claim->requestHandle(), 0);
    // Neither folder exists at this point, so this also shows that a name can be computed for a
    // missing folder.
    EXPECT_NE(quorvane::shell::requestSocketName(root_ / "one"), quorvane::shell::requestSocketName(root_ / "two"));
    // A folder named through a link is the same folder.
    fs::create_directories(root_ / "one");
    fs::create_directory_symlink(root_ / "one", root_ / "link");
    EXPECT_EQ(quorvane::shell::requestSocketName(root_ / "link"), quorvane::shell::requestSocketName(root_ / "one"));
}

TEST_F(SingleInstanceTest, AReleasedClaimIsTakenByTheNextCopyEvenWhileItWaits) {
    std::optional<DataDirClaim> first = claimDataDirPosix(root_ / "data", 2s);
    std::future<DataDirClaim> second = claimInBackground(root_ / "data", 5s);
    // Gives the second copy time to connect and wait for an answer. Closing the listener then
    // drops its queued connection, which it takes as a holder that is ending.
    std::this_thread::sleep_for(100ms);
    // The holder ends without answering: the waiting copy gets the folder.
    first.reset();
    const DataDirClaim result = second.get();
    EXPECT_EQ(result.outcome, ClaimOutcome::Claimed);
    EXPECT_NE(result.claim, nullptr);
}

TEST_F(SingleInstanceTest, TheLockOfACopyThatCrashedIsNotHeld) {
    // A separate process is needed, since only its death makes the system close the socket without
    // any destructor running.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const DataDirClaim claim = claimDataDirPosix(root_ / "data", 1s);
        // Killed while holding the folder: no destructor runs.
        if (claim.outcome == ClaimOutcome::Claimed && claim.claim) ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells the intended kill from the child's exit code 3, which means that it never got the
    // claim.
    ASSERT_TRUE(WIFSIGNALED(status));

    // waitpid has returned, so the child is dead before the name is tried again.
    const DataDirClaim next = claimDataDirPosix(root_ / "data", 1s);
    EXPECT_EQ(next.outcome, ClaimOutcome::Claimed);
    EXPECT_NE(next.claim, nullptr);
}
