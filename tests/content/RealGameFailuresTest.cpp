// The real game booted on a data folder that has gone wrong: the UI archive missing or
// damaged, a level table that is not JSON, a sound left out of the archive or damaged in it.
// Each tells what went wrong, naming the file or asset, and the game goes on in the state the
// failure leaves it: never a crash, never a frozen screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/ResManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/Mixer.h"
#include "platform/runtime/Bytes.h"
#include "platform/runtime/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "sound/SoundManager.h"
#include "support/LogPrinting.h"
#include "tests/content/RealGameWorld.h"
#include "tests/content/StagedArchive.h"

namespace quorin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::Error;
using Entries = std::vector<LogCapture::Entry>;

// Cases of a table are named by their name, in test names and in failures.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& tested, std::ostream* out) {
    *out << tested.name;
}

// The archive the build packs, as bytes.
Bytes BuiltArchive() {
    const std::filesystem::path path = std::filesystem::path(QUORIN_DATA_DIR) / ResPath::BundleURL;
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The lines of warning and error level, in order: what a player's log would show as wrong.
Entries Complaints(const LogCapture& log) {
    Entries complaints;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.level == LogLevel::Warning || entry.level == LogLevel::Error) complaints.push_back(entry);
    return complaints;
}

// The real game on a data folder of the test's own, with the scene, its art and the fonts of
// the build, and the UI archive as the test writes it.
class BrokenDataWorld : public testing::RealGameWorld {
protected:
    std::vector<std::string> DataParts() const override { return {"Scenes", "Resources", "fonts"}; }

    // Where the game looks for the UI archive.
    std::string ArchivePath() const { return (data.Path() / ResPath::BundleURL).string(); }
    void WriteArchive(const Bytes& bytes) const { WriteFile(std::string(ResPath::BundleURL), bytes); }

    static GameController& Controller() {
        return *At("Canvas/Layer_bottom/PlayArea")->GetComponent<GameController>();
    }
    static std::string ScoreText() { return At("Canvas/Layer_mid/panel_score/text")->GetComponent<TextLabel>()->text; }
    // Panels shown on the top layer.
    static size_t PanelsShown() {
        SceneNode* layer = At("Canvas/Layer_top");
        size_t shown = 0;
        for (size_t i = 0; i < layer->ChildCount(); ++i) shown += layer->Child(i)->ActiveSelf();
        return shown;
    }
    static size_t EffectsSounding() {
        size_t sounding = 0;
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources) sounding += channel && channel->IsPlaying();
        return sounding;
    }

    // Frames until a key waits at the bottom of the strip; its direction button, or empty when
    // none came.
    std::string WaitForKeyButton() {
        static constexpr std::array<const char*, 5> kButtonOfType = {"", "btn_up", "btn_down", "btn_left", "btn_right"};
        for (int frame = 0; frame < 1200; ++frame) {
            for (const Handle<RectLayout>& rect : QuorinManager::Instance()->activesKey) {
                auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
                if (key && key->IsReadyToHit() && key->GetKeyType() >= 1 && key->GetKeyType() <= 4)
                    return kButtonOfType[static_cast<size_t>(key->GetKeyType())];
            }
            RunFrames(1);
        }
        return {};
    }
};

// ---------------------------------------------------------------------------------------------
// The UI archive missing or damaged.

struct ArchiveCase {
    const char* name;
    // The file written where the archive belongs; none for a missing archive.
    std::function<std::optional<Bytes>()> file;
    // What the archive reader says of the bytes, after "Asset archive ui_assets: "; empty when
    // there is no file to read.
    std::string reason;
};

