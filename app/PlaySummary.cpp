/*
 * Formats the run's closing line from the live managers, the frame clock and the random seed, so
 * it must be called before the runtime shuts down.
 */
#include "app/PlaySummary.h"

#include <cstdio>

#include "core/App.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"

namespace quorin {

std::string PlaySummary(const char* player, int frames) {
    // Either handle may be empty; its figures then read 0 instead of stopping the summary.
    Handle<LevelManager> levels = App::levelMgr();
    Handle<QuorinManager> keys = QuorinManager::Instance();
    const int won = levels ? levels->levelsWon : 0;
    const int hit = keys ? keys->keysHit : 0;
    char line[512];
    // A longer line would be cut to 511 characters. The temporary strings behind c_str() live
    // until this call ends.
    std::snprintf(line, sizeof line,
                  "%s: %d %s won, level %d at score %s, %d %s hit, %d missed, %d %s, %s s of game time, seed %u.",
                  player, won, won == 1 ? "level" : "levels", levels ? levels->currentLevel : 0,
                  NumberText::General(levels ? levels->currentScore : 0.0f).c_str(), hit, hit == 1 ? "key" : "keys",
                  keys ? keys->keysMissed : 0, frames, frames == 1 ? "frame" : "frames",
                  NumberText::Format(FrameClock::TimeAsDouble(), "0.##").c_str(), Random::Seed());
    return line;
}

void PrintPlaySummary(const char* player, int frames) {
    std::printf("%s\n", PlaySummary(player, frames).c_str());
    // Piped output is buffered, so the flush hands the line over now.
    std::fflush(stdout);
}

}  // namespace quorin
