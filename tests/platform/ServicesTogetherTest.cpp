// The engine services used together the way the game boots and plays: the UI archive read from
// the data folder and decrypted with the key setting, its panel shown under the canvas, its
// sounds played from a button press, the ad class answering from its own thread, and progress
// saved beside the preferences.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "persistence/PlayerProgress.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/SoundClip.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/crypto/CipherStream.h"
#include "platform/net/HttpRequest.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/AtomicWriteFault.h"
#include "platform/storage/BinaryRecord.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/storage/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIDrawList.h"
#include "platform/ui/UIEventSystem.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;
using testing::TemporaryFolder;
using testing::WorldTest;

constexpr const char* kAdClass = "com.quorin.dance.TogetherAds";
// 16 UTF-8 bytes: an AES-128 key, as the settings file gives it.
constexpr const char* kArchiveKey = "Quorin-tøgether";
constexpr int kMixFramesPerGameFrame = 48000 / 60;
// Neither clip is a whole number of game frames long, so an end one frame early or late shows.
constexpr int kClickFrames = 4100;
constexpr int kMusicFrames = 2500;

// The sound manager in small: a looping music channel and three effect channels for one-shots,
// each on its own node, playing sounds by name from the archive it was given.
class TogetherSounds : public NodeBehaviour {
public:
    static constexpr float kMusicVolume = 0.3f;

    Handle<AssetArchive> archive;
    AudioChannel* music = nullptr;
    std::array<AudioChannel*, 3> effects{};

    void CreateChannels() {
        music = SceneNode::Create("Music", Node())->AddComponent<AudioChannel>();
        music->SetLoop(true);
        music->SetVolume(kMusicVolume);
        for (size_t i = 0; i < effects.size(); ++i) {
            effects[i] = SceneNode::Create("Effect" + std::to_string(i), Node())->AddComponent<AudioChannel>();
        }
    }
    void PlayMusic(std::string_view name) {
        if (!archive) return;
        music->SetClip(archive->Load<SoundClip>(name));
        music->Play();
    }
    // A one-shot on the first effect channel that is quiet, else on the first.
    AudioChannel* PlayEffect(std::string_view name) {
        if (!archive) return nullptr;
        Handle<SoundClip> clip = archive->Load<SoundClip>(name);
        if (!clip) return nullptr;
        AudioChannel* channel = effects[0];
        for (AudioChannel* effect : effects) {
            if (!effect->IsPlaying()) {
                channel = effect;
                break;
            }
        }
        channel->PlayOneShot(clip);
        return channel;
    }
};
QUORIN_REGISTER_BEHAVIOUR(TogetherSounds);

// The loading panel's behaviour: its start button is bound to OnStartPressed in the template.
class TogetherLoadingPanel : public NodeBehaviour {
public:
    int presses = 0;
    AudioChannel* lastChannel = nullptr;
    void OnStartPressed() {
        ++presses;
        TogetherSounds* sounds = SceneManager::FindFirstBehaviour<TogetherSounds>();
        lastChannel = sounds ? sounds->PlayEffect("click") : nullptr;
    }
};
QUORIN_REGISTER_BEHAVIOUR(TogetherLoadingPanel, .Method("OnStartPressed", &TogetherLoadingPanel::OnStartPressed));

// Boots as the main scene does: requests the UI archive at its place in the read-only folder
// inside a frame task, decrypts it with the key setting when it ships encrypted, then starts
// the music and loads the loading panel out of it asynchronously and shows it on the canvas.
class TogetherArchiveBoot : public NodeBehaviour {
public:
    bool finished = false;
    std::string error;
    Handle<AssetArchive> archive;
    Handle<SceneNode> panel;

    void Begin(std::string location, bool encrypted, SceneNode* canvas, TogetherSounds* sounds) {
        StartTask(Fetch(std::move(location), encrypted, canvas, sounds));
    }

private:
    FrameTask Fetch(std::string location, bool encrypted, Handle<SceneNode> canvas, Handle<TogetherSounds> sounds) {
        std::unique_ptr<HttpRequest> request = HttpRequest::Get(location);
        request->Send();
        co_await WaitUntil{[&] { return request->IsDone(); }};
        Bytes bytes = request->TakeBody();
        if (!request->Succeeded()) {
            error = request->Error();
        } else if (!encrypted || Decrypt(bytes)) {
            archive = AssetArchive::FromBytes(std::move(bytes), "ui_assets", error);
        }
        request.reset();
        if (archive && sounds) {
            sounds->archive = archive;
            sounds->PlayMusic("music");
            std::shared_ptr<AssetLoadRequest> load = archive->LoadAsync("PanelLoad", AssetKind::NodeTemplate);
            co_await WaitUntil{[&] { return load->IsDone(); }};
            NodeTemplate* panelTemplate = load->ResultAs<NodeTemplate>();
            if (panelTemplate && canvas) panel = panelTemplate->Instantiate(canvas.get());
        }
        finished = true;
    }

