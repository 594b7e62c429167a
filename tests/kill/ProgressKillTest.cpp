#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "persistence/PlayerProgress.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonRecord.h"
#include "support/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// The saver as a child process, its stdin and stdout through pipes.
class Saver {
public:
    explicit Saver(const fs::path& folder) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            ::execl(QUORIN_PROGRESS_SAVER, QUORIN_PROGRESS_SAVER, folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Saver() {
        if (pid_ > 0) Kill();
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
    }
    bool Started() const { return pid_ > 0; }
    // The next line it printed; empty at its end.
    std::string ReadLine() {
        std::string line;
        char c;
        while (::read(fromChild_, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    void Go() { (void)!::write(toChild_, "g", 1); }
    void Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

std::vector<std::string> TemporaryFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".playerProgress.json.", 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

int LevelIn(const std::string& line, const std::string& word) {
    return line.rfind(word + " ", 0) == 0 ? std::stoi(line.substr(word.size() + 1)) : -1;
}

// The game's saves under SIGKILL at random moments, 200 times: the file always reads back as
// a whole record, never older than the last save that had returned, and the next start
// leaves no temporary file behind, however many the kills left.
TEST(ProgressKillTest, SavesKilledAtRandomMomentsLeaveAWholeRecordAndNoLeftovers) {
    testing::TemporaryFolder folder;
    const fs::path save = folder.Path() / "save";
    std::mt19937 random(20270105);
    std::uniform_int_distribution<int> microseconds(0, 20000);
    int lastSaved = 0;
    int leftoversSeen = 0;
    for (int kill = 0; kill < 200; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        Saver saver(save);
        ASSERT_TRUE(saver.Started());
        const std::string started = saver.ReadLine();
        const int read = LevelIn(started, "started");
        ASSERT_GE(read, lastSaved) << started;
        ASSERT_LE(read, lastSaved + 1) << started << ": a save that had not returned may have landed, no more";
        if (fs::exists(save)) {
            EXPECT_TRUE(TemporaryFiles(save).empty()) << "after the start";
        }
        saver.Go();
        // At least one save before the kill, so that every round moves the file on.
        const std::string first = saver.ReadLine();
        ASSERT_EQ(LevelIn(first, "saved"), read + 1) << first;
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
        saver.Kill();
        lastSaved = read + 1;
        for (std::string line = saver.ReadLine(); !line.empty(); line = saver.ReadLine()) {
            const int saved = LevelIn(line, "saved");
            ASSERT_EQ(saved, lastSaved + 1) << line;
            lastSaved = saved;
        }
        leftoversSeen += TemporaryFiles(save).empty() ? 0 : 1;

        std::string text, error;
        ASSERT_TRUE(FileContents::ReadText(save / "playerProgress.json", text, error)) << error;
        PlayerProgress progress;
        ASSERT_TRUE(JsonRecord::Read(text, progress, error)) << error << ": " << text;
        EXPECT_GE(progress.currentLevel, lastSaved);
        EXPECT_LE(progress.currentLevel, lastSaved + 1);
        EXPECT_EQ(progress.currentScore, static_cast<float>(progress.currentLevel));
        EXPECT_EQ(progress.highestLevel, progress.currentLevel);
        EXPECT_FALSE(fs::exists(save / "playerProgress.json.damaged"));
    }
    // How often a kill landed inside a save depends on the machine; the checks above hold
    // either way.
    std::printf("%d of 200 kills left a temporary file behind\n", leftoversSeen);
}

}  // namespace
}  // namespace quorin
