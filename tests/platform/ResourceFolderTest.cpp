/*
 * Loads assets from a real folder on disk and checks what comes back and what is logged. The
 * fixture writes a small set of images, sidecars, texts and a sound before each test; the tests
 * add files of their own, build a ResourceFolder over the root and ask it by path and kind. A
 * loaded asset is kept and handed out again until it is unloaded. Two kinds of failure are told
 * apart: an absent file gives null silently, while a damaged file, a refused path or a spent image
 * budget gives null and one error.
 */
#include <filesystem>
#include <fstream>

#include "platform/assets/ResourceFolder.h"
#include "platform/audio/OggVorbisEncoder.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "support/AllocationCounter.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;

// A resources folder laid out as the app ships one, made fresh for each test.
class ResourceFolderTest : public testing::WorldTest {
protected:
    // One level down, so that a file written just outside the folder is cleared away too.
    testing::TemporaryFolder scratch;
    // Built from scratch, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const std::filesystem::path root = scratch.Path() / "Resources";

    // The base class sets up first. key.png is 32 x 16 while its sidecar cuts 16 x 16, so a load
    // that passed over the sidecar would show in the width.
    void SetUp() override {
        WorldTest::SetUp();
        Write("Sprites/key.png", ArchiveBuilder::Png(32, 16));
        Write("Sprites/key.meta.json", R"({"rect": [0, 0, 16, 16], "pixelsPerUnit": 64, "pivot": [0.5, 0]})");
        Write("Sprites/plain.png", ArchiveBuilder::Png(4, 4));
        Write("Sprites/Icons/move_up.png", ArchiveBuilder::Png(2, 2));
        Write("Sprites/keys.png", ArchiveBuilder::Png(16, 8));
        Write("Sprites/keys.meta.json", R"({"sprites": [{"name": "key_up", "rect": [0, 0, 8, 8]},
                                                       {"name": "key_down", "rect": [8, 0, 8, 8]}]})");
        Write("Config/LevelConfig.json", R"({"levels": [{"level": 1}]})");
        Write("Config/readme.txt", "hello");
        Write("Sounds/click.wav", ArchiveBuilder::Wav());
    }
    // Makes the folders on the way and replaces a file that is already there. The stream is a
    // temporary, so it is closed at the end of the statement and the file can be read as soon as
    // Write returns.
    void Write(const std::string& file, const Bytes& bytes) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string& file, std::string_view text) { Write(file, ArchiveBuilder::BytesOf(text)); }

    // Keeps the order of the assets, so the comparisons below check the order as well as the
    // names.
    static std::vector<std::string> Names(const std::vector<Asset*>& assets) {
        std::vector<std::string> names;
        for (Asset* asset : assets) names.push_back(asset->Name());
        return names;
    }
};