    bool Decrypt(Bytes& bytes) {
        const std::string key = Settings::ArchiveKey();
        const std::array<uint8_t, 16> zeroIv{};
        Bytes plain;
        CipherStream stream = CipherStream::AesCbcDecrypt(
            ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), zeroIv, plain);
        if (!stream.Write(bytes) || !stream.Finish()) {
            error = stream.Error();
            return false;
        }
        bytes = std::move(plain);
        return true;
    }
};
QUORIN_REGISTER_BEHAVIOUR(TogetherArchiveBoot);

// The ad manager's node: the host's reward callback arrives here.
class TogetherAdListener : public NodeBehaviour {
public:
    std::vector<uint64_t> rewardFrames;
    std::vector<std::thread::id> rewardThreads;
    void OnRewardAdsCompleted() {
        rewardFrames.push_back(FrameClock::FrameCount());
        rewardThreads.push_back(std::this_thread::get_id());
    }
};
QUORIN_REGISTER_BEHAVIOUR(TogetherAdListener,
                          .Method("OnRewardAdsCompleted", &TogetherAdListener::OnRewardAdsCompleted));

// Stands in for the Android ad class: it shows the reward video on a thread of its own, as the
// host does, and answers from there when the video has been watched.
class ThreadedAdClass : public JavaClassProvider {
public:
    ~ThreadedAdClass() override { Join(); }
    bool CallStatic(std::string_view method, std::span<const std::string>) override {
        if (method != "ShowRewardVideoAds") return false;
        host_ = std::thread([this] {
            hostThread = std::this_thread::get_id();
            JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
            answered = true;
        });
        return true;
    }
    void Join() {
        if (host_.joinable()) host_.join();
    }
    std::atomic<bool> answered = false;
    std::thread::id hostThread;

private:
    std::thread host_;
};

// A row of the level table the archive carries.
struct LevelRow {
    int targetScore = 0;
    float speed = 0;
    std::string music;
    template <class Fields>
    void DescribeFields(Fields& f) {
        f("targetScore", targetScore);
        f("speed", speed);
        f("music", music);
    }
};
struct LevelTable {
    std::vector<LevelRow> levels;
    template <class Fields>
    void DescribeFields(Fields& f) {
        f("levels", levels);
    }
};

const char* const kPanelTemplate = R"({"nodes": [{
    "name": "PanelLoad", "layout": {"anchorMin": [0, 0], "anchorMax": [1, 1]},
    "image": {"sprite": "panel_bg", "blocksPointer": true},
    "behaviours": [{"type": "TogetherLoadingPanel"}],
    "children": [
      {"name": "btn_start", "layout": {"sizeDelta": [300, 120]}, "image": {"sprite": "btn_start"},
       "button": {"onClick": [{"node": "..", "type": "TogetherLoadingPanel", "method": "OnStartPressed"}]}},
      {"name": "text_tip", "text": {"text": "Tap to start", "fontSize": 48}}]}]})";

const char* const kLevelConfig = R"({"levels": [
    {"targetScore": 120, "speed": 1.5, "music": "music"},
    {"targetScore": 300, "speed": 2.25, "music": "music"}]})";

Bytes UiArchiveBytes() {
    return ArchiveBuilder()
        .Template("PanelLoad", kPanelTemplate)
        .Sprite("panel_bg", 16, 16)
        .Sprite("btn_start", 8, 4)
        .Sound("click", ArchiveBuilder::Wav(kClickFrames))
        .Sound("music", ArchiveBuilder::Wav(kMusicFrames))
        .Text("LevelConfig", kLevelConfig)
        .Build();
}