Bytes Garbage(size_t size) {
    std::mt19937 random(14);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

const ArchiveCase kArchiveCases[] = {
    {"Missing", [] { return std::nullopt; }, ""},
    {"Empty", [] { return Bytes(); }, "not a zip file (no bytes)"},
    {"TruncatedToHalf",
     [] {
         Bytes bytes = BuiltArchive();
         bytes.resize(bytes.size() / 2);
         return bytes;
     },
     "cannot open: not a zip file"},
    {"EndCutOff",
     [] {
         Bytes bytes = BuiltArchive();
         bytes.resize(bytes.size() - 10);
         return bytes;
     },
     "cannot open: not a zip file"},
    {"GarbageBytes", [] { return Garbage(BuiltArchive().size()); }, "cannot open: not a zip file"},
    {"DirectoryOverwritten",
     [] {
         // The central directory begins with the first "PK\1\2"; garbage from there to the
         // record at the end that points at it.
         Bytes bytes = BuiltArchive();
         const std::array<uint8_t, 4> signature = {'P', 'K', 1, 2};
         auto directory = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
         const Bytes garbage = Garbage(bytes.size());
         std::copy(garbage.begin(), garbage.begin() + (bytes.end() - 22 - directory), directory);
         return bytes;
     },
     "cannot open: not a zip file"},
};

class RealGameArchiveFailureTest : public BrokenDataWorld, public ::testing::WithParamInterface<ArchiveCase> {
protected:
    void WriteData() override {
        if (std::optional<Bytes> bytes = GetParam().file()) WriteArchive(*bytes);
    }
    // The archive loader's lines for one request of the archive.
    Entries LoaderLines() const {
        const std::string path = ArchivePath();
        const std::string& reason = GetParam().reason;
        if (reason.empty())
            return {Error("Failed to load AssetBundle from URL: " + path + " - Cannot open " + path +
                          ": No such file or directory")};
        const std::string told = "Asset archive ui_assets: " + reason;
        return {Error(told), Error("Failed to load AssetBundle from URL: " + path + " - " + told)};
    }
};

TEST_P(RealGameArchiveFailureTest, TheSceneStaysDrawnAndAnswersWithNoLevelAndNoPanel) {
    LogCapture log;
    ASSERT_TRUE(RunFramesUntil([&] { return !log.Lines(LogLevel::Error).empty(); }));
    RunFrames(600);

    // Told once, naming the file; the main scene controller stops there, saying in one line
    // that the game cannot be played.
    const std::string cannot =
        "Quorin Dance cannot be played: its UI archive (AssetBundles/ui_assets in the data folder) did not load; the "
        "lines above say why.";
    Entries told = LoaderLines();
    told.push_back(Error(cannot));
    EXPECT_THAT(Complaints(log), ElementsAreArray(told));
    EXPECT_EQ(App::GameMgr()->cannotBePlayed, cannot);
    EXPECT_FALSE(ResManager::Instance()->uiAssetsBundle);
    EXPECT_THAT(App::ABMgr()->loadedAssetBundles, IsEmpty()) << "nothing cached, so a later request reads again";

    // Stopped, with no level, no sounds, no keys and no panel.
    LevelManager& levels = *App::levelMgr();
    EXPECT_TRUE(App::GameMgr()->isGameStopped);
    EXPECT_EQ(levels.currentLevel, 0);
    EXPECT_EQ(levels.targetScore, 0);
    EXPECT_FALSE(levels.levelConfig);
    EXPECT_THAT(App::SoundMgr()->audioClips, IsEmpty());
    EXPECT_FALSE(App::SoundMgr()->soundSource->IsPlaying());
    EXPECT_THAT(QuorinManager::Instance()->activesKey, IsEmpty());
    EXPECT_EQ(PanelsShown(), 0u);

    // The scene's own art is drawn.
    for (const char* path : {"Canvas/Layer_bottom/bg_back", "Canvas/Layer_bottom/PlayArea/bg",
                             "Canvas/Layer_bottom/PlayArea/key_strip", "Canvas/Layer_mid/top_bar",
                             "Canvas/Layer_mid/panel_score", "Canvas/Layer_mid/btn_up", "Canvas/Layer_mid/btn_music"})
        EXPECT_NE(At(path)->GetComponent<ImageView>()->sprite, nullptr) << path;

    // Its buttons answer: a move, the music's off icon.
    log.Clear();
    ASSERT_TRUE(Press("btn_right"));
    RunFrames(15);
    ASSERT_TRUE(Controller().showDance->sprite);
    EXPECT_EQ(Controller().showDance->sprite->Name(), "dance_right");
    EXPECT_TRUE(Controller().showDance->Node()->ActiveInHierarchy());
    ASSERT_TRUE(Press("btn_music"));
    EXPECT_TRUE(At("Canvas/Layer_mid/btn_music/stopIcon")->ActiveInHierarchy());
    RunFrames(30);
    EXPECT_THAT(Complaints(log), IsEmpty());

    // The stop button loads the level again: no archive to read the table from, and the
    // loading panel's own request of the archive fails as the first did. Still no panel.
    ASSERT_TRUE(Press("btn_stop"));
    EXPECT_THAT(Complaints(log), ElementsAreArray(Entries{Error("uiAssetsBundle is null. Cannot load res."),
                                                          Error("关卡配置文件未找到，请检查路径是否正确！"),
                                                          Error("关卡配置为空或无效！")}));
    log.Clear();
    ASSERT_TRUE(RunFramesUntil([&] { return log.Contains(LogLevel::Error, "Failed to load panel from AssetBundle: PanelLoad"); }));
    RunFrames(300);
    Entries expected = LoaderLines();
    expected.push_back(Error("Failed to load AssetBundle: " + std::string(ResPath::BundleURL)));
    expected.push_back(Error("Failed to load panel from AssetBundle: PanelLoad"));
    EXPECT_THAT(Complaints(log), ElementsAreArray(expected));
    EXPECT_EQ(PanelsShown(), 0u);
    EXPECT_TRUE(App::GameMgr()->isGameStopped);
    EXPECT_THAT(QuorinManager::Instance()->activesKey, IsEmpty());
    ASSERT_TRUE(Press("btn_left"));
    RunFrames(15);
    EXPECT_EQ(Controller().showDance->sprite->Name(), "dance_left");
}

INSTANTIATE_TEST_SUITE_P(Archives, RealGameArchiveFailureTest, ::testing::ValuesIn(kArchiveCases),
                         CaseName<ArchiveCase>);

// ---------------------------------------------------------------------------------------------
// A level table that is not JSON.

struct TableCase {
    const char* name;
    // The level table's text, made from the real one.
    std::function<std::string(const std::string&)> text;
};

const TableCase kTableCases[] = {
    {"Words", [](const std::string&) { return std::string("levels: one, two, three"); }},
    {"CutShort", [](const std::string& real) { return real.substr(0, real.size() / 2); }},
    {"EmptyText", [](const std::string&) { return std::string(); }},
    {"NotUtf8", [](const std::string&) { return std::string("\xff\xfe{\"levels\": []}"); }},
};

class RealGameBadLevelTableTest : public BrokenDataWorld, public ::testing::WithParamInterface<TableCase> {
protected:
    void WriteData() override {
        testing::StagedArchive stage;
        stage.Replace("LevelConfig", GetParam().text(stage.Contents("LevelConfig")));
        WriteArchive(stage.Pack());
    }
};

// Without a table the level keeps the numbers it had, at the first start those a level
// manager begins with (level 0, target 0); the loading panel still starts play with them, so
// the first hit reaches the target and wins. The game goes on from panel to panel.
TEST_P(RealGameBadLevelTableTest, TheLevelKeepsItsNumbersAndPlayGoesOn) {
    LogCapture log;
    ASSERT_TRUE(LoadGame());
    const std::string cannot =
        "Quorin Dance cannot be played: its UI archive has no usable level table (LevelConfig); the lines above say why.";
    EXPECT_THAT(Complaints(log), ElementsAreArray(Entries{Error("关卡配置为空或无效！"), Error(cannot)}));
    EXPECT_EQ(App::GameMgr()->cannotBePlayed, cannot);
    LevelManager& levels = *App::levelMgr();
    EXPECT_FALSE(levels.levelConfig);
    EXPECT_EQ(levels.currentLevel, 0);
    EXPECT_EQ(levels.currentScore, 0);
    EXPECT_EQ(levels.targetScore, 0);
    EXPECT_EQ(levels.timerDuration, 60);
    // The rest of the archive serves.
    EXPECT_TRUE(App::SoundMgr()->soundSource->IsPlaying());
    EXPECT_EQ(App::SoundMgr()->audioClips.size(), 5u);

    ASSERT_TRUE(StartLevel());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "关卡 0 已开始"));
    EXPECT_FALSE(App::GameMgr()->isGameStopped);
    const std::string button = WaitForKeyButton();
    ASSERT_FALSE(button.empty()) << "keys fall";
    ASSERT_TRUE(Press(button));
    EXPECT_EQ(ScoreText(), "6");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "关卡 0 胜利!"));
    ASSERT_TRUE(RunFramesUntil([] { return ShownPanel("PanelResult") != nullptr; }));

    // Continue: the next level fails to load the same way and plays with the same numbers.
    log.Clear();
    SceneNode* result = ShownPanel("PanelResult");
    ASSERT_TRUE(RunFramesUntil([result] { return result->Find("btn_continue")->ActiveInHierarchy(); }));
    RunFrames(60);
    ASSERT_TRUE(UIEventSystem::Current()->ClickButton("Canvas/Layer_top/" + result->Name() + "/btn_continue"));
    ASSERT_TRUE(StartLevel());
    EXPECT_THAT(Complaints(log), ElementsAreArray(Entries{Error("关卡配置为空或无效！")}));
    EXPECT_EQ(levels.currentLevel, 1) << "the won level's successor, as the win left it";
    EXPECT_EQ(levels.targetScore, 0);
    EXPECT_EQ(levels.currentScore, 6) << "not reset: no table row was loaded";
    RunFrames(600);
    EXPECT_FALSE(QuorinManager::Instance()->activesKey.empty()) << "keys still fall";
}