TEST_F(ResourceFolderTest, LoadsByPathWithoutExtension) {
    ResourceFolder folder(root);
    SpriteAsset* key = folder.Load<SpriteAsset>("Sprites/key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Name(), "key") << "named after the last piece of its path";
    EXPECT_EQ(key->rect.width, 16) << "cut by its sidecar";
    EXPECT_EQ(key->pixelsPerUnit, 64);
    EXPECT_EQ(key->pivotY, 0);

    SpriteAsset* plain = folder.Load<SpriteAsset>("Sprites/plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->rect.width, 4) << "no sidecar: the whole image";
    EXPECT_EQ(plain->pixelsPerUnit, 100);

    // A sidecar with a "sprites" list makes the image a sheet, which is asked for as a
    // SpriteSheet; its sprites are then found by the names in the list.
    SpriteSheet* keys = folder.Load<SpriteSheet>("Sprites/keys");
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(keys->Find("key_down"), nullptr);
    EXPECT_EQ(keys->Find("key_down")->rect.x, 8);

    TextResource* levels = folder.Load<TextResource>("Config/LevelConfig");
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->Name(), "LevelConfig");
    EXPECT_EQ(levels->text, R"({"levels": [{"level": 1}]})");
    EXPECT_EQ(folder.Load<TextResource>("Config/readme")->text, "hello");

    // Compares pointers: a second load gives back the asset already made, and FindSprite finds
    // that same one by its path.
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/key"), key) << "the same asset while it lives";
    EXPECT_EQ(folder.FindSprite("Sprites/key"), key);
}

TEST_F(ResourceFolderTest, LoadsSounds) {
    ResourceFolder folder(root);
    SoundClip* click = folder.Load<SoundClip>("Sounds/click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->Name(), "click");

    // A path with no WAV file falls back to an Ogg Vorbis one.
    PcmData pcm;
    // 4800 samples on one channel at 48000 a second last 0.1 s, the length expected of the loaded
    // clip. It is compared with some room, as the samples go through an encoder and back.
    pcm.sampleRate = 48000;
    pcm.channels = 1;
    pcm.samples.assign(4800, 0.25f);
    std::string error;
    Bytes ogg = OggVorbisEncoder::Encode(pcm, 0.3f, error);
    ASSERT_FALSE(ogg.empty()) << error;
    // The file is written after the folder object was made and is still found, so files may be
    // added while a folder is in use.
    Write("Sounds/dranceBgm.ogg", ogg);
    SoundClip* music = folder.Load<SoundClip>("Sounds/dranceBgm");
    ASSERT_NE(music, nullptr);
    EXPECT_NEAR(music->LengthSeconds(), 0.1, 0.01);
    EXPECT_EQ(Names(folder.LoadAll("Sounds", AssetKind::SoundClip)), (std::vector<std::string>{"click", "dranceBgm"}));
}

TEST_F(ResourceFolderTest, AbsentFilesGiveNothingSilently) {
    ResourceFolder folder(root);
    // Captures the log for all the lookups below, so the one check after them shows that none of
    // them said anything, not even where the file exists but is of another kind.
    LogCapture log;
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/missing"), nullptr);
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/key.png"), nullptr) << "paths carry no extension";
    EXPECT_EQ(folder.Load<SpriteAsset>("Config/LevelConfig"), nullptr) << "a text is no sprite";
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/keys"), nullptr) << "a sheet is no sprite";
    EXPECT_EQ(folder.Load<SpriteSheet>("Sprites/key"), nullptr) << "nor a sprite a sheet";
    EXPECT_EQ(folder.Load<TextResource>("Sprites/key.meta"), nullptr) << "sidecars are not assets";
    EXPECT_EQ(folder.Load<SoundClip>("Sounds"), nullptr) << "a folder is not an asset";
    EXPECT_EQ(folder.Load<SpriteAsset>(""), nullptr);
    EXPECT_TRUE(log.Entries().empty());

    // A root that does not exist acts like an empty folder.
    EXPECT_TRUE(ResourceFolder(root / "nowhere").LoadAll<SpriteAsset>("").empty());
}

TEST_F(ResourceFolderTest, RefusesPathsThatCouldLeaveTheFolder) {
    // Really exists next to the root, and two of the paths below lead to it. A null from them
    // therefore comes from the refusal and not from a missing file.
    Write("../outside.txt", "secret");
    ResourceFolder folder(root);
    // "./Config/readme" and "Config//readme" stay inside the folder and would reach a real file,
    // yet they are refused as well: a path has to be spelled in its plain form.
    for (const char* path : {"../outside", "Config/../../outside", "/etc/hostname", "Config\\readme", "./Config/readme",
                             "Config//readme"}) {
        SCOPED_TRACE(path);
        // Made anew for each path, so the count of one error belongs to this path alone. The
        // errors are copied before LoadAll runs, so what LoadAll may log does not enter the count.
        LogCapture log;
        EXPECT_EQ(folder.Load<TextResource>(path), nullptr);
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("refused the path"), std::string::npos) << errors[0];
        EXPECT_TRUE(folder.LoadAll<TextResource>(path).empty());
    }
}

TEST_F(ResourceFolderTest, DamagedFilesAreErrors) {
    Write("Sprites/broken.png", "not a png");
    Write("Sprites/badcut.png", ArchiveBuilder::Png(4, 4));
    // An 8 x 8 cut from a 4 x 4 image.
    Write("Sprites/badcut.meta.json", R"({"rect": [0, 0, 8, 8]})");
    Write("Sprites/typo.png", ArchiveBuilder::Png(4, 4));
    // The field lacks an "s". An unknown field is an error, so a misspelt setting is reported and
    // not silently left at its default.
    Write("Sprites/typo.meta.json", R"({"pixelPerUnit": 8})");
    Write("Sprites/sheetless.png", ArchiveBuilder::Png(4, 4));
    Write("Sprites/sheetless.meta.json", R"({"sprites": []})");
    ResourceFolder folder(root);
    struct Case {
        const char* path;
        AssetKind kind;
        // A piece of the expected message, so the wording around it may change without breaking
        // the test.
        const char* reason;
    };
    const Case cases[] = {
        {"Sprites/broken", AssetKind::Sprite, "Sprites/broken.png: not a PNG file"},
        {"Sprites/badcut", AssetKind::Sprite, "reaches outside its 4x4 image"},
        {"Sprites/typo", AssetKind::Sprite, "Sprites/typo.meta.json: unknown field \"pixelPerUnit\""},
        {"Sprites/sheetless", AssetKind::SpriteSheet, "\"sprites\""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        LogCapture log;
        EXPECT_EQ(folder.Load(each.path, each.kind), nullptr);
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(each.reason), std::string::npos) << errors[0];
    }
}

// Small PNGs can claim huge images: three of 4096 x 4096 would take 192 MiB decoded. The
// folder charges each file once from its header, so two fit, the third is refused before its
// pixels are decoded, and loading the first again costs nothing more.
TEST_F(ResourceFolderTest, DecodedImagesStayWithinTheFolderBudget) {
    // 4096 x 4096 pixels of 4 bytes are 64 MiB decoded, so two such images fill the budget of 128
    // MiB exactly, while the file itself stays under 1 MiB.
    const Bytes huge = ArchiveBuilder::Png(4096, 4096);
    EXPECT_LT(huge.size(), 1u << 20);
    for (const char* name : {"Sprites/Big/a.png", "Sprites/Big/b.png", "Sprites/Big/c.png"}) Write(name, huge);
    ResourceFolder folder(root);
    LogCapture log;
    Asset* first = folder.Load<SpriteAsset>("Sprites/Big/a");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(folder.Load<SpriteAsset>("Sprites/Big/b"), nullptr);
    // Starts after the two loads that do decode. A largest block under 2 MiB leaves room for the
    // file but not for 64 MiB of pixels, which shows that the refusal came first.
    testing::AllocationCounter counter;
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/Big/c"), nullptr);
    EXPECT_LT(counter.LargestBytes(), 2u << 20);
    const std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Resource folder: Sprites/Big/c.png: decoded it would take the folder's images past their budget of 128 MiB");
    // Unloading gives no budget back. The first image can be loaded again because its file has
    // been charged already, while the third is refused as before.
    folder.Unload(first);
    EXPECT_NE(folder.Load<SpriteAsset>("Sprites/Big/a"), nullptr);
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/Big/c"), nullptr);
    // The whole budget is spent: even a 4 x 4 image is now refused.
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/plain"), nullptr);
}

// A scene about to be built has its images decoded side by side first. What a load then gives
// is what it gives without that, sheets, sidecar cuts and failures alike; the decoding says
// nothing itself, so a damaged file is still reported once, by the load that asks for it.
TEST_F(ResourceFolderTest, ImagesDecodedAheadLoadAsTheyWouldHaveLoaded) {
    Write("Sprites/broken.png", "not a png");
    // Two folders over the same root: one decodes ahead, the other loads plainly and supplies the
    // values to compare with.
    ResourceFolder ahead(root);
    ResourceFolder plain(root);
    LogCapture log;
    // The list mixes good paths with a duplicate, a damaged file, a path that a load would refuse,
    // a missing file and an empty path. None of them may stop the rest or reach the log.
    ahead.DecodeAhead({"Sprites/key", "Sprites/keys", "Sprites/plain", "Sprites/key", "Sprites/broken",
                       "../Resources/Sprites/plain", "Sprites/missing", ""});
    EXPECT_TRUE(log.Entries().empty());

    // The last of these was not in the list, so a folder that has decoded ahead still loads other
    // images in the ordinary way.
    for (const char* path : {"Sprites/key", "Sprites/plain", "Sprites/Icons/move_up"}) {
        SCOPED_TRACE(path);
        SpriteAsset* sprite = ahead.Load<SpriteAsset>(path);
        SpriteAsset* expected = plain.Load<SpriteAsset>(path);
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(sprite->rect.x, expected->rect.x);
        EXPECT_EQ(sprite->rect.width, expected->rect.width);
        EXPECT_EQ(sprite->rect.height, expected->rect.height);
        EXPECT_EQ(sprite->pixelsPerUnit, expected->pixelsPerUnit);
        EXPECT_EQ(sprite->texture->rgba, expected->texture->rgba);
    }
    SpriteSheet* keys = ahead.Load<SpriteSheet>("Sprites/keys");
    ASSERT_NE(keys, nullptr) << "a sheet decoded ahead is still cut as a sheet";
    ASSERT_NE(keys->Find("key_down"), nullptr);
    EXPECT_EQ(keys->Find("key_down")->rect.x, 8);

    // The damaged file was in the list as well, but the single error comes from this load. The
    // other folder is never asked for it, so it adds no second line to the shared log.
    EXPECT_EQ(ahead.Load<SpriteAsset>("Sprites/broken"), nullptr);
    const std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Sprites/broken.png: not a PNG file"), std::string::npos) << errors[0];

    // What was decoded and never asked for is forgotten; a later load reads the file again.
    ahead.DecodeAhead({"Sprites/Icons/move_up"});
    ahead.DropDecodedAhead();
    EXPECT_NE(ahead.Load<SpriteAsset>("Sprites/Icons/move_up"), nullptr);
}

// Decoding ahead charges the budget as loads do, from each header before the pixels: of three
// huge images only two are decoded, and the third is refused by its load as before.
TEST_F(ResourceFolderTest, DecodingAheadKeepsToTheFolderBudget) {
    const Bytes huge = ArchiveBuilder::Png(4096, 4096);
    for (const char* name : {"Sprites/Big/a.png", "Sprites/Big/b.png", "Sprites/Big/c.png"}) Write(name, huge);
    ResourceFolder folder(root);
    LogCapture log;
    // Charges 64 MiB each for the first two, which fills the budget; the third is passed over
    // without a word.
    folder.DecodeAhead({"Sprites/Big/a", "Sprites/Big/b", "Sprites/Big/c"});
    // These two loads succeed with the budget already full, so a load that takes up an image
    // decoded ahead does not charge it a second time.
    EXPECT_NE(folder.Load<SpriteAsset>("Sprites/Big/a"), nullptr);
    EXPECT_NE(folder.Load<SpriteAsset>("Sprites/Big/b"), nullptr);
    // Counts from here so that the pixels of the first two stay out. The third load must find the
    // budget spent and stop before it asks for a block of 64 MiB.
    testing::AllocationCounter counter;
    EXPECT_EQ(folder.Load<SpriteAsset>("Sprites/Big/c"), nullptr);
    EXPECT_LT(counter.LargestBytes(), 2u << 20) << "refused before its pixels";
    const std::vector<std::string> errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Resource folder: Sprites/Big/c.png: decoded it would take the folder's images past their budget of 128 MiB");
}

TEST_F(ResourceFolderTest, LoadsAllOfAKindUnderAFolder) {
    ResourceFolder folder(root);
    EXPECT_EQ(Names(folder.LoadAll("Sprites", AssetKind::Sprite)),
              (std::vector<std::string>{"move_up", "key", "plain"}))
        << "below the folder too, in path order; the sheet is no sprite";
    EXPECT_EQ(Names(folder.LoadAll("Sprites", AssetKind::SpriteSheet)), std::vector<std::string>{"keys"});
    // A slash at the end of the folder's path is accepted.
    EXPECT_EQ(Names(folder.LoadAll("Sprites/Icons/", AssetKind::Sprite)), std::vector<std::string>{"move_up"});
    EXPECT_EQ(Names(folder.LoadAll("", AssetKind::Text)), (std::vector<std::string>{"LevelConfig", "readme"}))
        << "the whole folder, sidecars left out";
    // A folder with nothing of the kind and a folder that does not exist both give an empty list.
    EXPECT_TRUE(folder.LoadAll("Sounds", AssetKind::Sprite).empty());
    EXPECT_TRUE(folder.LoadAll("Missing", AssetKind::Text).empty());
    // LoadAll and Load share their assets, so both give the same pointer for a path.
    EXPECT_EQ(folder.LoadAll<SpriteAsset>("Sprites/Icons")[0], folder.Load<SpriteAsset>("Sprites/Icons/move_up"));
}

TEST_F(ResourceFolderTest, UnloadDestroysAndTheNextLoadReadsAgain) {
    ResourceFolder folder(root);
    // Handles and not plain pointers: a handle tests false once its asset is destroyed, so it can
    // still be asked after the unload.
    Handle<SpriteAsset> key = folder.Load<SpriteAsset>("Sprites/key");
    Handle<SpriteSheet> keys = folder.Load<SpriteSheet>("Sprites/keys");
    Handle<SpriteAsset> keyUp = keys->Find("key_up");
    folder.Unload(key.get());
    folder.Unload(keys.get());
    EXPECT_FALSE(key);
    EXPECT_FALSE(keys);
    EXPECT_FALSE(keyUp) << "a sheet goes with its sprites";

    // Replaces the sidecar between the two loads. Had the folder kept anything of the old one, the
    // value would still be 64.
    Write("Sprites/key.meta.json", R"({"pixelsPerUnit": 32})");
    SpriteAsset* reloaded = folder.Load<SpriteAsset>("Sprites/key");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->pixelsPerUnit, 32) << "read from the files again";

    // Carries the name of a text that lies in the folder, but was made here. Unload goes by the
    // asset itself and not by its name, so it warns and leaves this local object alone.
    TextResource foreign("LevelConfig", "{}");
    LogCapture log;
    folder.Unload(&foreign);
    // Null is accepted without a word, which is why one warning is expected and not two.
    folder.Unload(nullptr);
    EXPECT_EQ(log.Lines(LogLevel::Warning),
              std::vector<std::string>{"Resource folder: \"LevelConfig\" was not loaded from this folder"});
}

}  // namespace
}  // namespace quorin