Bytes Encrypt(const Bytes& plain, std::string_view key) {
    const std::array<uint8_t, 16> zeroIv{};
    Bytes sealed;
    CipherStream stream =
        CipherStream::AesCbcEncrypt(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), zeroIv, sealed);
    EXPECT_TRUE(stream.Write(plain) && stream.Finish()) << stream.Error();
    return sealed;
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ServicesTogetherTest : public WorldTest {
protected:
    TemporaryFolder installed;  // the read-only data folder
    TemporaryFolder player;     // the writable one

    void Boot() override {
        DataFolders::SetReadOnly(installed.Path());
        DataFolders::SetWritable(player.Path() / "save");
    }
    void SetUp() override {
        WorldTest::SetUp();
        installed.Write("settings.json",
                        std::string(R"({"adClassName": ")") + kAdClass + R"(", "archiveKey": ")" + kArchiveKey + "\"}");
    }
    void TearDown() override {
        WorldTest::TearDown();
        // Writable again, so the temporary folder can be removed.
        for (const auto& folder : {installed.Path(), installed.Path() / "AssetBundles"}) {
            std::error_code ignored;
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                         ignored);
        }
    }

    // Places the archive where the game ships it and makes the install read-only.
    std::filesystem::path InstallArchive(const Bytes& bytes) {
        std::filesystem::create_directories(installed.Path() / "AssetBundles");
        const std::filesystem::path path = installed.Path() / "AssetBundles" / "ui_assets";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        for (const auto& folder : {installed.Path() / "AssetBundles", installed.Path()}) {
            std::filesystem::permissions(folder,
                                         std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
        }
        return path;
    }

    // The boot of the main scene: the UI event system, the canvas, the sound channels, and the
    // request for the archive; then frames until the boot has finished.
    TogetherArchiveBoot& Boot(const std::filesystem::path& location, bool encrypted) {
        SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        canvas = SceneNode::Create("Canvas");
        canvas->AddComponent<Canvas>();
        sounds = SceneNode::Create("SoundManager")->AddComponent<TogetherSounds>();
        sounds->CreateChannels();
        TogetherArchiveBoot* boot = SceneNode::Create("FirstScene")->AddComponent<TogetherArchiveBoot>();
        boot->Begin(location.string(), encrypted, canvas, sounds);
        // The file is read on the transfer thread, and a headless run waits for it before each
        // frame: the boot takes the same frames on any machine.
        for (int frame = 0; frame < 10 && !boot->finished; ++frame) RunFrames(1);
        EXPECT_TRUE(boot->finished) << "the archive request never completed";
        return *boot;
    }

    // Boots with the archive, sealed with the key setting or plain, and shows the loading panel
    // from it, music playing.
    AssetArchive& BootAndShowPanel(bool encrypted = true) {
        const Bytes plain = UiArchiveBytes();
        TogetherArchiveBoot& boot = Boot(InstallArchive(encrypted ? Encrypt(plain, kArchiveKey) : plain), encrypted);
        if (!boot.archive) throw std::runtime_error("no archive: " + boot.error);
        panel = boot.panel.get();
        if (!panel) throw std::runtime_error("the loading panel is not shown");
        return *boot.archive;
    }

    SceneNode* canvas = nullptr;
    TogetherSounds* sounds = nullptr;
    SceneNode* panel = nullptr;
};

