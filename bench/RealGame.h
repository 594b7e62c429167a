#pragma once

// The real game booted as `quorin --headless --autoplay --seed 1` boots it, for the benches
// that measure it in play: the main scene, its art and the UI archive from the build's data
// folder, the shipped settings with the desktop ad provider, the bot pressing start and every
// waiting key through the player's road, stepped through the real frame loop at 1/60 s with
// the headless audio.
//
// The level is chosen before the archive arrives, so the first level loaded is that row of the
// real table; once it is loaded its target is moved out of reach, so the level never ends
// while it is measured (no result panel, no ad, no next level in the figures).

#include <memory>
#include <string_view>

#include "assets/ResManager.h"
#include "core/App.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/MainSceneBoot.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"
#include "support/TemporaryFolder.h"

namespace quorin::bench {

inline constexpr double kFrameSeconds = 1.0 / 60.0;
inline constexpr uint32_t kSeed = 1;
// After play has begun: long enough for the first keys to have fallen, waited and faded, so
// the key pool has reached its steady size before the timing starts.
inline constexpr int kWarmUpFrames = 15 * 60;

// The launcher's boot on the build's data folder, with a save folder of its own. Log lines go
// nowhere, as on the phone (a line a key writes to a terminal would be measured as the
// terminal's).
class RealGame {
public:
    explicit RealGame(int level) {
        Runtime::Reset();
        DataFolders::SetReadOnly(QUORIN_DATA_DIR);
        DataFolders::SetWritable(saves_.Path());
        logSink_ = Log::AddSink([](LogLevel, std::string_view) {});
        Random::SetSeed(kSeed);
        provider_ = DesktopAdProvider::Install(Settings::AdClassName());
        bot_ = AutoPlayer::Create({kSeed, DesktopAdScreen::Create(provider_), false});
        boot_ = std::make_unique<MainSceneBoot>();
        // The first load reads the row of the level manager's current level.
        App::levelMgr()->currentLevel = level;
    }
    ~RealGame() {
        Runtime::Reset();
        boot_.reset();
        Log::RemoveSink(logSink_);
    }
    RealGame(const RealGame&) = delete;
    RealGame& operator=(const RealGame&) = delete;

    // Frames until the level has loaded and the bot has started it, then the warm-up; false
    // when play never began.
    bool StartPlay() {
        for (int frame = 0; frame < 600 && !ResManager::Instance()->uiAssetsBundle; ++frame) RunFrame();
        if (!ResManager::Instance()->uiAssetsBundle) return false;
        App::levelMgr()->targetScore = 1e9f;
        for (int frame = 0; frame < 1200 && App::GameMgr()->isGameStopped; ++frame) RunFrame();
        if (App::GameMgr()->isGameStopped) return false;
        for (int frame = 0; frame < kWarmUpFrames; ++frame) RunFrame();
        return !App::GameMgr()->isGameStopped;
    }
    void RunFrame() { runner_.RunFrames(1); }
    // The bot, once it has started the level, may be sent away so that a bench plays instead.
    void StopBot() {
        if (bot_) bot_->SetEnabled(false);
    }

private:
    testing::TemporaryFolder saves_;
    HeadlessAudio audio_;
    HeadlessRunner runner_{kFrameSeconds};
    std::shared_ptr<DesktopAdProvider> provider_;
    std::unique_ptr<MainSceneBoot> boot_;
    Handle<AutoPlayer> bot_;
    int logSink_ = 0;
};

}  // namespace quorin::bench
