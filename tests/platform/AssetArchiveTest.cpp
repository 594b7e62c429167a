/*
 * Builds small zip archives in memory, opens them as asset archives and checks what loading,
 * unloading, budgets and damaged input give. A test takes its archive from OpenUi or from a
 * builder of its own, loads by name and kind, and compares the asset, or the logged error, with
 * what the builder was told to write. Where an asset may be destroyed during a test it is held in
 * a Handle, which turns false where a raw pointer would dangle. Log captures and allocation
 * counters begin after the archive has opened where the load alone is judged. Asynchronous results
 * arrive in a later frame, so those tests move on with RunFrames.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/assets/AssetArchive.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/ui/ImageView.h"
#include "support/AllocationCounter.h"
#include "support/ArchiveBuilder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;
using testing::WorldTest;

// The UI archive in small: one of each kind, as the game names them.
ArchiveBuilder UiArchive() {
    // ListsNamesAndLoadsAllOfAKind expects the names in the order they are added here, and
    // LoadsEachKindByItsName expects these sizes and rects, so adding, moving or resizing an entry
    // changes those tests too.
    ArchiveBuilder builder;
    // The panel names sprites of its own archive, one of them in a sheet, and comes first, so
    // parsing it loads them while its own bytes are being read.
    builder
        .Template("PanelLoad", R"({"nodes": [{"name": "PanelLoad", "image": {"sprite": "game0"},
                                   "children": [{"name": "btn_start", "image": {"sprite": "key_up"}}]}]})")
        .Sprite("game0", 64, 96, R"("rect": [8, 16, 32, 48], "pixelsPerUnit": 50, "pivot": [0, 1])")
        .Sprite("game1", 4, 6)
        .Sheet("keys", 16, 8, R"([{"name": "key_up", "rect": [0, 0, 8, 8]},
                                 {"name": "key_down", "rect": [8, 0, 8, 8], "pixelsPerUnit": 10}])")
        .Sound("click")
        .Text("LevelConfig", R"({"levels": []})");
    return builder;
}

class AssetArchiveTest : public WorldTest {
protected:
    // Opens a new archive on each call, so a test may call it again after unloading the last one.
    // The reference holds until the archive is unloaded or the world is reset; a test that goes on
    // after that must watch the archive through a Handle.
    AssetArchive& OpenUi() {
        std::string error;
        AssetArchive* archive = UiArchive().Open(error);
        EXPECT_NE(archive, nullptr) << error;
        // EXPECT_NE records the failure and goes on, and ASSERT_NE cannot stand in a method that
        // returns a value, so the throw is what keeps a null pointer from being followed.
        if (!archive) throw std::runtime_error(error);
        return *archive;
    }
};

// The expected numbers are those of UiArchive: game0 states its rect, scale and pivot, while game1
// states none of them and so shows the defaults.
TEST_F(AssetArchiveTest, LoadsEachKindByItsName) {
    AssetArchive& archive = OpenUi();
    // UiArchive sets no name, so this is the one the builder's Open gives by itself.
    EXPECT_EQ(archive.Name(), "test_assets");

    SpriteAsset* game0 = archive.Load<SpriteAsset>("game0");
    ASSERT_NE(game0, nullptr);
    EXPECT_EQ(game0->Name(), "game0");
    EXPECT_EQ(game0->texture->width, 64);
    EXPECT_EQ(game0->texture->height, 96);
    EXPECT_EQ(game0->rect.x, 8);
    EXPECT_EQ(game0->rect.y, 16);
    EXPECT_EQ(game0->rect.width, 32);
    EXPECT_EQ(game0->rect.height, 48);
    EXPECT_EQ(game0->pixelsPerUnit, 50);
    EXPECT_EQ(game0->pivotX, 0);
    EXPECT_EQ(game0->pivotY, 1);
    // The builder numbers the pixels in their red channel: pixel (5, 0) is number 5.
    EXPECT_EQ(game0->texture->rgba[5 * 4], 5);
    // A pixel takes four bytes, so pixel 5 starts at byte 20 and its alpha is byte 23.
    EXPECT_EQ(game0->texture->rgba[5 * 4 + 3], 0xff);

    SpriteAsset* game1 = archive.Load<SpriteAsset>("game1");
    ASSERT_NE(game1, nullptr);
    EXPECT_EQ(game1->rect.width, 4) << "no rect: the whole image";
    EXPECT_EQ(game1->rect.height, 6);
    // With no scale or pivot in the manifest a sprite gets 100 pixels per unit and a pivot in the
    // middle.
    EXPECT_EQ(game1->pixelsPerUnit, 100);
    EXPECT_EQ(game1->pivotX, 0.5f);

    SpriteSheet* keys = archive.Load<SpriteSheet>("keys");
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->sprites.size(), 2u);
    SpriteAsset* down = keys->Find("key_down");
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->rect.x, 8);
    EXPECT_EQ(down->pixelsPerUnit, 10);
    EXPECT_EQ(down->texture, keys->Find("key_up")->texture) << "sprites of a sheet share its image";

    TextResource* levels = archive.Load<TextResource>("LevelConfig");
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->text, R"({"levels": []})");

    NodeTemplate* panel = archive.Load<NodeTemplate>("PanelLoad");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Name(), "PanelLoad");
    EXPECT_EQ(panel->Kind(), AssetKind::NodeTemplate);
}

// Follows a sprite name from the template's JSON to the node's image. The picture must be the very
// object a direct load gives, whether it stands alone (game0) or is cut from a sheet (key_up).
TEST_F(AssetArchiveTest, TemplatesFindTheirSpritesInTheirArchive) {
    AssetArchive& archive = OpenUi();
    // A handle, because the archive is unloaded further down and the test then asks whether the
    // template is still there.
    Handle<NodeTemplate> panel = archive.Load<NodeTemplate>("PanelLoad");
    ASSERT_TRUE(panel);
    SceneNode* clone = panel->Instantiate();
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetComponent<ImageView>(), nullptr);
    EXPECT_EQ(clone->GetComponent<ImageView>()->sprite.get(), archive.Load<SpriteAsset>("game0"));
    SceneNode* button = clone->Find("btn_start");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetComponent<ImageView>()->sprite.get(), archive.Load<SpriteSheet>("keys")->Find("key_up"));

    // A template kept past its archive's unload still makes nodes with its sprites.
    archive.Unload(false);
    ASSERT_TRUE(panel);
    SceneNode* later = panel->Instantiate();
    ASSERT_NE(later, nullptr);
    // The sprite is checked by its name and not against archive.Load, since the archive reference
    // no longer holds after the unload.
    SpriteAsset* shown = later->GetComponent<ImageView>()->sprite.get();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Name(), "game0");

    // A template naming a sprite its archive lacks is a damaged file.
    std::string error;
    AssetArchive* other =
        ArchiveBuilder()
            .Template("PanelTips", R"({"nodes": [{"name": "PanelTips", "image": {"sprite": "tip"}}]})")
            .Open(error);
    // Opening does not follow the sprite names inside templates, so this archive opens and the
    // missing sprite shows when the template is loaded.
    ASSERT_NE(other, nullptr) << error;
    // Begun after the opening, so the one error counted below belongs to the load.
    LogCapture log;
    EXPECT_EQ(other->Load<NodeTemplate>("PanelTips"), nullptr);
    ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Error)[0].find("no sprite named tip"), std::string::npos)
        << log.Lines(LogLevel::Error)[0];
}

// A template whose picture cannot be read still builds: that image shows nothing, and one
// error names the template, the node, the sprite and the archive, with the file's fault.
TEST_F(AssetArchiveTest, ATemplateWhoseSpriteIsDamagedStillBuildsWithoutIt) {
    // The three nodes take their pictures from three places: a sprite that stays good (bg), a
    // sprite file (logo) and a sheet (keys). A case damages one of the last two, so the other
    // child shows that the harm stays with its own node.
    const std::string panel = R"({"nodes": [{"name": "PanelLoad", "image": {"sprite": "bg"},
                                   "children": [{"name": "logo", "image": {"sprite": "logo"}},
                                                {"name": "key", "image": {"sprite": "key_up"}}]}]})";
    Bytes flipped = ArchiveBuilder()
                        .Sprite("bg", 8, 8)
                        .Sprite("logo", 64, 64)
                        .Sheet("keys", 8, 8, R"([{"name": "key_up", "rect": [0, 0, 8, 8]}])")
                        .Template("PanelLoad", panel)
                        .Build();
    // One flipped bit in the middle of the logo's data, as a bad disk leaves it.
    const std::string file = "sprites/logo.png";
    // In a zip the local headers come before the central directory, which repeats the names, so
    // the first match is taken as the name in the file's own header.
    auto at = std::search(flipped.begin(), flipped.end(), file.begin(), file.end());
    ASSERT_NE(at, flipped.end());
    // A local header has 30 fixed bytes before the name, so its start lies 30 bytes back. Its
    // bytes 28 and 29 hold the length of the extra field, low byte first.
    const size_t header = static_cast<size_t>(at - flipped.begin()) - 30;
    const size_t extra = flipped[header + 28] | flipped[header + 29] << 8;
    // The data follows the fixed part, the name and the extra field. With the 16 letters of this
    // name and no extra field, byte 40 of the data is at header + 86. Leaving out the extra field
    // would put the flip at the wrong place whenever there is one.
    flipped[header + 30 + file.size() + extra + 40] ^= 0x10;

    // The sprite is the name the logged error must give, and the fault is a piece of the reason
    // that must come after it.
    struct Case {
        const char* what;
        Bytes zip;
        const char* sprite;
        const char* fault;
    };
    // In the last case the rect starts at row 4 and is 8 high, so it would end at row 12 of an
    // image with 8 rows.
    const Case cases[] = {
        {"a flipped bit", flipped, "logo", "sprites/logo.png is damaged: "},
        {"not a picture",
         ArchiveBuilder()
             .Sprite("bg", 8, 8)
             .Entry("logo", "sprite", "sprites/logo.png")
             .File("sprites/logo.png", ArchiveBuilder::BytesOf("not a png"))
             .Sheet("keys", 8, 8, R"([{"name": "key_up", "rect": [0, 0, 8, 8]}])")
             .Template("PanelLoad", panel)
             .Build(),
         "logo", "not a PNG file"},
        {"a sheet cut outside its image",
         ArchiveBuilder()
             .Sprite("bg", 8, 8)
             .Sprite("logo", 8, 8)
             .Sheet("keys", 8, 8, R"([{"name": "key_up", "rect": [0, 4, 8, 8]}])")
             .Template("PanelLoad", panel)
             .Build(),
         "key_up", "reaches outside its 8x8 image"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        std::string error;
        // The cases are const, so FromBytes is handed a copy of the bytes.
        AssetArchive* archive = AssetArchive::FromBytes(Bytes(each.zip), "ui_assets", error);
        // The archive opens in all three cases: a damaged picture is found when something loads
        // it, not at the opening.
        ASSERT_NE(archive, nullptr) << error;
        LogCapture log;
        Handle<NodeTemplate> loaded = archive->Load<NodeTemplate>("PanelLoad");
        // A picture that cannot be read costs the template that one image, whereas a sprite name
        // the archive does not have makes the whole load give null.
        ASSERT_TRUE(loaded);
        SceneNode* clone = loaded->Instantiate();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetComponent<ImageView>()->sprite.get(), archive->Load<SpriteAsset>("bg"));
        // The sprite key_up sits on the node called key, so the sprite's name is turned into its
        // node's name before the nodes are looked up.
        const std::string damagedNode = std::string(each.sprite) == "logo" ? "logo" : "key";
        const std::string otherNode = damagedNode == "logo" ? "key" : "logo";
        EXPECT_EQ(clone->Find(damagedNode)->GetComponent<ImageView>()->sprite.get(), nullptr);
        EXPECT_NE(clone->Find(otherNode)->GetComponent<ImageView>()->sprite.get(), nullptr);
        const std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        // The message is compared as a prefix up to the archive's name; the fault is then searched
        // for in the whole line, since the asset's name and file stand between them.
        const std::string expected = "PanelLoad: node PanelLoad/" + damagedNode + ": field \"image.sprite\": the sprite " +
                                     each.sprite + " cannot be read, so it shows nothing: Asset archive ui_assets: asset ";
        EXPECT_EQ(errors[0].substr(0, expected.size()), expected) << errors[0];
        EXPECT_NE(errors[0].find(each.fault), std::string::npos) << errors[0];
        // The clone goes first, while the sprites it shows still live; Unload(true) then destroys
        // those as well, and the next case starts without them.
        DestroyImmediate(clone);
        archive->Unload(true);
    }
}

TEST_F(AssetArchiveTest, LoadsSoundClips) {
    AssetArchive& archive = OpenUi();
    SoundClip* click = archive.Load<SoundClip>("click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->Name(), "click");
    // The builder's default sound lasts 10 milliseconds. 0.01 has no exact binary form, so the
    // length is compared within a millionth of a second.
    EXPECT_NEAR(click->LengthSeconds(), 0.01, 1e-6);
}

// The archive remembers what it gave out: the same pointer comes back while the asset lives, a new
// asset is made once the old one was destroyed, and Unload(true) must reach the new one as well.
TEST_F(AssetArchiveTest, RepeatedLoadsGiveTheSameAssetWhileItLives) {
    AssetArchive& archive = OpenUi();
    SpriteAsset* first = archive.Load<SpriteAsset>("game0");
    EXPECT_EQ(archive.Load<SpriteAsset>("game0"), first);
    // The form that takes the kind as a value must find the same asset as the typed form.
    EXPECT_EQ(archive.Load(std::string("game0"), AssetKind::Sprite), first);

    // Taken before the destroy, because afterwards the raw pointer dangles and the handle is what
    // can still be asked.
    Handle<SpriteAsset> firstHandle = first;
    DestroyImmediate(first);
    EXPECT_FALSE(firstHandle);
    SpriteAsset* second = archive.Load<SpriteAsset>("game0");
    ASSERT_NE(second, nullptr) << "a destroyed asset is made again";
    // Handles are compared and not pointers, because the new sprite may be given the address of
    // the old one.
    EXPECT_NE(Handle<SpriteAsset>(second), firstHandle);

    // Asking again for what is loaded is a lookup: nothing is allocated.
    {
        // The second sprite is alive here, so the ten loads find it; making a sprite again would
        // show up as an allocation.
        testing::AllocationCounter allocations;
        for (int i = 0; i < 10; ++i) archive.Load<SpriteAsset>("game0");
        EXPECT_EQ(allocations.Count(), 0u);
    }

    Handle<SpriteAsset> secondHandle = second;
    archive.Unload(true);
    EXPECT_FALSE(secondHandle) << "the remade asset was given out too";
}

// A name that is absent and a name of another kind look the same to the caller: null, with no log
// entry at any level. A damaged file differs, as it gives null and an error.
TEST_F(AssetArchiveTest, MissingNamesAndOtherKindsGiveNothingSilently) {
    AssetArchive& archive = OpenUi();
    LogCapture log;
    EXPECT_EQ(archive.Load<SpriteAsset>("game3"), nullptr);
    EXPECT_EQ(archive.Load<SpriteAsset>("Game0"), nullptr) << "names keep their letter case";
    EXPECT_EQ(archive.Load<SpriteAsset>("sprites/game0.png"), nullptr) << "files are not names";
    EXPECT_EQ(archive.Load<SoundClip>("game0"), nullptr);
    EXPECT_EQ(archive.Load<NodeTemplate>("click"), nullptr);
    EXPECT_TRUE(log.Entries().empty()) << "the game logs its own messages for these";
}

TEST_F(AssetArchiveTest, ListsNamesAndLoadsAllOfAKind) {
    AssetArchive& archive = OpenUi();
    // The names come in the order UiArchive adds them. A sheet is listed under its own name and
    // not under those of its sprites.
    EXPECT_EQ(archive.AllAssetNames(),
              (std::vector<std::string>{"PanelLoad", "game0", "game1", "keys", "click", "LevelConfig"}));
    std::vector<SpriteAsset*> sprites = archive.LoadAll<SpriteAsset>();
    // Two and not four: key_up and key_down belong to their sheet and do not count as assets of
    // the sprite kind.
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0]->Name(), "game0");
    EXPECT_EQ(sprites[1]->Name(), "game1");
    // LoadAll gives out the same objects as Load and makes no second copy.
    EXPECT_EQ(sprites[0], archive.Load<SpriteAsset>("game0"));
    EXPECT_EQ(archive.LoadAll<TextResource>().size(), 1u);
    std::string error;
    AssetArchive* textOnly = ArchiveBuilder().Text("a", "b").Open(error);
    ASSERT_NE(textOnly, nullptr) << error;
    EXPECT_TRUE(textOnly->LoadAll<SpriteAsset>().empty());
}

TEST_F(AssetArchiveTest, FindsSpritesByNameInEntriesAndSheets) {
    AssetArchive& archive = OpenUi();
    // The same archive, seen as an AssetSource. FindSprite looks among the single sprites and
    // inside the sheets too, and gives back the objects that Load gives.
    AssetSource& source = archive;
    EXPECT_EQ(source.FindSprite("game1"), archive.Load<SpriteAsset>("game1"));
    SpriteAsset* up = source.FindSprite("key_up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up, archive.Load<SpriteSheet>("keys")->Find("key_up"));
    EXPECT_EQ(source.FindSprite("key_left"), nullptr);
}

TEST_F(AssetArchiveTest, UnloadKeepsOrDestroysWhatWasTakenOut) {
    // Both rounds make the same loads and differ in the flag alone, so the checks on the assets
    // all read as "alive unless alsoLoaded".
    for (bool alsoLoaded : {false, true}) {
        SCOPED_TRACE(alsoLoaded ? "with loaded assets" : "archive only");
        AssetArchive& archive = OpenUi();
        Handle<AssetArchive> archiveHandle = &archive;
        Handle<SpriteAsset> game0 = archive.Load<SpriteAsset>("game0");
        Handle<SpriteSheet> keys = archive.Load<SpriteSheet>("keys");
        // This sprite is not loaded by a name of its own; it came with the sheet and must live or
        // go with it.
        Handle<SpriteAsset> keyUp = keys->Find("key_up");
        Handle<NodeTemplate> panel = archive.Load<NodeTemplate>("PanelLoad");
        ASSERT_TRUE(game0 && keys && keyUp && panel);
        size_t openBefore = AssetArchive::OpenCount();

        archive.Unload(alsoLoaded);

        // The archive itself is gone with either flag, so from here on the archive reference must
        // not be used.
        EXPECT_FALSE(archiveHandle);
        EXPECT_EQ(AssetArchive::OpenCount(), openBefore - 1);
        EXPECT_EQ(static_cast<bool>(game0), !alsoLoaded);
        EXPECT_EQ(static_cast<bool>(keys), !alsoLoaded);
        EXPECT_EQ(static_cast<bool>(keyUp), !alsoLoaded);
        EXPECT_EQ(static_cast<bool>(panel), !alsoLoaded);
        if (!alsoLoaded) {
            EXPECT_EQ(game0->texture->width, 64) << "a kept sprite still has its pixels";
            EXPECT_EQ(game0->Name(), "game0");
        }
    }
}

TEST_F(AssetArchiveTest, AsyncLoadCompletesOnALaterFrame) {
    AssetArchive& archive = OpenUi();
    RunFrames(1);
    std::vector<Asset*> delivered;
    // The callback writes through a reference, so the vector has to live until the frame that
    // delivers the asset.
    auto request = archive.LoadAsync("game0", AssetKind::Sprite, [&](Asset* asset) { delivered.push_back(asset); });
    EXPECT_FALSE(request->IsDone());
    EXPECT_TRUE(delivered.empty()) << "never within the call";
    RunFrames(1);
    ASSERT_TRUE(request->IsDone());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], archive.Load<SpriteAsset>("game0")) << "the same asset as a synchronous load";
    EXPECT_EQ(request->ResultAs<SpriteAsset>(), delivered[0]);

    // Missing names and other kinds complete with nothing, without a callback being required.
    auto missing = archive.LoadAsync("PanelTips", AssetKind::NodeTemplate);
    // The name click exists, but as a sound. Asked for as a sprite it completes with null, just
    // like a name that is missing.
    auto otherKind = archive.LoadAsync("click", AssetKind::Sprite);
    RunFrames(1);
    EXPECT_TRUE(missing->IsDone());
    EXPECT_EQ(missing->Result(), nullptr);
    EXPECT_TRUE(otherKind->IsDone());
    EXPECT_EQ(otherKind->Result(), nullptr);
}

// Button presses arrive in the input stage, before posted calls are delivered: a load asked
// for there still completes on a later frame, not later in the same one.
TEST_F(AssetArchiveTest, AsyncLoadFromTheInputStageCompletesOnALaterFrame) {
    AssetArchive& archive = OpenUi();
    Handle<AssetArchive> archiveHandle = &archive;
    // Zero stands for "not yet". The hook runs in each of the three frames but leaves early once
    // askedIn is set, so one load is asked for.
    uint64_t askedIn = 0;
    uint64_t deliveredIn = 0;
    Runtime::AddStageHook(FrameStage::Input, [&] {
        // The handle is tested because the hook stays registered and could otherwise call into an
        // archive that has been unloaded.
        if (askedIn || !archiveHandle) return;
        askedIn = FrameClock::FrameCount();
        archiveHandle->LoadAsync("game0", AssetKind::Sprite, [&](Asset*) { deliveredIn = FrameClock::FrameCount(); });
    });
    // The hook asks in the first frame and the answer is due in the second. The third lets an
    // answer that comes too late be seen as askedIn + 2 instead of as none at all.
    RunFrames(3);
    ASSERT_NE(askedIn, 0u);
    EXPECT_EQ(deliveredIn, askedIn + 1);
}

TEST_F(AssetArchiveTest, PendingAsyncLoadsCompleteWithNothingAfterUnload) {
    AssetArchive& archive = OpenUi();
    int calls = 0;
    // A value that is not null and is never followed, so that finding null later proves the
    // callback wrote it.
    Asset* delivered = reinterpret_cast<Asset*>(1);
    auto request = archive.LoadAsync("PanelLoad", AssetKind::NodeTemplate, [&](Asset* asset) {
        ++calls;
        delivered = asset;
    });
    // The template was in the archive when it was asked for. Unloading before the next frame turns
    // the pending result into null, yet the callback still comes.
    archive.Unload(true);
    EXPECT_EQ(calls, 0) << "not from inside Unload";
    // Two frames, so that a second delivery of the same request would show as calls being 2.
    RunFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delivered, nullptr);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Result(), nullptr);
}

// A behaviour that waits for an asset the way the panel pool does.
class PanelWaiter : public NodeBehaviour {
public:
    Handle<AssetArchive> archive;
    Handle<NodeTemplate> panel;
    // Counts how often the wait condition was asked, which tells the test how soon the load was
    // seen.
    int framesWaited = 0;
    bool finished = false;

    // A coroutine that goes on using this object after it was suspended. The archive must be set
    // before the task is started, since the body uses it without a check.
    FrameTask WaitForPanel() {
        // As a local of the coroutine the request is kept in the coroutine's frame while it is
        // suspended, which is what lets the condition below refer to it.
        auto request = archive->LoadAsync("PanelLoad", AssetKind::NodeTemplate);
        // Captured by reference: g++ 12 destroys a co_await temporary that owns a shared
        // pointer twice.
        co_await WaitUntil{[&] {
            ++framesWaited;
            return request->IsDone();
        }};
        panel = request->ResultAs<NodeTemplate>();
        finished = true;
    }
};

TEST_F(AssetArchiveTest, FrameTaskWaitsForAnAsyncLoad) {
    AssetArchive& archive = OpenUi();
    auto* waiter = SceneNode::Create("PanelObjectPool")->AddComponent<PanelWaiter>();
    waiter->archive = &archive;
    waiter->StartTask(waiter->WaitForPanel());
    // Three frames leave room for a late finish, and framesWaited then tells it apart: a load seen
    // one frame later would give 2.
    RunFrames(3);
    EXPECT_TRUE(waiter->finished);
    EXPECT_EQ(waiter->framesWaited, 1) << "posted in one frame's input stage, seen in its task stage";
    EXPECT_EQ(waiter->panel.get(), archive.Load<NodeTemplate>("PanelLoad"));
}

// Each case must give null, a reason that names the archive, and that same reason as the one error
// in the log.
TEST_F(AssetArchiveTest, BadArchivesAreRefusedWithAReason) {
    // A zip keeps its directory at the end, so the front half still begins like a zip but cannot
    // be opened. That is why its reason differs from that of bytes which are no zip at all.
    auto truncated = [] {
        Bytes bytes = UiArchive().Build();
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    // Two zip entries of one name: which one a reader takes is up to the reader.
    auto twice = [](std::string_view file, std::string_view standIn) {
        Bytes bytes = ArchiveBuilder()
                          .Text("LevelConfig", "{}")
                          .File(std::string(standIn), ArchiveBuilder::BytesOf("{\"levels\": 1}"))
                          .Build();
        // The new name has the same length as the one it replaces, such as config/LevelConfig.txX
        // becoming config/LevelConfig.txt, so the sizes and offsets in the zip still fit.
        ArchiveBuilder::RenameEntry(bytes, standIn, file);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // Not const, because the loop moves the bytes out of the cases. Dot-dot and absolute names
    // come in twice, as files named by the manifest and as entries of the zip, since the two are
    // refused with different messages.
    std::vector<Case> cases = {
        {"empty bytes", {}, "not a zip file"},
        {"an empty zip", ArchiveBuilder().NoManifest().Build(), "no manifest.json"},
        {"not a zip", ArchiveBuilder::BytesOf("PK? certainly not a zip file at all"), "not a zip file"},
        {"a PNG", ArchiveBuilder::Png(4, 4), "not a zip file"},
        {"cut in half", truncated(), "cannot open"},
        {"no manifest", ArchiveBuilder().Text("LevelConfig", "{}").NoManifest().Build(), "no manifest.json"},
        {"manifest not JSON", ArchiveBuilder().Manifest("{\"assets\": [").Build(), "not valid JSON"},
        {"manifest without assets", ArchiveBuilder().Manifest("{\"levels\": []}").Build(), "needs an \"assets\" list"},
        {"file absent", ArchiveBuilder().Entry("game0", "sprite", "sprites/game0.png").Build(),
         "names the file \"sprites/game0.png\", which is missing"},
        {"unknown kind", ArchiveBuilder().Entry("bgm", "music", "a.ogg").File("a.ogg", ArchiveBuilder::Wav()).Build(),
         "unknown kind \"music\""},
        {"dot-dot in a file name",
         ArchiveBuilder().Entry("secret", "text", "../secret.txt").File("x", ArchiveBuilder::BytesOf("x")).Build(),
         "must be a relative path"},
        {"absolute file name",
         ArchiveBuilder().Entry("passwd", "text", "/etc/passwd").File("x", ArchiveBuilder::BytesOf("x")).Build(),
         "must be a relative path"},
        {"dot-dot zip entry", ArchiveBuilder().Text("a", "b").File("../../evil.txt", {}).Build(),
         "unsafe name \"../../evil.txt\""},
        {"absolute zip entry", ArchiveBuilder().Text("a", "b").File("/tmp/evil.txt", {}).Build(),
         "unsafe name \"/tmp/evil.txt\""},
        {"one name twice", ArchiveBuilder().Text("click", "a").Sound("click").Build(), "listed twice"},
        {"an asset's file twice", twice("config/LevelConfig.txt", "config/LevelConfig.txX"),
         "holds \"config/LevelConfig.txt\" twice"},
        {"the manifest twice", twice("manifest.json", "manifest.jsoX"), "holds \"manifest.json\" twice"},
    };
    for (Case& each : cases) {
        SCOPED_TRACE(each.what);
        LogCapture log;
        std::string error;
        EXPECT_EQ(AssetArchive::FromBytes(std::move(each.bytes), "ui_assets", error), nullptr);
        EXPECT_NE(error.find(each.reason), std::string::npos) << error;
        EXPECT_NE(error.find("ui_assets"), std::string::npos) << "names the archive: " << error;
        // The caller and the log get the same text, and the log gets it once.
        EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{error});
    }
    // A refused archive must not stay behind among the open ones.
    EXPECT_EQ(AssetArchive::OpenCount(), 0u);
}

// Zips from other tools may name entries in an old code page rather than UTF-8; such a name
// is one entry like any other, and the manifest's files are still found.
TEST_F(AssetArchiveTest, EntriesNamedInAnOldCodePageOpen) {
    Bytes bytes = UiArchive().File("notes/readme.txt", ArchiveBuilder::BytesOf("unlisted")).Build();
    // The byte 0x81 takes the place of the "e", so the length stays the same, and standing alone
    // it is not valid UTF-8. The literal is split because "a" and "d" are hex digits and would be
    // read as part of the escape.
    ArchiveBuilder::RenameEntry(bytes, "notes/readme.txt",
                                "notes/r\x81"
                                "adme.txt");
    std::string error;
    AssetArchive* archive = AssetArchive::FromBytes(std::move(bytes), "ui_assets", error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_NE(archive->Load<TextResource>("LevelConfig"), nullptr);
}

TEST_F(AssetArchiveTest, DamagedFilesFailOnLoadWithAReason) {
    std::string error;
    AssetArchive* archive = ArchiveBuilder()
                                .Entry("game0", "sprite", "sprites/game0.png")
                                .File("sprites/game0.png", ArchiveBuilder::BytesOf("not a png"))
                                .Sprite("wide", 8, 8, R"("rect": [4, 0, 8, 8])")
                                .Sheet("keys", 8, 8, R"([{"name": "key_up", "rect": [0, 4, 8, 8]}])")
                                .Open(error);
    ASSERT_NE(archive, nullptr) << error;
    struct Case {
        const char* name;
        AssetKind kind;
        const char* reason;
    };
    // The sprite "wide" starts at column 4 and is 8 wide, so it would end at column 12 of an image
    // 8 wide; key_up does the same downwards.
    const Case cases[] = {
        {"game0", AssetKind::Sprite, "asset \"game0\" (sprites/game0.png): not a PNG file"},
        {"wide", AssetKind::Sprite, "sprite \"wide\" rect [4, 0, 8, 8] reaches outside its 8x8 image"},
        {"keys", AssetKind::SpriteSheet, "sprite \"key_up\" rect [0, 4, 8, 8] reaches outside its 8x8 image"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LogCapture log;
        EXPECT_EQ(archive->Load(each.name, each.kind), nullptr);
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(each.reason), std::string::npos) << errors[0];
    }
    LogCapture log;
    // Counted in the store, because an asset made before the failure would not show in the list
    // that LoadAll returns.
    size_t assetsBefore = AssetStore::Count();
    // LoadAll leaves out what fails, so the list is empty and does not hold a null.
    EXPECT_EQ(archive->LoadAll(AssetKind::SpriteSheet).size(), 0u);
    EXPECT_EQ(AssetStore::Count(), assetsBefore) << "no half-cut sheet is left behind";
}

// A hostile zip can state any unpacked size: what is read never goes past the stated size,
// which never goes past the cap, so a small file inflating to gigabytes is read no further.
TEST_F(AssetArchiveTest, EntriesUnpackingToOtherThanTheirStatedSizeAreRefused) {
    // 1 << 19 is 524288 bytes, below the 1 MiB limit for a text, so the entry would load as built;
    // the cases change the size that the zip states for it.
    const Bytes goodText = ArchiveBuilder().Text("LevelConfig", std::string(1 << 19, 'a')).Build();
    const Bytes goodSound = ArchiveBuilder().Sound("LevelConfig").Build();
    struct Case {
        const char* what;
        const Bytes& archive;
        const char* file;
        uint32_t statedSize;
        const char* reason;
    };
    // The stated sizes lie around the real 524288 bytes and the limits: 10 is too small, 524298 is
    // ten too many, and the last two are one byte past what a text (1048576) and an asset
    // (67108864) may have.
    const Case cases[] = {
        {"inflates past its size", goodText, "config/LevelConfig.txt", 10, "unpacks to more than the 10 bytes it states"},
        {"ends before its size", goodText, "config/LevelConfig.txt", (1 << 19) + 10,
         "config/LevelConfig.txt is damaged: it unpacks to 524288 of the 524298 bytes it states"},
        {"states more than a text may be", goodText, "config/LevelConfig.txt", (1u << 20) + 1,
         "is 1048577 bytes, more than the 1 MiB a text or template may be"},
        {"states more than an asset may be", goodSound, "sounds/LevelConfig.wav", (64u << 20) + 1,
         "is 67108865 bytes, more than the 64 MiB an asset may be"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // StateSize writes into the bytes, so each case works on its own copy and the shared
        // archive stays good for the next one.
        Bytes bytes = each.archive;
        ArchiveBuilder::StateSize(bytes, each.file, each.statedSize);
        std::string error;
        AssetArchive* archive = AssetArchive::FromBytes(std::move(bytes), "ui_assets", error);
        // A wrong size does not keep the archive from opening; it is found when the entry is
        // loaded.
        ASSERT_NE(archive, nullptr) << error;
        LogCapture log;
        // Both archives use the name LevelConfig, one for a text and one for a sound. The case
        // holds a reference, so comparing addresses tells which archive it uses and which kind to
        // ask for.
        const AssetKind kind = &each.archive == &goodText ? AssetKind::Text : AssetKind::SoundClip;
        EXPECT_EQ(archive->Load("LevelConfig", kind), nullptr);
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(each.reason), std::string::npos) << errors[0];
        archive->Unload(true);
    }
}

// Texts and templates are parsed and copied whole, so a few kilobytes of deflated zeros must
// not become tens of megabytes: each is refused at its own limit, well under the asset cap,
// naming the archive and the entry, and nothing near its stated size is ever held.
TEST_F(AssetArchiveTest, TextsAndTemplatesUnpackingPastTheirLimitAreRefused) {
    const std::string zeros(32'000'000, '0');
    // The added spaces leave the template valid JSON, so its size and not its syntax is what the
    // load refuses.
    const Bytes zip = ArchiveBuilder()
                          .Text("LevelConfig", zeros)
                          .Template("PanelLoad", R"({"nodes": [)" + std::string(4'000'000, ' ') + "]}")
                          .Text("Fits", std::string(AssetArchive::kMaxTextBytes, ' '))
                          .Build();
    EXPECT_LT(zip.size(), 100u << 10);
    std::string error;
    AssetArchive* archive = AssetArchive::FromBytes(Bytes(zip), "ui_assets", error);
    ASSERT_NE(archive, nullptr) << error;
    struct Case {
        const char* name;
        AssetKind kind;
        const char* message;
    };
    // The template's message is matched as far as its file name; the limit it ran into is checked
    // for both cases inside the loop.
    const Case cases[] = {
        {"LevelConfig", AssetKind::Text,
         R"(Asset archive ui_assets: asset "LevelConfig" (config/LevelConfig.txt): config/LevelConfig.txt is 32000000 bytes, more than the 1 MiB a text or template may be)"},
        {"PanelLoad", AssetKind::NodeTemplate, R"(Asset archive ui_assets: asset "PanelLoad" (templates/PanelLoad.json): )"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LogCapture log;
        testing::AllocationCounter counter;
        EXPECT_EQ(archive->Load(each.name, each.kind), nullptr);
        // The entries unpack to 32 and about 4 million bytes, so a largest allocation below 2 MiB
        // shows that neither was unpacked into one buffer.
        EXPECT_LT(counter.LargestBytes(), 2u << 20);
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(each.message), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("more than the 1 MiB a text or template may be"), std::string::npos) << errors[0];
    }
    // One at the limit is read.
    EXPECT_NE(archive->Load<TextResource>("Fits"), nullptr);
    archive->Unload(true);
}

// Downloads and files on disk can be damaged anywhere; whatever the damage, opening and loading
// report it and go on.
TEST_F(AssetArchiveTest, DamagedBytesAnywhereNeverCrash) {
    const Bytes good = UiArchive().Build();
    // A fixed seed gives the same sequence of damage in every run, so a failure can be repeated.
    std::mt19937 random(20261222);
    LogCapture log;
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = good;
        int flips = 1 + static_cast<int>(random() % 8);
        // One to eight hits in a round. The value mixed in is 1 to 255 and never 0, so a hit does
        // change its byte, though a later hit on the same byte may change it back.
        for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        // Every fifth round also cuts the end off. The new length can be anything from 0 to one
        // below the full length, so an empty buffer may occur too.
        if (round % 5 == 0) damaged.resize(random() % damaged.size());
        std::string error;
        AssetArchive* archive = AssetArchive::FromBytes(std::move(damaged), "ui_assets", error);
        if (!archive) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++opened;
        // Loading is what reaches the damaged files, since opening can succeed without noticing
        // them. The results are not checked, because a load may rightly succeed or fail here; what
        // counts is that it returns.
        for (AssetKind kind : {AssetKind::NodeTemplate, AssetKind::Sprite, AssetKind::SpriteSheet, AssetKind::SoundClip,
                               AssetKind::Text})
            archive->LoadAll(kind);
        archive->Unload(true);
    }
    EXPECT_GT(opened, 0) << "some damage spares the directory and leaves files to fail on load";
    EXPECT_EQ(AssetArchive::OpenCount(), 0u);
}

// A PNG whose header claims a size its pixels do not have: libpng takes the header and fails
// only once it reads the pixels, into a buffer of the claimed size.
Bytes PngClaiming(uint32_t width, uint32_t height) {
    // Starts from a real 1x1 PNG and overwrites its header. The width is at byte 16 and the height
    // at byte 20, after 8 bytes of signature, 4 of chunk length and 4 of chunk type. Both are
    // stored high byte first, so 8192 becomes 00 00 20 00.
    Bytes png = ArchiveBuilder::Png(1, 1);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The header chunk's CRC-32 covers its type and data (bytes 12 to 28).
    uint32_t crc = 0xFFFFFFFFu;
    // These are 17 bytes, 4 of type and 13 of header data. The CRC is worked out bit by bit, low
    // bit first: when the bit shifted out is 1, the reversed polynomial is mixed in.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    // The CRC stands right after the header data, in bytes 29 to 32, high byte first. With the old
    // value left in place the header would be rejected for its checksum, and the claimed size
    // would not be tested.
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST_F(AssetArchiveTest, EntriesNamingOneImageFileShareOneDecode) {
    // A full-screen background, named by eight sprites and a sheet.
    ArchiveBuilder builder;
    // The image is added once and the entries below just name it, whereas Sprite() brings an image
    // along for the name it is given.
    builder.File("sprites/background.png", ArchiveBuilder::Png(1080, 1920));
    for (int i = 0; i < 8; ++i) builder.Entry("part" + std::to_string(i), "sprite", "sprites/background.png");
    builder.Entry("parts", "spritesheet", "sprites/background.png",
                  R"("sprites": [{"name": "corner", "rect": [0, 0, 8, 8]}])");
    std::string error;
    AssetArchive* archive = builder.Open(error);
    ASSERT_NE(archive, nullptr) << error;
    std::vector<SpriteAsset*> sprites = archive->LoadAll<SpriteAsset>();
    ASSERT_EQ(sprites.size(), 8u);
    auto* sheet = archive->Load<SpriteSheet>("parts");
    ASSERT_NE(sheet, nullptr);
    // Equal textures mean one decoded image. Nine separate ones of 1080 x 1920 x 4 bytes would
    // take about 75 million bytes in place of 8.3 million.
    for (SpriteAsset* sprite : sprites) EXPECT_EQ(sprite->texture, sprites[0]->texture) << sprite->Name();
    EXPECT_EQ(sheet->sprites[0]->texture, sprites[0]->texture);

    // A file that failed once fails again with its reason, without a second try.
    AssetArchive* claiming = ArchiveBuilder()
                                 .File("sprites/huge.png", PngClaiming(8192, 8192))
                                 .Entry("a", "sprite", "sprites/huge.png")
                                 .Entry("b", "sprite", "sprites/huge.png")
                                 .Open(error);
    ASSERT_NE(claiming, nullptr) << error;
    // Both entries name the same file: "a" meets the bad header first and "b" meets a failure
    // already known. The reason is the same, but each error carries the name of the asset that was
    // asked for.
    for (const char* name : {"a", "b"}) {
        LogCapture log;
        testing::AllocationCounter counter;
        EXPECT_EQ(claiming->Load<SpriteAsset>(name), nullptr);
        // At 4 bytes a pixel, 8192 x 8192 comes to 256 MiB, so a buffer made for the claimed size
        // would go far past this limit.
        EXPECT_LT(counter.LargestBytes(), 1u << 20) << "refused from its header, before the pixels";
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("asset \"" + std::string(name) + "\" (sprites/huge.png): PNG size 8192x8192"),
                  std::string::npos)
            << errors[0];
    }
}

TEST_F(AssetArchiveTest, DecodedImagesOfOneArchiveStayWithinItsBudget) {
    // Sixteen full-screen backgrounds fit (8 294 400 bytes each decoded); the seventeenth file
    // would take the archive past its budget and is refused before it is decoded.
    const Bytes background = ArchiveBuilder::Png(1080, 1920);
    // 134217728 / 8294400 is about 16.2, rounded down to 16. The loop below runs up to and
    // including this number and so makes 17 files, background0 to background16.
    const size_t fitting = AssetArchive::kMaxImageBytes / (1080 * 1920 * 4);
    // The lines below name background16 outright, so the test has to stop here if the budget or
    // the image size changes.
    ASSERT_EQ(fitting, 16u);
    ArchiveBuilder builder;
    for (size_t i = 0; i <= fitting; ++i) {
        // Each entry gets a file of its own although the bytes are the same, because entries that
        // name one file share one decode and would use the budget only once.
        const std::string file = "sprites/background" + std::to_string(i) + ".png";
        builder.File(file, background).Entry("background" + std::to_string(i), "sprite", file);
    }
    std::string error;
    AssetArchive* archive = builder.Open(error);
    ASSERT_NE(archive, nullptr) << error;
    for (size_t i = 0; i < fitting; ++i)
        EXPECT_NE(archive->Load<SpriteAsset>("background" + std::to_string(i)), nullptr) << i;
    LogCapture log;
    // The sixteen that fit are loaded by now, so an unchanged count shows that the refused sprite
    // left no asset behind.
    size_t assetsBefore = AssetStore::Count();
    testing::AllocationCounter counter;
    EXPECT_EQ(archive->Load<SpriteAsset>("background16"), nullptr);
    EXPECT_LT(counter.LargestBytes(), 1u << 20) << "refused before the pixels";
    EXPECT_EQ(AssetStore::Count(), assetsBefore);
    std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("asset \"background16\" (sprites/background16.png): decoded it would take the "
                             "archive's images past their budget of 128 MiB"),
              std::string::npos)
        << errors[0];
}

TEST_F(AssetArchiveTest, DecodedSoundsOfOneArchiveStayWithinItsBudget) {
    // Five minutes of mono silence pack into a few hundred kilobytes and decode to 110 MiB of
    // stereo samples; four entries naming it would take 440 MiB.
    Bytes silence = ArchiveBuilder::Wav(300 * 48000);
    // The first 44 bytes are the WAV header and must stay as they are. The samples after them
    // become zeros, which is what lets the file pack below the 1 MiB checked further down.
    std::fill(silence.begin() + 44, silence.end(), 0);
    ArchiveBuilder builder;
    builder.File("sounds/long.wav", silence);
    // Entries that name one sound file use the budget separately, unlike entries that name one
    // image file, which share a texture.
    for (int i = 0; i < 4; ++i) builder.Entry("music" + std::to_string(i), "sound", "sounds/long.wav");
    Bytes zip = builder.Build();
    EXPECT_LT(zip.size(), 1u << 20);
    std::string error;
    AssetArchive* archive = AssetArchive::FromBytes(std::move(zip), "ui_assets", error);
    ASSERT_NE(archive, nullptr) << error;

    // Two clips of 110 MiB make 220 and fit into the 256 MiB; a third would make 330.
    EXPECT_NE(archive->Load<SoundClip>("music0"), nullptr);
    EXPECT_NE(archive->Load<SoundClip>("music1"), nullptr);
    LogCapture log;
    size_t assetsBefore = AssetStore::Count();
    // This clip is found to be too much through its decoded size. From then on the budget counts
    // as used, and music3 is turned away with another message and without a decode, which is why
    // the counter below covers music3 alone.
    EXPECT_EQ(archive->Load<SoundClip>("music2"), nullptr) << "the third takes the archive past its budget";
    {
        testing::AllocationCounter counter;
        EXPECT_EQ(archive->Load<SoundClip>("music3"), nullptr);
        EXPECT_LT(counter.LargestBytes(), 1u << 20) << "a spent budget refuses before decoding";
    }
    EXPECT_EQ(AssetStore::Count(), assetsBefore);
    std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("asset \"music2\" (sounds/long.wav): decoded it takes the archive's sounds past "
                             "their budget of 256 MiB"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("asset \"music3\" (sounds/long.wav): the archive's sounds have used their budget"),
              std::string::npos)
        << errors[1];
    // What was loaded within the budget stays, and loads again as the same asset.
    EXPECT_NE(archive->Load<SoundClip>("music0"), nullptr);
}

TEST_F(AssetArchiveTest, AHugeManifestIsRefusedBeforeItIsRead) {
    // 64 MiB of "[" packs into a zip of some 65 KB.
    Bytes zip = ArchiveBuilder().Manifest(std::string(64u << 20, '[')).Build();
    EXPECT_LT(zip.size(), 100u << 10);
    std::string error;
    LogCapture log;
    testing::AllocationCounter counter;
    EXPECT_EQ(AssetArchive::FromBytes(std::move(zip), "ui_assets", error), nullptr);
    // The counter starts after the zip was built, so the 64 MiB string made for the builder does
    // not count, while the whole opening does.
    EXPECT_LT(counter.LargestBytes(), 2u << 20);
    EXPECT_NE(error.find("manifest.json is 67108864 bytes, more than the 1 MiB a manifest may be"), std::string::npos)
        << error;
}

TEST_F(AssetArchiveTest, OpensAnArchiveFile) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("quorin_archive_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "ui_assets";
    {
        Bytes bytes = UiArchive().Build();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Open reads the file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string error;
    AssetArchive* archive = AssetArchive::Open(file, error);
    ASSERT_NE(archive, nullptr) << error;
    // An archive opened from disk takes the name of its file.
    EXPECT_EQ(archive->Name(), "ui_assets");
    EXPECT_NE(archive->Load<SpriteAsset>("game0"), nullptr);

    LogCapture log;
    // A file that is not there is reported like bad bytes: null, a reason for the caller and one
    // error in the log.
    EXPECT_EQ(AssetArchive::Open(folder / "missing", error), nullptr);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    std::filesystem::remove_all(folder);
}

TEST_F(AssetArchiveTest, WorldResetClosesEveryArchive) {
    // Both are handles, because the reset destroys the objects and a raw pointer could not be
    // asked afterwards whether they still exist.
    Handle<AssetArchive> archive = &OpenUi();
    Handle<SpriteAsset> sprite = archive->Load<SpriteAsset>("game0");
    // The reset must act on an archive like Unload(true): the sprite that was taken out goes
    // together with it.
    Runtime::Reset();
    EXPECT_FALSE(archive);
    EXPECT_FALSE(sprite);
    EXPECT_EQ(AssetArchive::OpenCount(), 0u);
}

}  // namespace
}  // namespace quorin