INSTANTIATE_TEST_SUITE_P(Tables, RealGameBadLevelTableTest, ::testing::ValuesIn(kTableCases),
                         CaseName<TableCase>);

// ---------------------------------------------------------------------------------------------
// A sound missing from the archive, or damaged in it.

struct SoundCase {
    const char* name;
    std::function<Bytes()> archive;
    // What the archive says before the asset loader's own line; empty when it says nothing.
    std::string archiveLine;
};

// The zip with the first bytes of a file's data overwritten, its headers left whole.
Bytes WithDataDamaged(Bytes zip, std::string_view file) {
    const std::array<uint8_t, 4> signature = {'P', 'K', 3, 4};
    for (auto header = zip.begin(); (header = std::search(header, zip.end(), signature.begin(), signature.end())) != zip.end();
         ++header) {
        const size_t at = static_cast<size_t>(header - zip.begin());
        const size_t nameLength = zip[at + 26] | (zip[at + 27] << 8);
        const size_t extraLength = zip[at + 28] | (zip[at + 29] << 8);
        if (std::string_view(reinterpret_cast<const char*>(&zip[at + 30]), nameLength) != file) continue;
        const size_t data = at + 30 + nameLength + extraLength;
        for (size_t i = 0; i < 64; ++i) zip[data + i] ^= 0x5a;
        return zip;
    }
    ADD_FAILURE() << "no file " << file << " in the zip";
    return zip;
}

