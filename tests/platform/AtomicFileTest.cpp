/*
 * Checks that an atomic write either puts a whole new file in place or leaves the old one
 * untouched, and that file reads refuse what they cannot take whole. The write tests share a
 * fixture with a temporary folder and one target path; most go through success first, then
 * failures, some injected by a scoped fault and some caused by the real file system. After a write
 * they look at the target's text, and several also at the folder's list of names, where a stray
 * temporary would show. The read tests need no fixture and use folders of their own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/runtime/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/AtomicWriteFault.h"
#include "platform/storage/FileContents.h"
#include "tests/support/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// A failed read is not reported here; it shows only as text that differs from what the caller
// expects.
std::string ReadWhole(const fs::path& path) {
    std::string text;
    std::string error;
    FileContents::ReadText(path, text, error);
    return text;
}

class AtomicFileTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Declared after the folder because members are initialised in order and this one asks the
    // folder for its path. Nothing exists at the path until a test puts it there.
    fs::path path = folder.Path() / "playerProgress.json";

    // Everything in the folder, so a left-behind temporary file shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
        // A directory iterator gives entries in no set order, so they are sorted to make
        // comparisons stable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AtomicFileTest, CreatesAndReplacesWholeFiles) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("first"), error)) << error;
    EXPECT_EQ(folder.Read("playerProgress.json"), "first");
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("second, longer"), error)) << error;
    EXPECT_EQ(folder.Read("playerProgress.json"), "second, longer");
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view(""), error)) << error;
    EXPECT_EQ(folder.Read("playerProgress.json"), "");
    // Also confirms that the empty write left a file of no bytes, not a missing one.
    EXPECT_EQ(Names(), std::vector<std::string>{"playerProgress.json"});
    // The player's data is the player's alone.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileTest, AFailingStepLeavesTheOldFileWholeAndNoTemporaryBehind) {
    // Each reason is a piece of text the error must contain: the system's own message for the
    // write step, the name of the step for the others.
    const struct {
        AtomicWriteStep step;
        const char* reason;
    } cases[] = {
        {AtomicWriteStep::CreateTemporary, "creating the temporary file"},
        {AtomicWriteStep::Write, "No space left on device"},
        {AtomicWriteStep::Sync, "syncing"},
        {AtomicWriteStep::Close, "closing"},
        {AtomicWriteStep::Rename, "replacing the old file"},
    };
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("old progress"), error)) << error;
    const std::string replacement(100000, 'n');
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case meets only its own failing step.
        AtomicWriteFault fault(c.step);
        EXPECT_FALSE(WriteFileAtomically(path, std::string_view(replacement), error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_EQ(folder.Read("playerProgress.json"), "old progress") << c.reason;
        EXPECT_EQ(Names(), std::vector<std::string>{"playerProgress.json"}) << c.reason;
    }
    // Once the fault is gone the same write goes through.
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view(replacement), error)) << error;
    EXPECT_EQ(folder.Read("playerProgress.json"), replacement);
}

// The listener hears of each file put in place, when it is already whole on disk, and of no
// write that failed (a copy of the save folder taken then would copy the old file).
std::vector<std::string>& Heard() {
    // The listener is a plain function that can capture nothing, so what it hears goes into a
    // static list. That list outlives a test and must be cleared before use.
    static std::vector<std::string> heard;
    return heard;
}

// Reads the file back during the call, so an entry such as "playerProgress.json=level 3" proves
// the text was already under its final name.
void Listen(const fs::path& written) { Heard().push_back(written.filename().string() + "=" + ReadWhole(written)); }

TEST_F(AtomicFileTest, TheWriteListenerHearsOfWholeFilesOnly) {
    Heard().clear();
    SetAtomicWriteListener(&Listen);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("level 3"), error)) << error;
    {
        AtomicWriteFault fault(AtomicWriteStep::Rename);
        EXPECT_FALSE(WriteFileAtomically(path, std::string_view("level 4"), error));
    }
    EXPECT_FALSE(WriteFileAtomically(folder.Path() / "missing" / "x.json", std::string_view("lost"), error));
    SetAtomicWriteListener(nullptr);
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("level 5"), error)) << error;
    // One entry: "level 4" and "lost" failed, and "level 5" came after the listener was removed.
    EXPECT_EQ(Heard(), std::vector<std::string>{"playerProgress.json=level 3"});
}

TEST_F(AtomicFileTest, AFolderThatCannotBeSyncedIsAWarningAfterTheFileIsInPlace) {
    LogCapture log;
    AtomicWriteFault fault(AtomicWriteStep::SyncFolder);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("saved"), error));
    EXPECT_EQ(folder.Read("playerProgress.json"), "saved");
    // Asserted, not expected, because the next line indexes the first warning.
    ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Warning)[0].find("could not be synced"), std::string::npos);
}

TEST_F(AtomicFileTest, RealFailuresAreReported) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(folder.Path() / "no-such-folder" / "file", std::string_view("x"), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // A folder in the way of the new file: the rename fails and nothing else changes.
    fs::create_directory(path);
    EXPECT_FALSE(WriteFileAtomically(path, std::string_view("x"), error));
    EXPECT_NE(error.find("replacing the old file"), std::string::npos) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{"playerProgress.json"});
    EXPECT_TRUE(fs::is_directory(path));

    if (geteuid() != 0) {  // root writes anywhere
        // Removes the empty folder in the way, so the permissions set next are the only cause of
        // failure.
        fs::remove(path);
        fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(WriteFileAtomically(path, std::string_view("x"), error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    }
}

TEST(FileContentsTest, ReadsWholeFilesAndTellsMissingFromUnreadable) {
    testing::TemporaryFolder folder;
    // The length is given because the text holds a zero byte; without it the string would end
    // after "one".
    folder.Write("a.txt", std::string("one\0two", 7));
    std::string text;
    std::string error;
    // Starts as true so that the check below proves a successful read sets it to false.
    bool missing = true;
    ASSERT_TRUE(FileContents::ReadText(folder.Path() / "a.txt", text, error, &missing)) << error;
    EXPECT_EQ(text, std::string("one\0two", 7));
    EXPECT_FALSE(missing);

    EXPECT_FALSE(FileContents::ReadText(folder.Path() / "b.txt", text, error, &missing));
    EXPECT_TRUE(missing);

    EXPECT_FALSE(FileContents::ReadText(folder.Path(), text, error, &missing));
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

    // The last argument is a size limit in bytes, and it is inclusive: the 7-byte file is refused
    // at 6 and read at 7.
    EXPECT_FALSE(FileContents::ReadText(folder.Path() / "a.txt", text, error, &missing, 6));
    EXPECT_NE(error.find("more than such a file ever holds"), std::string::npos) << error;
    Bytes bytes;
    ASSERT_TRUE(FileContents::ReadBytes(folder.Path() / "a.txt", bytes, error, &missing, 7)) << error;
    EXPECT_EQ(bytes.size(), 7u);
}

// A pipe where a save file should be (left by a tool, or made on purpose) must be refused
// like any other file that is not a plain one, not wait for a writer that never comes.
TEST(FileContentsTest, APipeIsRefusedWithoutWaitingForAWriter) {
    testing::TemporaryFolder folder;
    const fs::path pipe = folder.Path() / "preferences.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    bool read = true;
    std::string error;
    std::thread reader([&] {
        std::string text;
        read = FileContents::ReadText(pipe, text, error);
        done = true;
    });
    // Waits at most about 5 seconds, 500 turns of 10 ms, and stops early once the reader is done.
    for (int wait = 0; wait < 500 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done) << "the read waited for a writer";
    // Opening the write end wakes a reader stuck in its own open, and closing it gives that reader
    // an end of file. Without this the join below would hang.
    if (!done) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go on
    // The result and the error are plain variables written by the thread, so they are looked at
    // only after the join.
    reader.join();
    EXPECT_FALSE(read);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorin
