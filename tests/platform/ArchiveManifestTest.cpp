/*
 * Turns manifest text into a list of entries and checks which texts are refused, and with which
 * reason. Parse gives a value that tests false on a fault and puts the reason in the error string,
 * so each test looks at that value before using the entries. The later tests call the rule on file
 * names, the fitting of a cut to an image and the search for missing files by themselves. No
 * archive is opened here: manifests are literals, the image has only a size, and a lambda answers
 * whether a file is present.
 */
#include <gtest/gtest.h>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/Image.h"

namespace quorin {
namespace {

// The entry text is pasted in as it stands, so "7" gives a list holding a number, and two objects
// with a comma between them give two entries.
std::string Manifest(const std::string& entry) { return R"({"assets": [)" + entry + "]}"; }

TEST(ArchiveManifestTest, ReadsEntriesWithTheirCuts) {
    std::string error;
    auto manifest = ArchiveManifest::Parse(R"({"assets": [
        {"name": "PanelLoad", "kind": "template", "file": "templates/PanelLoad.json"},
        {"name": "game0", "kind": "sprite", "file": "sprites/game0.png",
         "rect": [0, 2, 64, 96], "pixelsPerUnit": 50, "pivot": [0.25, 1]},
        {"name": "game1", "kind": "sprite", "file": "sprites/game1.png"},
        {"name": "keys", "kind": "spritesheet", "file": "sprites/keys.png", "pixelsPerUnit": 10,
         "sprites": [{"name": "key_up", "rect": [0, 0, 8, 8]},
                     {"name": "key_down", "rect": [8, 0, 8, 8], "pixelsPerUnit": 20, "pivot": [0, 0]}]},
        {"name": "click", "kind": "sound", "file": "sounds/click.wav"},
        {"name": "LevelConfig", "kind": "text", "file": "config/LevelConfig.json"}]})",
                                           error);
    // Stops the test here on a refusal, since the lines below dereference the manifest.
    ASSERT_TRUE(manifest) << error;
    ASSERT_EQ(manifest->entries.size(), 6u);
    // Entries keep the order of the text: index 4 is "click" and index 5 "LevelConfig". The sheet
    // "keys" counts as one entry, whatever it holds, which makes six.
    EXPECT_EQ(manifest->entries[0].kind, AssetKind::NodeTemplate);
    EXPECT_EQ(manifest->entries[4].kind, AssetKind::SoundClip);
    EXPECT_EQ(manifest->entries[5].file, "config/LevelConfig.json");

    const ArchiveEntry* game0 = manifest->Find("game0");
    ASSERT_NE(game0, nullptr);
    // A single sprite has no name of its own in the manifest; its cut takes the entry's, so that
    // later messages can name it.
    EXPECT_EQ(game0->sprite.name, "game0");
    ASSERT_TRUE(game0->sprite.rect);
    EXPECT_EQ(game0->sprite.rect->y, 2);
    EXPECT_EQ(game0->sprite.rect->height, 96);
    EXPECT_EQ(game0->sprite.pixelsPerUnit, 50);
    EXPECT_EQ(game0->sprite.pivotX, 0.25f);
    EXPECT_EQ(game0->sprite.pivotY, 1);

    const ArchiveEntry* game1 = manifest->Find("game1");
    // The rectangle stays empty because the manifest does not know the image's size; RectInImage
    // fills it in once the image is there. The 100 pixels per unit and the pivot of 0.5 are the
    // defaults.
    EXPECT_FALSE(game1->sprite.rect) << "the whole image";
    EXPECT_EQ(game1->sprite.pixelsPerUnit, 100);
    EXPECT_EQ(game1->sprite.pivotX, 0.5f);

    const ArchiveEntry* keys = manifest->Find("keys");
    ASSERT_EQ(keys->sprites.size(), 2u);
    // "key_up" gives no value, so it gets the sheet's 10 and not the general 100, while "key_down"
    // overrides that with 20. The sheet gives no pivot, so "key_up" falls back to 0.5.
    EXPECT_EQ(keys->sprites[0].pixelsPerUnit, 10) << "the sheet's value is its sprites' default";
    EXPECT_EQ(keys->sprites[0].pivotX, 0.5f);
    EXPECT_EQ(keys->sprites[1].pixelsPerUnit, 20);
    EXPECT_EQ(keys->sprites[1].pivotX, 0);
    EXPECT_EQ(manifest->Find("key_up"), nullptr) << "sheet sprites are not entries";
}

TEST(ArchiveManifestTest, RefusesFaultsNamingTheEntry) {
    struct Case {
        std::string manifest;
        const char* reason;
    };
    // The cases go from the whole text inwards: JSON, the top object, an entry's fields, its file
    // name, its cut, and names used twice. An entry without a usable name is reported by its index
    // ("entry 0"), others by name. Each reason is only a part of the message, so wording around it
    // may change.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[1, 2]", "needs an \"assets\" list"},
        {R"({"assets": {}})", "needs an \"assets\" list"},
        {R"({"assets": [], "extra": 1})", "unknown field \"extra\""},
        {Manifest("7"), "entry 0: is not an object"},
        {Manifest(R"({"kind": "text", "file": "a.txt"})"), "entry 0: needs a \"name\""},
        {Manifest(R"({"name": "", "kind": "text", "file": "a.txt"})"), "needs a \"name\""},
        {Manifest(R"({"name": "ui/click", "kind": "text", "file": "a.txt"})"), "without \"/\""},
        {Manifest(R"({"name": "click\u0085", "kind": "text", "file": "a.txt"})"), "control characters"},
        {Manifest(R"({"name": "click", "kind": "text", "file": "a\u009b.txt"})"), "must be a relative path"},
        {Manifest(R"({"name": "click", "file": "a.txt"})"), "asset \"click\": needs a \"kind\""},
        {Manifest(R"({"name": "bgm", "kind": "music", "file": "a.ogg"})"), "asset \"bgm\": unknown kind \"music\""},
        {Manifest(R"({"name": "click", "kind": "sound"})"), "needs a \"file\""},
        {Manifest(R"({"name": "a", "kind": "text", "file": "../a.txt"})"), "must be a relative path"},
        {Manifest(R"({"name": "a", "kind": "text", "file": "/etc/passwd"})"), "must be a relative path"},
        {Manifest(R"({"name": "a", "kind": "text", "file": "config\\a.txt"})"), "must be a relative path"},
        {Manifest(R"({"name": "a", "kind": "text", "file": "a.txt", "rect": [0, 0, 1, 1]})"),
         "unknown field \"rect\" for a text"},
        {Manifest(R"({"name": "a", "kind": "sprite", "file": "a.png", "pixelPerUnit": 1})"),
         "unknown field \"pixelPerUnit\" for a sprite"},
        {Manifest(R"({"name": "a", "kind": "sprite", "file": "a.png", "rect": [0, 0, 1]})"),
         "\"rect\" must be [x, y, width, height]"},
        {Manifest(R"({"name": "a", "kind": "sprite", "file": "a.png", "rect": [0, 0, 0, 4]})"),
         "a width and height above 0"},
        {Manifest(R"({"name": "a", "kind": "sprite", "file": "a.png", "rect": [-1, 0, 2, 4]})"),
         "x and y of 0 or more"},
        {Manifest(R"({"name": "a", "kind": "sprite", "file": "a.png", "pixelsPerUnit": 0})"),
         "\"pixelsPerUnit\" must be a number above 0"},
        {Manifest(R"({"name": "a", "kind": "sprite", "file": "a.png", "pivot": "middle"})"),
         "\"pivot\" must be [x, y]"},
        {Manifest(R"({"name": "keys", "kind": "spritesheet", "file": "k.png"})"), "needs a non-empty \"sprites\" list"},
        {Manifest(
             R"({"name": "keys", "kind": "spritesheet", "file": "k.png", "sprites": [{"name": "up"}, {"name": "up"}]})"),
         "asset \"keys\": sprite \"up\" is listed twice"},
        {Manifest(
             R"({"name": "keys", "kind": "spritesheet", "file": "k.png", "sprites": [{"name": "up", "size": 3}]})"),
         "sprite \"up\": unknown field \"size\""},
        {Manifest(R"({"name": "a", "kind": "text", "file": "a.txt"}, {"name": "a", "kind": "sound", "file": "a.wav"})"),
         "asset \"a\" is listed twice"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.manifest);
        std::string error;
        EXPECT_FALSE(ArchiveManifest::Parse(each.manifest, error));
        EXPECT_NE(error.find(each.reason), std::string::npos) << error;
        // Searching backwards from position 0 can match only at the start, so this asks that the
        // message begin with "manifest.json".
        EXPECT_EQ(error.rfind("manifest.json", 0), 0u) << error;
    }
}

