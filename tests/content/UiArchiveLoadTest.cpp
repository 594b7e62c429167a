// The UI archive that the build makes, loaded as the game loads it: through the archive
// manager's cache, then by name through the UI asset loader and the sprite loader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/AssetBundleManager.h"
#include "assets/ResManager.h"
#include "assets/SpriteLoader.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "platform/storage/DataFolders.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

// Runs the archive manager against the build's data folder without booting the main scene, so each
// test does by hand the steps it needs. Both tests first get the archive through LoadUiArchive,
// and the later loads rely on it having arrived.
class UiArchiveLoadTest : public testing::WorldTest {
protected:
    void Boot() override { DataFolders::SetReadOnly(QUORIN_DATA_DIR); }

    // Runs frames until the callback has come and expects exactly one call by then. These checks
    // don't stop the test, and the result is null when no archive came, so callers assert on it
    // before going on.
    AssetArchive* LoadUiArchive() {
        int calls = 0;
        Handle<AssetArchive> archive;
        App::ABMgr()->LoadAssetBundle(ResPath::BundleURL, [&](AssetArchive* got) {
            ++calls;
            archive = got;
        });
        EXPECT_TRUE(RunFramesUntil([&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        return archive.get();
    }
};

TEST_F(UiArchiveLoadTest, EverythingTheGameLoadsByNameIsThere) {
    // Stands before the first load, so the checks at the end cover the archive's arrival as well
    // as the lookups by name.
    LogCapture log;
    AssetArchive* archive = LoadUiArchive();
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(App::ABMgr()->loadedAssetBundles.contains("ui_assets"));

    Handle<ResManager> res = ResManager::Instance();
    res->uiAssetsBundle = archive;
    res->numberSprites.emplace();
    res->LoadNumberSprites();
    // Stops the test on a wrong count, because the loop below indexes all ten places.
    ASSERT_EQ(res->numberSprites->size(), 10u);
    for (size_t digit = 0; digit < 10; ++digit)
        EXPECT_EQ((*res->numberSprites)[digit]->Name(), "game" + std::to_string(digit));

    for (std::string sound : {"dranceBgm", "pickup", "wink", "click", "eff2"}) {
        Handle<SoundClip> clip;
        // No frames run between this call and the check, so the clip has to be delivered before
        // the call returns.
        res->LoadResFromAssetsBundle<SoundClip>(sound, [&](SoundClip* got) { clip = got; });
        ASSERT_TRUE(clip) << sound;
        EXPECT_GT(clip->LengthSeconds(), 0) << sound;
    }
    // Stays empty if the callback never runs, and the search below then fails.
    std::string levels;
    res->LoadResFromAssetsBundle<TextResource>("LevelConfig", [&](TextResource* text) { levels = text->text; });
    EXPECT_NE(levels.find("\"levels\""), std::string::npos);

    // The sprite loader finds the cached archive at once.
    bool loaded = false;
    SpriteLoader::Instance()->LoadSpritesFromBundle(ResPath::BundleURL, [&] { loaded = true; });
    EXPECT_TRUE(loaded);
    for (std::string sprite : {"key_up", "key_down", "key_left", "key_right", "game0", "btn_close"})
        EXPECT_NE(SpriteLoader::Instance()->GetSprite(sprite), nullptr) << sprite;

    EXPECT_TRUE(log.Lines(LogLevel::Error).empty());
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
}

TEST_F(UiArchiveLoadTest, BulkLoadOfTheSoundsCallsBackOnceWithEveryOne) {
    ASSERT_NE(LoadUiArchive(), nullptr);
    int calls = 0;
    std::shared_ptr<ResManager::ResDictionary<SoundClip>> sounds;
    ResManager::Instance()->LoadResFromAssetBundleToDic<SoundClip>(
        ResPath::BundleURL, nullptr, [&](std::shared_ptr<ResManager::ResDictionary<SoundClip>> got) {
            ++calls;
            sounds = std::move(got);
        });
    ASSERT_TRUE(RunFramesUntil([&] { return calls > 0; }));
    // Three further frames give a repeated callback the chance to show up in the count.
    RunFrames(3);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(sounds, nullptr);
    // Five entries, together with the five names found below, mean the dictionary holds these
    // sounds and nothing else.
    EXPECT_EQ(sounds->size(), 5u) << "the sprites and the level table are of other kinds";
    for (std::string sound : {"dranceBgm", "pickup", "wink", "click", "eff2"}) EXPECT_TRUE(sounds->contains(sound));
}

}  // namespace
}  // namespace quorin
