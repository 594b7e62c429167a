/*
 * Exercises a loader that gathers the sprites of asset archives into one map by name, for lookup
 * through GetSprite. A load takes a path, gets the archive through the asset bundle manager and
 * calls back when done; a new archive may take some frames, a cached one is finished before the
 * call returns. The tests check the map, the number of callbacks and the log, using two archives
 * that share a sprite name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/SpriteLoader.h"
#include "core/App.h"
#include "platform/assets/AssetArchive.h"
#include "platform/runtime/Log.h"
#include "platform/storage/DataFolders.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;
using testing::TemporaryFolder;

using testing::Warning;

class SpriteLoaderTest : public testing::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        loader = SpriteLoader::Instance().get();
        // Both archives have an "a"; the sheet's sprites are not sprite entries.
        WriteArchive("AssetBundles/first", ArchiveBuilder()
                                               .Sprite("a", 4, 4)
                                               .Sprite("b", 5, 5)
                                               .Text("LevelConfig", "{}")
                                               .Sheet("keys", 16, 8, R"([{"name": "key_up", "rect": [0, 0, 8, 8]}])"));
        WriteArchive("AssetBundles/second", ArchiveBuilder().Sprite("c", 6, 6).Sprite("a", 8, 8));
    }

    // Loads and waits for the completion; how often it came.
    int LoadAndWait(const std::string& path) {
        int completions = 0;
        loader->LoadSpritesFromBundle(path, [&] { ++completions; });
        EXPECT_TRUE(RunFramesUntil([&] { return completions > 0; })) << path;
        // Two more frames give a repeated completion the chance to show, so a result of 1 means
        // exactly one call and not merely at least one.
        RunFrames(2);
        return completions;
    }

    // Archives are cached under the last piece of their path: AssetBundles/first is found as
    // first. A key that is not there makes at() throw, which fails the test.
    AssetArchive* Cached(const std::string& key) { return App::ABMgr()->loadedAssetBundles.at(key).get(); }

    SpriteLoader* loader = nullptr;
};

TEST_F(SpriteLoaderTest, GetSpriteBeforeAnyLoadWarnsWithTheName) {
    EXPECT_THAT(loader->loadedSprites, IsEmpty());
    LogCapture log;
    EXPECT_EQ(loader->GetSprite("game0"), nullptr);
    EXPECT_THAT(log.Entries(), ElementsAre(Warning("找不到Sprite: game0")));
}

TEST_F(SpriteLoaderTest, SpritesOfEachArchiveJoinTheMapAndTheLastOfANameWins) {
    ASSERT_EQ(LoadAndWait("AssetBundles/first"), 1);
    // The text LevelConfig and the sheet's key_up are absent, as only sprite entries are taken
    // over.
    EXPECT_THAT(loader->loadedSprites, ElementsAre(Key("a"), Key("b")));
    EXPECT_EQ(loader->GetSprite("a"), Cached("first")->Load<SpriteAsset>("a"));

    ASSERT_EQ(LoadAndWait("AssetBundles/second"), 1);
    EXPECT_THAT(loader->loadedSprites, ElementsAre(Key("a"), Key("b"), Key("c")));
    LogCapture log;
    EXPECT_EQ(loader->GetSprite("a"), Cached("second")->Load<SpriteAsset>("a")) << "replaced by the later archive";
    EXPECT_EQ(loader->GetSprite("b"), Cached("first")->Load<SpriteAsset>("b")) << "earlier sprites stay";
    EXPECT_EQ(loader->GetSprite("c")->rect.width, 6);
    EXPECT_THAT(log.Entries(), IsEmpty());

    // A cached archive arrives at once: the map is filled again before the call returns.
    loader->loadedSprites.clear();
    int completions = 0;
    loader->LoadSpritesFromBundle("AssetBundles/first", [&] { ++completions; });
    // Checked without running a frame, which works only because the archive is already cached.
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(loader->loadedSprites, ElementsAre(Key("a"), Key("b")));
    loader->LoadSpritesFromBundle("AssetBundles/second");  // no callback
    EXPECT_THAT(loader->loadedSprites, ElementsAre(Key("a"), Key("b"), Key("c")));
}

TEST_F(SpriteLoaderTest, AnArchiveThatFailsIsLoggedAndStillCompletes) {
    ASSERT_EQ(LoadAndWait("AssetBundles/first"), 1);
    LogCapture log;
    // No archive was written at this path. The completion still comes once, so it tells a caller
    // that the load has ended, not that it succeeded.
    EXPECT_EQ(LoadAndWait("AssetBundles/none"), 1);
    std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("Failed to load AssetBundle from URL: "))
        << "the manager's own line first";
    EXPECT_EQ(errors[1], "Failed to load AssetBundle.");
    EXPECT_THAT(loader->loadedSprites, ElementsAre(Key("a"), Key("b"))) << "the map stays as it was";
}

TEST_F(SpriteLoaderTest, ASpriteWhoseArchiveWentWithItsAssetsCountsAsMissing) {
    ASSERT_EQ(LoadAndWait("AssetBundles/first"), 1);
    // The archive is named by its cache key here, not by its path. Passing true takes its loaded
    // assets along, so the name a no longer yields a sprite although the loader itself was not
    // told.
    App::ABMgr()->UnloadAssetBundle("first", true);
    LogCapture log;
    EXPECT_EQ(loader->GetSprite("a"), nullptr);
    EXPECT_THAT(log.Entries(), ElementsAre(Warning("找不到Sprite: a")));
}

}  // namespace
}  // namespace quorin
