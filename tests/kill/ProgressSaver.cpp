// Saves the player's progress through the game's own store in a loop, for the kill test:
//   progress-saver <save folder>
// It reads the file once (the store's first use, which clears what killed saves left), prints
// "started <level read>", waits for a line on stdin, then saves levels read + 1, + 2, ... for
// ever, printing "saved <level>" once each save has returned. Lines go out unbuffered, so
// what the killer reads is exactly what had completed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "persistence/GameProgressManager.h"
#include "platform/runtime/Log.h"
#include "platform/storage/DataFolders.h"

namespace {

void Say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorin;
    if (argc != 2) {
        std::fprintf(stderr, "usage: progress-saver <save folder>\n");
        return 2;
    }
    DataFolders::SetWritable(argv[1]);
    // The store's lines would only slow the loop; what counts is printed here.
    const int quiet = Log::AddSink([](LogLevel, std::string_view) {});
    Handle<GameProgressManager> store = GameProgressManager::Instance();
    PlayerProgress progress = store->LoadProgress();
    Say("started " + std::to_string(progress.currentLevel));
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1) return 0;
    for (int level = progress.currentLevel + 1;; ++level) {
        progress.currentLevel = level;
        progress.currentScore = static_cast<float>(level);
        store->SaveProgress(&progress);
        Say("saved " + std::to_string(level));
    }
    Log::RemoveSink(quiet);
}