const SoundCase kSoundCases[] = {
    {"LeftOut",
     [] {
         testing::StagedArchive stage;
         stage.Drop("pickup");
         return stage.Pack();
     },
     ""},
    {"Damaged", [] { return WithDataDamaged(BuiltArchive(), "sounds/pickup.ogg"); },
     "Asset archive ui_assets: asset \"pickup\" (sounds/pickup.ogg): sounds/pickup.ogg is damaged: Zlib error: data "
     "error"},
};

class RealGameMissingSoundTest : public BrokenDataWorld, public ::testing::WithParamInterface<SoundCase> {
protected:
    void WriteData() override { WriteArchive(GetParam().archive()); }
};

TEST_P(RealGameMissingSoundTest, TheOtherSoundsLoadAndAHitStillScores) {
    LogCapture log;
    ASSERT_TRUE(LoadGame());
    Entries expected;
    if (!GetParam().archiveLine.empty()) expected.push_back(Error(GetParam().archiveLine));
    expected.push_back(Error("Failed to load resource: pickup from AssetBundle."));
    EXPECT_THAT(Complaints(log), ElementsAreArray(expected));

    SoundManager& sound = *App::SoundMgr();
    std::vector<std::string> keys;
    for (const auto& [key, clip] : sound.audioClips) keys.push_back(key);
    EXPECT_THAT(keys, UnorderedElementsAre("bgm", "wink", "click", "eff2"));
    EXPECT_TRUE(sound.soundSource->IsPlaying());
    EXPECT_GT(App::levelMgr()->targetScore, 6) << "the level table loaded, and one hit does not win";

    ASSERT_TRUE(StartLevel());
    RunFrames(60);  // the start button's click has played out
    ASSERT_EQ(EffectsSounding(), 0u);
    log.Clear();
    const std::string button = WaitForKeyButton();
    ASSERT_FALSE(button.empty()) << "keys fall";
    ASSERT_TRUE(Press(button));
    EXPECT_EQ(App::levelMgr()->currentScore, 6);
    EXPECT_EQ(ScoreText(), "6");
    EXPECT_EQ(EffectsSounding(), 1u) << "the button's click, and no pickup";
    EXPECT_EQ(Mixer::Main().VoiceCountOf(sound.audioClips.at("click")->Id()), 1u);
    RunFrames(600);
    EXPECT_THAT(Complaints(log), IsEmpty());
    EXPECT_FALSE(App::GameMgr()->isGameStopped);
}

