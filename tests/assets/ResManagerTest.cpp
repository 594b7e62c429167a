/*
 * Exercises the resource manager: single loads from the UI archive, prefab slots with their object
 * pools, digit and item sprites, and bulk loads into a map. Single loads read the archive held in
 * uiAssetsBundle and answer before they return, so most tests open a small UI archive first and
 * check straight after the call. Bulk loads go through the archive manager by path and complete on
 * later frames, so those tests run frames until the callback has come. Results are compared with
 * what the archive itself hands out, which shows that assets are shared and not copied. Log
 * captures pin the exact lines, including the cases that must stay silent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "pools/ObjectPool.h"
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
using ::testing::UnorderedElementsAre;

using SoundMap = ResManager::ResDictionary<SoundClip>;

using testing::Error;
using testing::Warning;

// The digit template shows "game7" and sits off its parent's origin, so a clone that kept a
// world placement, or lost its sprite, shows it.
constexpr char kNumbersTemplate[] =
    R"({"nodes": [{"name": "Numbers", "position": [3, 4, 0], "image": {"sprite": "game7"}}]})";
// The root has a child but no image, so it serves both as an ordinary prefab and as the template
// that can't show a digit.
constexpr char kKeyTemplate[] = R"({"nodes": [{"name": "KeyPrefab", "children": [{"name": "face"}]}]})";

// The UI archive in small: ten digits of widths 10 to 19 (so each is told by its size), the
// two templates, a sound, the level table and a sheet of item sprites.
ArchiveBuilder UiArchive(const std::string& skippedDigit = "") {
    ArchiveBuilder builder;
    for (int digit = 0; digit < 10; ++digit) {
        std::string name = "game" + std::to_string(digit);
        // The size gives the digit away: game3 is 13 by 20 and game7 is 17 by 20, numbers that the
        // size checks further down rely on.
        if (name != skippedDigit) builder.Sprite(name, 10 + digit, 20);
    }
    // The two item sprites differ in height, coin 8 by 8 and gem 8 by 4, so a resize to the wrong
    // one is noticed.
    builder.Template("Numbers", kNumbersTemplate)
        .Template("KeyPrefab", kKeyTemplate)
        .Sound("click")
        .Text("LevelConfig", R"({"levels": []})")
        .Sheet("items", 16, 8, R"([{"name": "coin", "rect": [0, 0, 8, 8]}, {"name": "gem", "rect": [8, 0, 8, 4]}])");
    return builder;
}

// Every call of a callback, in order.
template <class T>
struct Calls {
    std::vector<Handle<T>> got;
    std::function<void(T*)> Callback() {
        // Null deliveries are recorded too, so a test can tell "called with nothing" from "not
        // called". The object must outlive the load, since the callback points to it.
        return [this](T* asset) { got.emplace_back(asset); };
    }
};

class ResManagerTest : public testing::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Plain pointers into the current world. A restart replaces that world, so tests that call
        // Restart fetch res again before they use it.
        res = ResManager::Instance().get();
        pool = App::objectPool().get();
    }

    AssetArchive* Open(const ArchiveBuilder& builder) {
        std::string error;
        AssetArchive* archive = builder.Open(error);
        EXPECT_NE(archive, nullptr) << error;
        // The fatal GoogleTest assertions need a function returning void, so this helper throws to
        // end the test when there is no archive to return.
        if (!archive) throw std::runtime_error(error);
        return archive;
    }
    AssetArchive* OpenUi(const std::string& skippedDigit = "") {
        AssetArchive* archive = Open(UiArchive(skippedDigit));
        // Puts the archive where the manager looks for it; an archive from Open alone is invisible
        // to single loads.
        res->uiAssetsBundle = archive;
        return archive;
    }

    size_t Queued(const std::string& key) const {
        auto found = pool->poolDictionary.find(key);
        // Gives 0 both for an unknown pool and for one that has run empty. Tests that need the
        // difference look at poolDictionary itself. Using find keeps the lookup from creating an
        // entry.
        return found == pool->poolDictionary.end() ? 0 : found->second.Count();
    }

    // One bulk load's callbacks, and how often each came.
    struct BulkArrival {
        int calls = 0;
        // A null map means the archive failed to load, and an empty map means it held nothing of
        // the type asked for.
        std::shared_ptr<SoundMap> map;
        std::function<void(std::shared_ptr<SoundMap>)> Callback() {
            return [this](std::shared_ptr<SoundMap> got) {
                ++calls;
                map = std::move(got);
            };
        }
    };

    ResManager* res = nullptr;
    ObjectPool* pool = nullptr;
};

TEST_F(ResManagerTest, StartsWithNothingSet) {
    EXPECT_FALSE(res->uiAssetsBundle);
    EXPECT_FALSE(res->numberPrefab);
    // Not yet loaded is different from loaded and empty: the list is absent here, and present but
    // empty after a load without an archive.
    EXPECT_FALSE(res->numberSprites.has_value());
    EXPECT_EQ(res->Node()->Name(), "ResManager");
}

// Runs no frames between the call and the checks, so a delivery on a later frame would fail. An
// ASSERT in here leaves only this helper, and the calling test goes on with the next type.
template <class T>
void ExpectDeliveredAtOnce(ResManager& res, AssetArchive& archive, const std::string& name) {
    Calls<T> calls;
    res.LoadResFromAssetsBundle<T>(name, calls.Callback());
    ASSERT_EQ(calls.got.size(), 1u) << name << ": called back once, before the call returned";
    EXPECT_TRUE(calls.got[0]) << name;
    // Loading the same name straight from the archive must give the very same object.
    EXPECT_EQ(calls.got[0].get(), archive.Load<T>(name)) << name;
}

TEST_F(ResManagerTest, SingleLoadsHandTheArchivesAssetToTheCallbackBeforeReturning) {
    AssetArchive* archive = OpenUi();
    LogCapture log;
    ExpectDeliveredAtOnce<SoundClip>(*res, *archive, "click");
    ExpectDeliveredAtOnce<TextResource>(*res, *archive, "LevelConfig");
    ExpectDeliveredAtOnce<NodeTemplate>(*res, *archive, "KeyPrefab");
    ExpectDeliveredAtOnce<SpriteAsset>(*res, *archive, "game5");
    res->LoadResFromAssetsBundle<SoundClip>("click", {});  // no callback: nothing to do but load
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResManagerTest, FailedSingleLoadsLogOneErrorAndNeverCallBack) {
    const std::string missingArchive = "uiAssetsBundle is null. Cannot load res.";
    // The last two cases share one message: an asset of another type is reported just like a
    // missing one. An archive that was unloaded is likewise reported like one that was never set.
    struct Case {
        std::string label;
        std::function<void(ResManager&)> arrange;
        std::string name;
        std::string error;
    } cases[] = {
        {"archive never set", [](ResManager&) {}, "click", missingArchive},
        {"archive unloaded since", [](ResManager& r) { r.uiAssetsBundle->Unload(true); }, "click", missingArchive},
        {"no asset of that name", [](ResManager&) {}, "clack", "Failed to load resource: clack from AssetBundle."},
        {"name of another kind", [](ResManager&) {}, "LevelConfig",
         "Failed to load resource: LevelConfig from AssetBundle."},
    };
    for (const Case& c : cases) {
        Restart();
        res = ResManager::Instance().get();
        // Has to come before arrange, because the second case unloads the archive that is opened
        // here.
        if (c.label != "archive never set") OpenUi();
        c.arrange(*res);
        Calls<SoundClip> calls;
        LogCapture log;
        res->LoadResFromAssetsBundle<SoundClip>(c.name, calls.Callback());
        // A failed load must stay without a callback, so two frames are given for a late one to
        // appear.
        RunFrames(2);
        EXPECT_THAT(calls.got, IsEmpty()) << c.label;
        EXPECT_THAT(log.Entries(), ElementsAre(Error(c.error))) << c.label;
    }
}

TEST_F(ResManagerTest, LoadAndCachePrefabReadsTheUiArchiveWhateverArchiveItIsGiven) {
    // Holds a template the UI archive doesn't have, so the result shows which of the two archives
    // was read.
    AssetArchive* other = Open(ArchiveBuilder().Template("Other", R"({"nodes": [{"name": "Other"}]})"));
    {
        LogCapture log;
        EXPECT_FALSE(res->LoadAndCachePrefab(other, "Numbers"));
        // The load reports the reason first and the caching step adds the prefab's name, hence two
        // lines for one failure.
        EXPECT_THAT(log.Entries(), ElementsAre(Error("uiAssetsBundle is null. Cannot load res."),
                                               Error("Failed to load prefab: Numbers")));
    }
    AssetArchive* ui = OpenUi();
    {
        LogCapture log;
        EXPECT_FALSE(res->LoadAndCachePrefab(other, "Other")) << "the given archive is not read";
        EXPECT_THAT(log.Entries(), ElementsAre(Error("Failed to load resource: Other from AssetBundle."),
                                               Error("Failed to load prefab: Other")));
    }
    LogCapture log;
    Prefab numbers = res->LoadAndCachePrefab(other, "Numbers");
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers.Template(), ui->Load<NodeTemplate>("Numbers"));
    // Despite its name the method just returns the prefab; storing it is up to the caller.
    EXPECT_FALSE(res->numberPrefab) << "nothing is kept here";
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResManagerTest, InitializePrefabFillsAnEmptySlotAndKeepsTheFirstPoolSize) {
    AssetArchive* ui = OpenUi();
    Prefab keyPrefab;
    LogCapture log;
    // The empty slot is filled from the archive first, and the pool is then made from the template
    // in it.
    res->InitializePrefab(ui, keyPrefab, "KeyPrefab", 10);
    ASSERT_TRUE(keyPrefab);
    EXPECT_EQ(keyPrefab.Template(), ui->Load<NodeTemplate>("KeyPrefab"));
    EXPECT_EQ(Queued("KeyPrefab"), 10u);

    // The request for 20 changes nothing: a pool is sized when it is first created and isn't
    // topped up to a larger number afterwards.
    res->InitializePrefab(ui, keyPrefab, "KeyPrefab", 20);
    EXPECT_EQ(Queued("KeyPrefab"), 10u) << "an existing pool stays as it was";
    EXPECT_THAT(pool->poolDictionary, ElementsAre(Key("KeyPrefab")));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResManagerTest, InitializePrefabWithATemplateInTheSlotTouchesNoArchive) {
    // No UI archive is set, so any load would log; the slot holds a live model node.
    SceneNode* model = SceneNode::Create("KeyPrefab");
    Prefab slot(model);
    AssetArchive* given = Open(UiArchive());
    LogCapture log;
    // The name "Numbers" would matter only for an empty slot. The pool is made for the model
    // already there and is keyed by the model's own name, "KeyPrefab".
    res->InitializePrefab(given, slot, "Numbers", 3);
    EXPECT_EQ(slot.Node(), model) << "the slot keeps its template";
    EXPECT_EQ(Queued("KeyPrefab"), 3u);
    // The given archive does contain "Numbers", so a pool for it would mean that the filled slot
    // had been ignored.
    EXPECT_FALSE(pool->IsInitialized(given->Load<NodeTemplate>("Numbers")));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResManagerTest, InitializePrefabWithoutTemplateOrArchiveDoesNothingAtAll) {
    Prefab slot;
    LogCapture log;
    // A missing archive is a silent return here, unlike a missing template, which is logged.
    res->InitializePrefab(nullptr, slot, "KeyPrefab", 10);
    // Unloaded archives read as absent, like ones never set.
    Handle<AssetArchive> gone = OpenUi();
    // The handle stays in the variable but now reads as null, so the next call takes the same path
    // as the one with nullptr.
    gone->Unload(true);
    res->InitializePrefab(gone, slot, "KeyPrefab", 10);
    EXPECT_FALSE(slot);
    EXPECT_THAT(pool->poolDictionary, IsEmpty());
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResManagerTest, InitializePrefabForAMissingTemplateLogsEachStep) {
    AssetArchive* ui = OpenUi();
    Prefab slot;
    LogCapture log;
    res->InitializePrefab(ui, slot, "Ghost", 10);
    EXPECT_FALSE(slot);
    EXPECT_THAT(pool->poolDictionary, IsEmpty());
    // One line from each layer in call order: the load, the caching step, and then the pool, which
    // is still asked although the slot stayed empty.
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Failed to load resource: Ghost from AssetBundle."),
                                           Error("Failed to load prefab: Ghost"),
                                           Error("Cannot initialize object pool, prefab is null.")));
}

TEST_F(ResManagerTest, InitializeObjectPoolNeedsTheRegistrysPool) {
    AssetArchive* ui = OpenUi();
    // The play area clears the registry's pool when it goes.
    App::objectPool() = {};
    LogCapture log;
    res->InitializeObjectPool(ui->Load<NodeTemplate>("KeyPrefab"), 10);
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Cannot initialize object pool, the object pool is gone: KeyPrefab")));
    EXPECT_THAT(pool->poolDictionary, IsEmpty());
}

TEST_F(ResManagerTest, InitializePrefabsKeepsEntryIForNameI) {
    AssetArchive* ui = OpenUi();
    SceneNode* model = SceneNode::Create("Model");
    // Entry 0 holds a template, entry 1 is empty, entries 2 and 3 are missing.
    std::vector<Prefab> list{Prefab(model), Prefab()};
    LogCapture log;
    // The list grows from two entries to four, one for each name. Names and entries are paired by
    // position, so "KeyPrefab" at index 0 is passed over while the same name at index 3 is loaded.
    res->InitializePrefabs(ui, {"KeyPrefab", "Numbers", "Ghost", "KeyPrefab"}, list, 2);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Node(), model) << "a present entry is kept, whatever its name";
    EXPECT_EQ(list[1].Template(), ui->Load<NodeTemplate>("Numbers"));
    // The failed entry stays as an empty place. Dropping it would move the following prefab to
    // index 2, and callers would find it under the wrong name.
    EXPECT_FALSE(list[2]);
    EXPECT_EQ(list[3].Template(), ui->Load<NodeTemplate>("KeyPrefab"));
    EXPECT_EQ(Queued("Model"), 2u);
    EXPECT_EQ(Queued("Numbers"), 2u);
    // Made by entry 3, after the failure at entry 2, so one missing template doesn't end the run.
    EXPECT_EQ(Queued("KeyPrefab"), 2u);
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Failed to load resource: Ghost from AssetBundle."),
                                           Error("Failed to load prefab: Ghost"),
                                           Error("Cannot initialize object pool, prefab is null.")));

    // No archive, or no names: nothing at all.
    log.Clear();
    std::vector<Prefab> untouched{Prefab()};
    // The list keeps its single empty entry in both calls, so it isn't resized before the inputs
    // are checked.
    res->InitializePrefabs(nullptr, {"Numbers"}, untouched, 2);
    res->InitializePrefabs(ui, {}, untouched, 2);
    ASSERT_EQ(untouched.size(), 1u);
    EXPECT_FALSE(untouched[0]);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

std::vector<std::string> NamesOf(const std::vector<Handle<SpriteAsset>>& sprites) {
    std::vector<std::string> names;
    // Writes a placeholder for an empty handle, so a gap in the list would fail as a readable
    // difference instead of a crash.
    for (const Handle<SpriteAsset>& sprite : sprites) names.push_back(sprite ? sprite->Name() : "(absent)");
    return names;
}

TEST_F(ResManagerTest, NumberSpritesComeInDigitOrderAndMissingDigitsAreSkipped) {
    struct Case {
        std::string skipped;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"game0", "game1", "game2", "game3", "game4", "game5", "game6", "game7", "game8", "game9"}},
        {"game3", {"game0", "game1", "game2", "game4", "game5", "game6", "game7", "game8", "game9"}},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, since the sprites from the case before would otherwise
        // still be set.
        Restart();
        res = ResManager::Instance().get();
        AssetArchive* ui = OpenUi(c.skipped);
        // Left over from an earlier load: replaced, not added to.
        res->numberSprites.emplace(3, Handle<SpriteAsset>(ui->Load<SpriteAsset>("game9")));
        int completions = 0;
        LogCapture log;
        res->LoadNumberSprites([&] { ++completions; });
        EXPECT_EQ(completions, 1) << c.skipped;
        ASSERT_TRUE(res->numberSprites.has_value());
        EXPECT_EQ(NamesOf(*res->numberSprites), c.names) << "skipped: " << c.skipped;
        // Position and digit part ways once a digit is missing. With game3 skipped, position 3
        // holds game4 and position 4 holds game5, which is what names[4] says. Code that indexes
        // by digit is right only for a complete set.
        EXPECT_EQ((*res->numberSprites)[4].get(), ui->Load<SpriteAsset>(c.names[4])) << "the archive's own sprites";
        EXPECT_THAT(log.Entries(), IsEmpty()) << "a missing digit is silent";
    }
}

TEST_F(ResManagerTest, NumberSpritesWithoutTheArchiveLeaveAnEmptyListAndStillCallBack) {
    int completions = 0;
    LogCapture log;
    res->LoadNumberSprites([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(res->numberSprites.has_value()) << "the list is made when still absent";
    EXPECT_THAT(*res->numberSprites, IsEmpty());
    // One error for the whole run and not one for each of the ten digits, so the archive is
    // checked before the digits are looked up.
    EXPECT_THAT(log.Entries(), ElementsAre(Error("uiAssetsBundle is null. Cannot load res.")));
    res->LoadNumberSprites();  // no callback
    EXPECT_THAT(*res->numberSprites, IsEmpty());
}

TEST_F(ResManagerTest, InstantiateNumberPreClonesADigitShowingTheChosenSprite) {
    AssetArchive* ui = OpenUi();
    res->LoadNumberSprites();
    Prefab numbers = res->LoadAndCachePrefab(ui, "Numbers");
    ASSERT_TRUE(numbers);
    // A moved and scaled container: a clone keeping a world placement would show it.
    SceneNode* container = SceneNode::Create("digits");
    container->SetLocalPosition({100, 50, 0});
    container->SetLocalScale({2, 2, 1});

    // The sprite from the list must replace the game7 that the template shows.
    SceneNode* digit = ResManager::InstantiateNumberPre(numbers, container, *res->numberSprites, 3);
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->Parent(), container);
    EXPECT_EQ(digit->Name(), "Numbers(Clone)");
    // The template's local position, unchanged. Had the clone kept its world placement under this
    // container, it would be at ((3 - 100) / 2, (4 - 50) / 2), which is (-48.5, -23).
    EXPECT_EQ(digit->LocalPosition(), Vec3(3, 4, 0));
    auto* image = digit->GetComponent<ImageView>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite.get(), ui->Load<SpriteAsset>("game3"));
    auto* layout = digit->GetComponent<RectLayout>();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->SizeDelta(), Vec2(13, 20)) << "the native size of game3 (13 x 20 pixels)";
    EXPECT_THAT(pool->poolDictionary, IsEmpty()) << "a plain clone, not the pool's";

    LogCapture log;
    // The values just outside the valid range of 0 to 9.
    for (int index : {-1, 10})
        EXPECT_EQ(ResManager::InstantiateNumberPre(numbers, container, *res->numberSprites, index), nullptr);
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Number sprite index out of range: -1"),
                                           Error("Number sprite index out of range: 10")));
    // The index has to be checked before cloning, or each refused call would leave an extra digit
    // under the container.
    EXPECT_EQ(container->ChildCount(), 1u) << "no digit for an index outside the list";

    // A template without an image is still placed, and named in the error.
    log.Clear();
    Prefab key = res->LoadAndCachePrefab(ui, "KeyPrefab");
    // The missing image is reported, but the clone is neither removed nor withheld from the
    // caller.
    SceneNode* plain = ResManager::InstantiateNumberPre(key, container, *res->numberSprites, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Parent(), container);
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Number template has no ImageView: KeyPrefab")));
}

TEST_F(ResManagerTest, InstantiateNumberPre2TakesAPooledDigitAndSizesItsOwnSprite) {
    AssetArchive* ui = OpenUi();
    Prefab numbers = res->LoadAndCachePrefab(ui, "Numbers");
    ASSERT_TRUE(numbers);
    SceneNode* container = SceneNode::Create("digits");
    container->SetLocalScale({2, 2, 1});
    {
        LogCapture log;
        // This variant does not create a pool on demand; InitializeObjectPool has to run first.
        EXPECT_EQ(ResManager::InstantiateNumberPre2(numbers, container), nullptr) << "no pool yet";
        // The expected text says that the object pool is full or that no matching prefab was
        // found. It is compared exactly, so rewording the message in the pool breaks this test.
        EXPECT_THAT(log.Entries(), ElementsAre(Warning("对象池已满或未找到对应预制体: Numbers")));
    }
    ResManager::InitializeObjectPool(numbers, 2);
    ASSERT_EQ(Queued("Numbers"), 2u);

    // The pool goes from two waiting instances to one, so the digit comes from the prepared ones
    // and not from a new clone.
    SceneNode* digit = ResManager::InstantiateNumberPre2(numbers, container);
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(Queued("Numbers"), 1u) << "taken from the pool";
    EXPECT_EQ(digit->Parent(), container);
    EXPECT_TRUE(digit->ActiveInHierarchy());
    // The container is scaled by 2 in x and y, so a move that kept the world placement would leave
    // a local scale of 0.5 there.
    EXPECT_EQ(digit->LocalScale(), Vec3(1, 1, 1)) << "moved without keeping its world placement";
    auto* image = digit->GetComponent<ImageView>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite.get(), ui->Load<SpriteAsset>("game7")) << "the sprite it showed already";
    // The native size of game7, 10 + 7 wide and 20 high. The method sizes the digit to the sprite
    // already shown and isn't told which one to use.
    EXPECT_EQ(digit->GetComponent<RectLayout>()->SizeDelta(), Vec2(17, 20));
}

TEST_F(ResManagerTest, ItemSpritesComeFromTheSheetByName) {
    AssetArchive* ui = OpenUi();
    Handle<SpriteSheet> items = ui->Load<SpriteSheet>("items");
    ASSERT_TRUE(items);
    LogCapture log;
    // Passing a sheet by handle gives the sheet's own sprite, not a copy.
    EXPECT_EQ(ResManager::GetItemSprite(items, "gem"), items->Find("gem"));
    EXPECT_THAT(log.Entries(), IsEmpty());

    // A sprite missing from a good sheet is just a warning, while a missing sheet is an error.
    // Both give nullptr.
    struct Case {
        std::string label;
        Handle<SpriteSheet> sheet;
        std::string item;
        LogCapture::Entry line;
    } cases[] = {
        {"missing sprite", items, "star", Warning("Item sprite for star not found in atlas.")},
        {"no sheet", nullptr, "gem", Error("altProAtlas is not loaded. Please load it first.")},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(ResManager::GetItemSprite(c.sheet, c.item), nullptr) << c.label;
        EXPECT_THAT(log.Entries(), ElementsAre(c.line)) << c.label;
    }
}

TEST_F(ResManagerTest, AssignItemSpriteShowsTheSpriteOrLeavesTheImageAlone) {
    AssetArchive* ui = OpenUi();
    Handle<SpriteSheet> items = ui->Load<SpriteSheet>("items");
    SceneNode* node = SceneNode::Create("item");
    auto* layout = node->AddComponent<RectLayout>();
    // A size that neither sprite has, so the tests can see whether the layout was touched.
    layout->SetSizeDelta({50, 60});
    auto* image = node->AddComponent<ImageView>();
    // Setting the sprite directly leaves the layout at 50 by 60; the resize belongs to
    // AssignItemSprite.
    image->sprite = items->Find("coin");

    LogCapture log;
    // The lookup must come before any change to the image, or a missing item would blank what was
    // shown.
    ResManager::AssignItemSprite(items, "star", image);
    EXPECT_EQ(image->sprite.get(), items->Find("coin")) << "unchanged";
    EXPECT_EQ(layout->SizeDelta(), Vec2(50, 60)) << "unchanged";
    EXPECT_THAT(log.Entries(), ElementsAre(Warning("Item sprite for star not found in atlas.")));

    log.Clear();
    ResManager::AssignItemSprite(items, "gem", image);
    EXPECT_EQ(image->sprite.get(), items->Find("gem"));
    EXPECT_EQ(layout->SizeDelta(), Vec2(8, 4)) << "the native size of gem";
    ResManager::AssignItemSprite(items, "coin", nullptr);  // no image: nothing to change
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResManagerTest, AddResToDictionaryQueuesInstancesByName) {
    ResManager::ResQueues<int> queues;
    // The name "a" comes twice with another name in between, so the second value has to join the
    // existing queue and not replace it.
    for (auto [name, value] : {std::pair{"a", 1}, {"b", 2}, {"a", 3}})
        ResManager::AddResToDictionary(queues, name, value);
    ASSERT_THAT(queues, ElementsAre(Key("a"), Key("b")));
    EXPECT_EQ(queues["a"].size(), 2u);
    EXPECT_EQ(queues["a"].front(), 1) << "oldest first";
    EXPECT_EQ(queues["a"].back(), 3);
    EXPECT_EQ(queues["b"].front(), 2);
}

TEST_F(ResManagerTest, BulkLoadCallsBackOnceWhenEveryLoadHasCompletedWithoutMistypedAssets) {
    // Four assets are listed and two are sounds. The mistyped ones complete without a sound and
    // must still be counted, or the callback would wait for them forever.
    WriteArchive("AssetBundles/sounds",
                 ArchiveBuilder().Sound("click").Text("LevelConfig", "{}").Sound("pickup").Sprite("game0"));
    BulkArrival arrival;
    LogCapture log;
    // With nullptr for the map, the load makes a map of its own and hands it over in the callback.
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/sounds", nullptr, arrival.Callback());
    EXPECT_EQ(arrival.calls, 0);
    ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));
    // Runs on for five frames, so that a callback made once per asset would show up as a higher
    // count.
    RunFrames(5);
    EXPECT_EQ(arrival.calls, 1);
    ASSERT_NE(arrival.map, nullptr);
    EXPECT_THAT(*arrival.map, UnorderedElementsAre(Key("click"), Key("pickup")));
    AssetArchive* archive = App::ABMgr()->loadedAssetBundles.at("sounds").get();
    // The archive stays cached after a bulk load, so the same sound can still be fetched from it
    // by its full name.
    EXPECT_EQ(arrival.map->at("click").get(), archive->Load<SoundClip>("click"));
    EXPECT_THAT(log.Entries(), IsEmpty()) << "mistyped assets are left out silently";
}

TEST_F(ResManagerTest, BulkLoadKeysByNameWithoutExtensionAndTheLastCompletedWins) {
    // Two names that differ only in their extension share the key "click"; the second listed
    // completes last. A map handed in keeps what it held.
    WriteArchive("AssetBundles/sounds", ArchiveBuilder()
                                            .Sound("click.wav", ArchiveBuilder::Wav(480))
                                            .Sound("click.ogg", ArchiveBuilder::Wav(960))
                                            .Sound("v1.2.pickup"));
    // Filled beforehand with one entry whose value is null, which the load must neither remove nor
    // treat as an asset to fetch.
    auto given = std::make_shared<SoundMap>();
    (*given)["old"] = nullptr;
    BulkArrival arrival;
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/sounds", given, arrival.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));
    EXPECT_EQ(arrival.map, given) << "the caller's map, filled";
    // Just the part after the last dot is cut: "click.wav" and "click.ogg" both become "click",
    // and "v1.2.pickup" becomes "v1.2". Cutting at the first dot would give "v1".
    EXPECT_THAT(*given, ElementsAre(Key("click"), Key("old"), Key("v1.2")));
    AssetArchive* archive = App::ABMgr()->loadedAssetBundles.at("sounds").get();
    // The value loaded later overwrites the earlier one without a warning, so names that collide
    // like this lose an asset.
    EXPECT_EQ(given->at("click").get(), archive->Load<SoundClip>("click.ogg"));
    EXPECT_EQ(given->at("v1.2").get(), archive->Load<SoundClip>("v1.2.pickup"));
}

TEST_F(ResManagerTest, OverlappingBulkLoadsCountTheirOwnLoads) {
    WriteArchive("AssetBundles/sounds", ArchiveBuilder().Sound("click").Sound("pickup").Sound("wink"));
    BulkArrival first;
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/sounds", nullptr, first.Callback());
    // Waits for the first load so that the archive is in the cache before the next two begin.
    ASSERT_TRUE(RunFramesUntil([&] { return first.calls > 0; }));
    // The archive is cached now: both calls start their loads in the same frame.
    BulkArrival second, third;
    // Each call has three loads to wait for, six in flight together. A count shared between the
    // calls could reach its goal with the other call's completions and hand over a map with fewer
    // than 3 entries.
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/sounds", nullptr, second.Callback());
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/sounds", nullptr, third.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return second.calls > 0 && third.calls > 0; }));
    RunFrames(5);
    for (BulkArrival* arrival : {&first, &second, &third}) {
        EXPECT_EQ(arrival->calls, 1);
        ASSERT_NE(arrival->map, nullptr);
        EXPECT_EQ(arrival->map->size(), 3u);
    }
    EXPECT_NE(second.map, third.map) << "each call has its own map";
}

TEST_F(ResManagerTest, BulkLoadOfAnArchiveListingNoAssetsCallsBackOnceWithTheEmptyMap) {
    // The manifest lists no assets, so no single load will ever complete. The callback can't
    // depend on a last completion and has to be made for this case separately.
    WriteArchive("AssetBundles/empty", ArchiveBuilder().Manifest(R"({"assets": []})"));
    BulkArrival arrival;
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/empty", nullptr, arrival.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));
    RunFrames(3);
    EXPECT_EQ(arrival.calls, 1);
    ASSERT_NE(arrival.map, nullptr);
    EXPECT_THAT(*arrival.map, IsEmpty());
}

TEST_F(ResManagerTest, BulkLoadOfAMissingArchiveCallsBackOnceWithNothing) {
    BulkArrival arrival;
    // Set to a real map first, so that the null found later must have been delivered by the
    // callback.
    arrival.map = std::make_shared<SoundMap>();
    LogCapture log;
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/none", nullptr, arrival.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));
    RunFrames(3);
    EXPECT_EQ(arrival.calls, 1);
    EXPECT_EQ(arrival.map, nullptr);
    std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_FALSE(errors.empty());
    // Compared as the last line, because the archive manager reports the failed request before the
    // resource manager adds its own.
    EXPECT_EQ(errors.back(), "Failed to load AssetBundle: AssetBundles/none") << "after the archive manager's line";
    // Without a callback there is nobody to tell, but the failure is still logged.
    log.Clear();
    res->LoadResFromAssetBundleToDic<SoundClip>("AssetBundles/none", nullptr, {});
    // There is no callback to wait for, so the log line itself is the sign that the load has
    // ended.
    ASSERT_TRUE(
        RunFramesUntil([&] { return log.Contains(LogLevel::Error, "Failed to load AssetBundle: AssetBundles/none"); }));
}

}  // namespace
}  // namespace quorin