TEST(ArchiveManifestTest, SafeFileNamesStayInside) {
    // Dots matter only when they make up a whole path segment, so "..a" and "a..b/c" pass. Letters
    // outside ASCII pass too, and so does U+00A0, the first character after the control range that
    // ends at U+009F.
    for (const char* safe :
         {"a", "sprites/game0.png", "a/b/c.json", "..a", "a..b/c", ".hidden", "按键/上.png", "é\u00a0ü"})
        EXPECT_TRUE(ArchiveManifest::IsSafeFileName(safe)) << safe;
    // A segment that is empty, "." or ".." is refused even where the path would end up inside, as
    // "a/./b" does. Backslashes and colons are refused because some platforms read them as
    // separators or drive letters.
    for (const char* unsafe : {"", "/", "/etc/passwd", "..", "../a", "a/../../b", "a/..", "./a", "a/./b", "a//b", "a/",
                               "a\\..\\b", "C:/windows", "c:a", "a\nb", "a\x7f", "a\u0085b"})
        EXPECT_FALSE(ArchiveManifest::IsSafeFileName(unsafe)) << unsafe;
}

TEST(ArchiveManifestTest, RectanglesMustLieInTheirImage) {
    // Only the size is set: the check needs no pixels.
    Image image;
    image.width = 16;
    image.height = 8;
    struct Case {
        std::optional<PixelRect> rect;
        bool fits;
    };
    // A cut may touch the far edges but not cross them: 8 + 8 = 16 and 4 + 4 = 8 fit a 16x8 image,
    // while 8 + 9 = 17 is too wide and 1 + 8 = 9 too tall.
    const Case cases[] = {
        {std::nullopt, true},           {PixelRect{0, 0, 16, 8}, true},  {PixelRect{8, 4, 8, 4}, true},
        {PixelRect{8, 4, 9, 4}, false}, {PixelRect{0, 1, 16, 8}, false},
    };
    for (const Case& each : cases) {
        SpriteCut cut;
        cut.name = "key_up";
        cut.rect = each.rect;
        PixelRect rect;
        std::string error;
        EXPECT_EQ(ArchiveManifest::RectInImage(cut, image, rect, error), each.fits) << error;
        if (each.fits) {
            // Without a rectangle the result is the whole image, hence 16.
            EXPECT_EQ(rect.width, each.rect ? each.rect->width : 16);
        } else {
            EXPECT_NE(error.find("\"key_up\""), std::string::npos) << error;
        }
    }
}

TEST(ArchiveManifestTest, CheckFilesPresentNamesTheMissingFile) {
    std::string error;
    auto manifest = ArchiveManifest::Parse(
        Manifest(R"({"name": "a", "kind": "text", "file": "a.txt"}, {"name": "b", "kind": "text", "file": "b.txt"})"),
        error);
    ASSERT_TRUE(manifest) << error;
    EXPECT_TRUE(manifest->CheckFilesPresent([](const std::string&) { return true; }, error));
    // Only "a.txt" is present, so the search gets past the first entry and stops at "b". The
    // message is compared whole; the packer's and the archive's tests expect the same wording.
    EXPECT_FALSE(manifest->CheckFilesPresent([](const std::string& file) { return file == "a.txt"; }, error));
    EXPECT_EQ(error, "asset \"b\" names the file \"b.txt\", which is missing");
}

}  // namespace
}  // namespace quorin