INSTANTIATE_TEST_SUITE_P(Sounds, RealGameMissingSoundTest, ::testing::ValuesIn(kSoundCases),
                         CaseName<SoundCase>);

// ---------------------------------------------------------------------------------------------
// One part of the archive damaged or left out: a picture costs only itself; the loading panel,
// the key template and the level table cost the game, which says so in one line.

struct PartCase {
    const char* name;
    std::function<Bytes()> archive;
    // The line that says the game cannot be played; empty when it can.
    std::string cannotBePlayed;
};

const PartCase kPartCases[] = {
    {"LogoDamaged", [] { return WithDataDamaged(BuiltArchive(), "sprites/logo.png"); }, ""},
    {"NoKeyTemplate",
     [] {
         testing::StagedArchive stage;
         stage.Drop("KeyPrefab");
         return stage.Pack();
     },
     "Quorin Dance cannot be played: its UI archive has no usable key template (KeyPrefab); the lines above say why."},
    {"NoLoadingPanelNorLevelTable",
     [] {
         testing::StagedArchive stage;
         stage.Drop("PanelLoad");
         stage.Drop("LevelConfig");
         return stage.Pack();
     },
     "Quorin Dance cannot be played: its UI archive has no usable loading panel (PanelLoad) or level table "
     "(LevelConfig); the lines above say why."},
    {"LoadingPanelDamaged", [] { return WithDataDamaged(BuiltArchive(), "templates/PanelLoad.json"); },
     "Quorin Dance cannot be played: its UI archive has no usable loading panel (PanelLoad); the lines above say why."},
};

class RealGameArchivePartTest : public BrokenDataWorld, public ::testing::WithParamInterface<PartCase> {
protected:
    void WriteData() override { WriteArchive(GetParam().archive()); }
};

TEST_P(RealGameArchivePartTest, APictureCostsOnlyItselfAndAMissingPartSaysTheGameCannotBePlayed) {
    LogCapture log;
    ASSERT_TRUE(LoadGame());
    const std::string& cannot = GetParam().cannotBePlayed;
    EXPECT_EQ(App::GameMgr()->cannotBePlayed, cannot);
    if (!cannot.empty()) {
        EXPECT_TRUE(log.Contains(LogLevel::Error, cannot));
        return;
    }
    // The logo: one line names the template, its node, the sprite and the archive.
    const Entries complaints = Complaints(log);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].level, LogLevel::Error);
    EXPECT_THAT(complaints[0].text,
                ::testing::StartsWith(
                    "PanelLoad: node PanelLoad/logo: field \"image.sprite\": the sprite logo cannot be read, so it "
                    "shows nothing: Asset archive ui_assets: asset \"logo\" (sprites/logo.png): sprites/logo.png is "
                    "damaged: "));
    ASSERT_TRUE(StartLevel()) << "the loading panel comes, with its start button";
    const std::string button = WaitForKeyButton();
    ASSERT_FALSE(button.empty()) << "keys fall";
    ASSERT_TRUE(Press(button));
    EXPECT_EQ(App::levelMgr()->currentScore, 6);
}

INSTANTIATE_TEST_SUITE_P(Parts, RealGameArchivePartTest, ::testing::ValuesIn(kPartCases), CaseName<PartCase>);

}  // namespace
}  // namespace quorin