TEST_F(ServicesTogetherTest, TheEncryptedUiArchiveBootsAndItsStartButtonPlaysTheClick) {
    AssetArchive& archive = BootAndShowPanel();
    EXPECT_EQ(archive.Name(), "ui_assets");
    EXPECT_TRUE(sounds->music->IsPlaying());
    EXPECT_FLOAT_EQ(sounds->music->Volume(), TogetherSounds::kMusicVolume);

    // The panel came from the archive whole: its sprites are the archive's, its text and its
    // behaviour are there, and it sits under the canvas.
    ASSERT_EQ(panel->Name(), "PanelLoad(Clone)");
    EXPECT_EQ(panel->Parent(), canvas);
    EXPECT_EQ(panel->GetComponent<ImageView>()->sprite.get(), archive.Load<SpriteAsset>("panel_bg"));
    SceneNode* start = panel->Find("btn_start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetComponent<ImageView>()->sprite.get(), archive.Load<SpriteAsset>("btn_start"));
    ASSERT_NE(panel->Find("text_tip"), nullptr);
    EXPECT_EQ(panel->Find("text_tip")->GetComponent<TextLabel>()->text, "Tap to start");
    auto* loadingPanel = panel->GetComponent<TogetherLoadingPanel>();
    ASSERT_NE(loadingPanel, nullptr);

    // The press runs in a frame's input stage, as a device's would.
    Runtime::Post([] { UIEventSystem::Current()->ClickButton("Canvas/PanelLoad(Clone)/btn_start"); });
    RunFrames(1);
    ASSERT_EQ(loadingPanel->presses, 1);
    AudioChannel* effect = loadingPanel->lastChannel;
    ASSERT_EQ(effect, sounds->effects[0]);
    EXPECT_EQ(UIEventSystem::Current()->CurrentSelected(), start);

    // The click sounds for exactly its length, counting the frame of the press as its first.
    Handle<SoundClip> click = archive.Load<SoundClip>("click");
    ASSERT_TRUE(click);
    ASSERT_EQ(click->Pcm()->Frames(), static_cast<size_t>(kClickFrames));
    const int clickGameFrames = (kClickFrames + kMixFramesPerGameFrame - 1) / kMixFramesPerGameFrame;
    EXPECT_TRUE(effect->IsPlaying());
    RunFrames(clickGameFrames - 2);
    EXPECT_TRUE(effect->IsPlaying()) << "ended early";
    // A second press meanwhile takes the next quiet channel.
    UIEventSystem::Current()->ClickButton("Canvas/PanelLoad(Clone)/btn_start");
    EXPECT_EQ(loadingPanel->lastChannel, sounds->effects[1]);
    RunFrames(1);
    EXPECT_FALSE(effect->IsPlaying()) << "ended late";
    EXPECT_TRUE(sounds->effects[1]->IsPlaying());
    EXPECT_TRUE(sounds->music->IsPlaying()) << "the music loops under the effects";

    // The level table in the archive reads into the game's record.
    LevelTable table;
    std::string error;
    ASSERT_TRUE(JsonRecord::Read(archive.Load<TextResource>("LevelConfig")->text, table, error)) << error;
    ASSERT_EQ(table.levels.size(), 2u);
    EXPECT_EQ(table.levels[0].targetScore, 120);
    EXPECT_EQ(table.levels[1].speed, 2.25f);
    EXPECT_EQ(archive.Load<SoundClip>(table.levels[1].music), sounds->music->Clip().get());
}

TEST_F(ServicesTogetherTest, AnArchiveTheKeyDoesNotOpenIsRefusedWithoutLeakingTheKey) {
    LogCapture log;
    struct Case {
        const char* what;
        std::string settings;
        Bytes installed;
        std::string reason;
    };
    const Bytes plain = UiArchiveBytes();
    const Bytes sealed = Encrypt(plain, kArchiveKey);
    const std::string goodSettings = std::string(R"({"archiveKey": ")") + kArchiveKey + "\"}";
    const std::vector<Case> cases = {
        // Mostly bad padding; about once in 256 runs (zip times differ) the garbage ends like padding
        // and is then no zip. Either way it is refused.
        {"sealed under another key", goodSettings, Encrypt(plain, "another-16-bytes"), ""},
        {"shipped unencrypted", goodSettings, plain, "is not a whole number of 16-byte blocks"},
        {"cut short in transit", goodSettings, Bytes(sealed.begin(), sealed.end() - 5),
         "is not a whole number of 16-byte blocks"},
        {"a key setting of the wrong length", R"({"archiveKey": "short-key"})", sealed,
         "AES key must be 16, 24 or 32 bytes, not 9"},
        {"no key setting", "{}", sealed, "AES key must be 16, 24 or 32 bytes, not 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        installed.Write("settings.json", c.settings);
        TogetherArchiveBoot& boot = Boot(InstallArchive(c.installed), true);
        EXPECT_FALSE(boot.archive);
        EXPECT_FALSE(boot.error.empty());
        EXPECT_NE(boot.error.find(c.reason), std::string::npos) << boot.error;
        EXPECT_EQ(AssetArchive::OpenCount(), 0u);
        EXPECT_EQ(boot.panel, nullptr);
    }
    for (const LogCapture::Entry& entry : log.Entries()) {
        EXPECT_EQ(entry.text.find(kArchiveKey), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("short-key"), std::string::npos) << entry.text;
    }
}

TEST_F(ServicesTogetherTest, UnloadingTheArchiveUnderAShownPanelLeavesNothingDangling) {
    AssetArchive& archive = BootAndShowPanel(/*encrypted=*/false);
    TogetherLoadingPanel* loadingPanel = panel->GetComponent<TogetherLoadingPanel>();
    ASSERT_TRUE(UIEventSystem::Current()->ClickButton("Canvas/PanelLoad(Clone)/btn_start"));
    RunFrames(1);
    ASSERT_TRUE(loadingPanel->lastChannel && loadingPanel->lastChannel->IsPlaying());
    ASSERT_TRUE(sounds->music->IsPlaying());

    // A load of the template still pending when the archive goes hears back with nothing.
    bool heardBack = false;
    Asset* pendingResult = nullptr;
    archive.LoadAsync("PanelLoad", AssetKind::NodeTemplate, [&](Asset* asset) {
        heardBack = true;
        pendingResult = asset;
    });

    Handle<NodeTemplate> panelTemplate = archive.Load<NodeTemplate>("PanelLoad");
    Handle<SoundClip> click = archive.Load<SoundClip>("click");
    ImageView* background = panel->GetComponent<ImageView>();
    ImageView* startImage = panel->Find("btn_start")->GetComponent<ImageView>();
    ASSERT_TRUE(background->sprite && startImage->sprite);
    UIDrawList drawList;
    drawList.Build();
    std::vector<const SpriteAsset*> drawnSprites;
    for (const UIDrawList::Item& item : drawList.Items()) {
        if (item.kind == UIDrawList::Item::Kind::Image) drawnSprites.push_back(item.sprite);
    }
    ASSERT_EQ(drawnSprites, (std::vector<const SpriteAsset*>{background->sprite.get(), startImage->sprite.get()}));

    archive.Unload(true);
    EXPECT_FALSE(sounds->archive);
    EXPECT_FALSE(panelTemplate);
    EXPECT_FALSE(click);
    EXPECT_FALSE(background->sprite);
    EXPECT_FALSE(startImage->sprite);
    EXPECT_FALSE(sounds->music->IsPlaying());
    EXPECT_FALSE(sounds->music->Clip());
    EXPECT_FALSE(loadingPanel->lastChannel->IsPlaying());

    // The panel stays up without its pictures: it draws colours alone and its text, its button
    // still answers (playing nothing now), and the frames mix silence.
    RunFrames(2);
    EXPECT_TRUE(heardBack);
    EXPECT_EQ(pendingResult, nullptr);
    drawList.Build();
    drawnSprites.clear();
    for (const UIDrawList::Item& item : drawList.Items()) {
        if (item.kind == UIDrawList::Item::Kind::Image) drawnSprites.push_back(item.sprite);
    }
    EXPECT_EQ(drawnSprites, (std::vector<const SpriteAsset*>{nullptr, nullptr}));
    EXPECT_TRUE(UIEventSystem::Current()->ClickButton("Canvas/PanelLoad(Clone)/btn_start"));
    EXPECT_EQ(loadingPanel->presses, 2);
    EXPECT_EQ(loadingPanel->lastChannel, nullptr);
    RunFrames(1);
    for (AudioChannel* effect : sounds->effects) EXPECT_FALSE(effect->IsPlaying());
    EXPECT_EQ(AssetArchive::OpenCount(), 0u);
}

TEST_F(ServicesTogetherTest, TheKeptSoundManagerPlaysOnThroughASceneLoadThatTakesTheOldPanel) {
    AssetArchive& archive = BootAndShowPanel();
    sounds->Node()->KeepAcrossSceneLoads();
    Handle<SceneNode> oldPanel = panel;
    ASSERT_TRUE(UIEventSystem::Current()->ClickButton("Canvas/PanelLoad(Clone)/btn_start"));
    RunFrames(1);
    AudioChannel* effect = sounds->effects[0];
    ASSERT_TRUE(effect->IsPlaying());

    // The game scene brings its own event system and canvas, and shows the panel again from
    // the archive, which outlives scenes.
    Handle<NodeTemplate> panelTemplate = archive.Load<NodeTemplate>("PanelLoad");
    SceneManager::RegisterBuilder("Game", [&](Scene&) {
        SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        SceneNode* gameCanvas = SceneNode::Create("Canvas");
        gameCanvas->AddComponent<Canvas>();
        panel = panelTemplate->Instantiate(gameCanvas);
    });
    SceneManager::LoadScene("Game");
    RunFrames(1);
    EXPECT_FALSE(oldPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetComponent<ImageView>()->sprite.get(), archive.Load<SpriteAsset>("panel_bg"));
    EXPECT_TRUE(sounds->music->IsPlaying());

    // The click pressed in the old scene still ends after its own length: two frames have
    // passed since the press.
    const int clickGameFrames = (kClickFrames + kMixFramesPerGameFrame - 1) / kMixFramesPerGameFrame;
    RunFrames(clickGameFrames - 3);
    EXPECT_TRUE(effect->IsPlaying());
    RunFrames(1);
    EXPECT_FALSE(effect->IsPlaying());

    // The new panel's button reaches the kept sound manager.
    ASSERT_TRUE(UIEventSystem::Current()->ClickButton("Canvas/PanelLoad(Clone)/btn_start"));
    EXPECT_EQ(panel->GetComponent<TogetherLoadingPanel>()->lastChannel, effect);
    EXPECT_TRUE(effect->IsPlaying());
}

TEST_F(ServicesTogetherTest, ASceneLoadedAfterItsArchiveWentFindsNoSpritesRatherThanTheFreedArchive) {
    AssetArchive& archive = BootAndShowPanel();
    // The result screen is a scene file whose sprites come from the UI archive.
    player.Write("scenes/Result.json", R"({"nodes": [{"name": "PanelResult", "image": {"sprite": "panel_bg"}}]})");
    SceneManager::AddSceneFolder(player.Path() / "scenes");
    AssetSource::UseForScenes(&archive);
    SceneManager::LoadScene("Result");
    RunFrames(1);
    SceneNode* result = SceneManager::ActiveScene().FindRoot("PanelResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetComponent<ImageView>()->sprite.get(), archive.Load<SpriteAsset>("panel_bg"));

    archive.Unload(true);
    EXPECT_FALSE(result->GetComponent<ImageView>()->sprite);
    LogCapture log;
    SceneManager::LoadScene("Result");
    RunFrames(1);
    EXPECT_TRUE(log.Contains(
        LogLevel::Error, "Scene Result could not be loaded: " + (player.Path() / "scenes" / "Result.json").string() +
                             ": node PanelResult: field \"image.sprite\": no asset source to "
                             "find the sprite panel_bg in"));
    EXPECT_EQ(SceneManager::ActiveScene().FindRoot("PanelResult"), result) << "the shown scene stays";
}

TEST_F(ServicesTogetherTest, TheRewardCallbackFromTheHostThreadReachesTheAdManagerOnTheFrameThread) {
    // A tester's own settings name another ad class; the archive key still comes from the install.
    player.Write("save/settings.json", R"({"adClassName": "com.quorin.dance.TesterAds"})");
    auto adClass = std::make_shared<ThreadedAdClass>();
    JavaClassBridge::RegisterClass("com.quorin.dance.TesterAds", adClass);
    auto* listener = SceneNode::Create("QuorinAdManager")->AddComponent<TogetherAdListener>();
    EXPECT_EQ(Settings::ArchiveKey(), kArchiveKey);

    uint64_t callFrame = 0;
    bool called = false;
    Runtime::Post([&] {
        callFrame = FrameClock::FrameCount();
        called = JavaClassBridge::CallStatic(Settings::AdClassName(), "ShowRewardVideoAds");
    });
    RunFrames(1);
    ASSERT_TRUE(called);
    adClass->Join();
    ASSERT_TRUE(adClass->answered);
    EXPECT_NE(adClass->hostThread, std::this_thread::get_id());
    EXPECT_TRUE(listener->rewardFrames.empty()) << "delivered inside the host's call";

    RunFrames(1);
    ASSERT_EQ(listener->rewardFrames.size(), 1u);
    EXPECT_GT(listener->rewardFrames[0], callFrame);
    EXPECT_EQ(listener->rewardThreads[0], std::this_thread::get_id());
    RunFrames(3);
    EXPECT_EQ(listener->rewardFrames.size(), 1u) << "delivered once";
}

TEST_F(ServicesTogetherTest, AFailedSaveLeavesTheLastSavedProgressWholeAndReadable) {
    std::filesystem::path jsonPath, binaryPath;
    std::string error;
    ASSERT_TRUE(DataFolders::WritableFile("playerProgress.json", jsonPath, error)) << error;
    ASSERT_TRUE(DataFolders::WritableFile("playerProgress.dat", binaryPath, error)) << error;

    // Progress in both files, and the player's score and name in the preferences.
    auto saveAll = [&](const PlayerProgress& progress, const std::string& playerName) {
        PreferenceStore::SetInt(playerName + "_Score", static_cast<int>(progress.currentScore));
        PreferenceStore::SetString(playerName + "_Name", playerName);
        std::string reason;
        const bool json = WriteFileAtomically(jsonPath, JsonRecord::Write(progress), reason);
        const bool binary = BinaryRecord::WriteFile(binaryPath, progress, reason);
        const bool preferences = PreferenceStore::Save();
        return std::array<bool, 3>{json, binary, preferences};
    };

    PlayerProgress saved;
    saved.highestLevel = saved.currentLevel = 3;
    saved.highestScore = saved.currentScore = 412.5f;
    saved.levelScores = {{1, 120}, {2, 300.25f}, {3, 412.5f}};
    saved.availableItems["DamageItem"] = 2;
    ASSERT_EQ(saveAll(saved, "Mia"), (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(jsonPath.string(), DataFolders::Writable().string() + "/playerProgress.json");
    const Bytes savedFiles[] = {ReadBytes(jsonPath), ReadBytes(binaryPath),
                                ReadBytes(player.Path() / "save" / PreferenceStore::kFileName)};
    EXPECT_EQ(std::string(savedFiles[0].begin(), savedFiles[0].end()),
              R"({"highestLevel":3,"highestScore":412.5,"currentLevel":3,"currentScore":412.5,"dataVersion":1})");

    PlayerProgress next = saved;
    next.currentLevel = 4;
    next.currentScore = 80;
    next.levelScores[4] = 80;
    for (AtomicWriteStep step : {AtomicWriteStep::CreateTemporary, AtomicWriteStep::Write, AtomicWriteStep::Sync,
                                 AtomicWriteStep::Close, AtomicWriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        LogCapture log;
        {
            AtomicWriteFault fault(step);
            EXPECT_EQ(saveAll(next, "Mia"), (std::array<bool, 3>{false, false, false}));
        }
        EXPECT_EQ(ReadBytes(jsonPath), savedFiles[0]);
        EXPECT_EQ(ReadBytes(binaryPath), savedFiles[1]);
        EXPECT_EQ(ReadBytes(player.Path() / "save" / PreferenceStore::kFileName), savedFiles[2]);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(player.Path() / "save")) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"playerProgress.dat", "playerProgress.json", "preferences.json"}))
            << "no temporary file stays behind";
    }

    // What the game reads at its next start is the last good save.
    Restart();
    PlayerProgress fromJson, fromBinary;
    const Bytes jsonOnDisk = ReadBytes(jsonPath);
    ASSERT_TRUE(JsonRecord::Read(std::string(jsonOnDisk.begin(), jsonOnDisk.end()), fromJson, error)) << error;
    EXPECT_EQ(fromJson.currentLevel, 3);
    EXPECT_EQ(fromJson.currentScore, 412.5f);
    EXPECT_TRUE(fromJson.levelScores.empty()) << "maps live in the binary file only";
    EXPECT_EQ(fromJson.availableItems.at("DamageItem"), 0);
    ASSERT_TRUE(BinaryRecord::ReadFile(binaryPath, fromBinary, error)) << error;
    EXPECT_EQ(fromBinary.currentLevel, 3);
    EXPECT_EQ(fromBinary.levelScores, saved.levelScores);
    EXPECT_EQ(fromBinary.availableItems, saved.availableItems);
    EXPECT_EQ(PreferenceStore::GetInt("Mia_Score"), 412);
    EXPECT_EQ(PreferenceStore::GetString("Mia_Name"), "Mia");

    // A fault at the very last step still leaves the new files complete.
    {
        LogCapture log;
        AtomicWriteFault fault(AtomicWriteStep::SyncFolder);
        EXPECT_EQ(saveAll(next, "Mia"), (std::array<bool, 3>{true, true, true}));
    }
    ASSERT_TRUE(BinaryRecord::ReadFile(binaryPath, fromBinary, error)) << error;
    EXPECT_EQ(fromBinary.levelScores, next.levelScores);
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("Mia_Score"), 80);
}

}  // namespace
}  // namespace quorin
