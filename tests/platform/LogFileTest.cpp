#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/storage/LogFile.h"
#include "support/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file holds every line as the terminal shows it; opening it keeps the previous run's.
TEST(LogFileTest, HoldsEveryLineAndKeepsThePreviousRunsFile) {
    testing::TemporaryFolder folder;
    const fs::path file = folder.Path() / "quorin.log";
    {
        LogFile log;
        std::string error;
        ASSERT_TRUE(log.Open(folder.Path(), error)) << error;
        log.Write(LogLevel::Info, "关卡 1 已开始");
        log.Write(LogLevel::Warning, "a name with \x1b[2J in it");
        log.Write(LogLevel::Error, "bad \xff byte");
        // Warnings and errors are on disk at once; info lines may wait in the buffer.
        EXPECT_THAT(Read(file), ::testing::HasSubstr("[error] bad \\xFF byte\n"));
    }
    EXPECT_EQ(Read(file), "[info] 关卡 1 已开始\n[warning] a name with \\x1B[2J in it\n[error] bad \\xFF byte\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the player's own";

    LogFile next;
    std::string error;
    ASSERT_TRUE(next.Open(folder.Path(), error)) << error;
    next.Write(LogLevel::Info, "second run");
    next.Close();
    EXPECT_EQ(Read(file), "[info] second run\n");
    EXPECT_EQ(Read(folder.Path() / "quorin.log.1"), "[info] 关卡 1 已开始\n[warning] a name with \\x1B[2J in it\n[error] bad \\xFF byte\n");
}

// A run that writes far past the cap keeps at most the cap in each of the two files, the
// newest lines in the file of its name.
TEST(LogFileTest, ALongRunNeverHoldsMoreThanTwiceTheCap) {
    testing::TemporaryFolder folder;
    constexpr size_t kCap = 4096;
    LogFile log(kCap);
    std::string error;
    ASSERT_TRUE(log.Open(folder.Path(), error)) << error;
    for (int i = 0; i < 10000; ++i) log.Write(LogLevel::Info, "key " + std::to_string(i) + " hit");
    log.Close();
    const fs::path file = folder.Path() / "quorin.log";
    const fs::path previous = folder.Path() / "quorin.log.1";
    EXPECT_LE(fs::file_size(file), kCap);
    EXPECT_LE(fs::file_size(previous), kCap);
    EXPECT_GT(fs::file_size(previous), kCap / 2);
    const std::string last = Read(file);
    EXPECT_TRUE(last.ends_with("[info] key 9999 hit\n")) << last.substr(last.size() > 80 ? last.size() - 80 : 0);
    EXPECT_EQ(last.rfind("[info] key ", 0), 0u) << "whole lines only";
}

// Links in the place of either file are replaced, never written through.
TEST(LogFileTest, LinksInItsPlaceAreNotFollowed) {
    testing::TemporaryFolder folder;
    folder.Write("target", "theirs");
    fs::create_symlink(folder.Path() / "target", folder.Path() / "quorin.log");
    fs::create_symlink(folder.Path() / "target", folder.Path() / "quorin.log.1");
    LogFile log;
    std::string error;
    ASSERT_TRUE(log.Open(folder.Path(), error)) << error;
    log.Write(LogLevel::Error, "ours");
    log.Close();
    EXPECT_EQ(folder.Read("target"), "theirs");
    EXPECT_FALSE(fs::is_symlink(folder.Path() / "quorin.log"));
    EXPECT_EQ(Read(folder.Path() / "quorin.log"), "[error] ours\n");

    // A folder that cannot take the file says why.
    LogFile nowhere;
    EXPECT_FALSE(nowhere.Open(folder.Path() / "missing", error));
    EXPECT_THAT(error, ::testing::HasSubstr("cannot write "));
    nowhere.Write(LogLevel::Error, "goes nowhere");
}

}  // namespace
}  // namespace quorin
