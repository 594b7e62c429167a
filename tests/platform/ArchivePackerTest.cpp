/*
 * Packs folders of asset files into zips held in memory, and checks that a good folder reads back
 * and a faulty one is refused. ArchiveBuilder writes a folder inside the scratch folder, Pack
 * reads it, and the zip it returns is moved into AssetArchive, which opens it as a game would. An
 * empty zip is the sign of failure, with the reason in the error string.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assets/ArchivePacker.h"
#include "platform/assets/AssetArchive.h"
#include "platform/audio/SoundClip.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;

// A scratch folder per test, removed afterwards.
class ArchivePackerTest : public testing::WorldTest {
protected:
    // Must stay above the path below: members are initialised in the order of their declaration,
    // and that path is built from this folder's.
    testing::TemporaryFolder scratch;
    const std::filesystem::path folder = scratch.Path() / "ui_assets";
};

TEST_F(ArchivePackerTest, PacksAFolderThatReadsBack) {
    // Makes five entries over four files: "game0_half" names the image that "game0" brought, with
    // another cut. The unlisted note lies in the folder but in no entry.
    ArchiveBuilder()
        .Template("PanelLoad", R"({"nodes": [{"name": "PanelLoad", "image": {"sprite": "game0"}}]})")
        .Sprite("game0", 16, 16, R"("rect": [0, 0, 8, 8])")
        .Entry("game0_half", "sprite", "sprites/game0.png", R"("rect": [8, 8, 8, 8])")
        .Text("LevelConfig", R"({"levels": []})")
        .Sound("click")
        .File("notes/unlisted.txt", ArchiveBuilder::BytesOf("left out"))
        .WriteFolder(folder);
    std::string error;
    ArchivePacker::Result packed = ArchivePacker::Pack(folder, error);
    ASSERT_FALSE(packed.zip.empty()) << error;
    // The four files are the template, the image, the text and the sound; the manifest goes into
    // the zip too but is not counted.
    EXPECT_EQ(packed.assets, 5u);
    EXPECT_EQ(packed.files, 4u) << "a file shared by two entries goes in once; unlisted files stay out";

    AssetArchive* archive = AssetArchive::FromBytes(std::move(packed.zip), "ui_assets", error);
    ASSERT_NE(archive, nullptr) << error;
    // The names come back in the order in which the builder was given them.
    EXPECT_EQ(archive->AllAssetNames(),
              (std::vector<std::string>{"PanelLoad", "game0", "game0_half", "LevelConfig", "click"}));
    EXPECT_NE(archive->Load<SoundClip>("click"), nullptr);
    ASSERT_NE(archive->Load<SpriteAsset>("game0_half"), nullptr);
    // Both entries share one image, so the x of 8 shows that the second kept its own cut.
    EXPECT_EQ(archive->Load<SpriteAsset>("game0_half")->rect.x, 8);
    EXPECT_EQ(archive->Load<TextResource>("LevelConfig")->text, R"({"levels": []})");
}

TEST_F(ArchivePackerTest, RefusesFaultsAReaderWouldMeet) {
    // Holds the builder by value. The chained calls work on a temporary, which lives until the end
    // of its statement, so it has to be moved from within that statement.
    struct Case {
        const char* what;
        ArchiveBuilder folderContents;
        const char* reason;
    };
    // Filled by push_back, which moves each case in; a braced list would copy every builder.
    std::vector<Case> cases;
    cases.push_back({"no manifest", std::move(ArchiveBuilder().Text("a", "b").NoManifest()), "no manifest.json"});
    cases.push_back({"manifest that is a folder",
                     std::move(ArchiveBuilder().NoManifest().File("manifest.json/notes.txt", {})), "no manifest.json"});
    cases.push_back({"malformed manifest", std::move(ArchiveBuilder().Manifest("{\"assets\": [}")), "not valid JSON"});
    cases.push_back({"file absent", std::move(ArchiveBuilder().Entry("game0", "sprite", "sprites/game0.png")),
                     "asset \"game0\" names the file \"sprites/game0.png\", which is missing"});
    cases.push_back(
        {"unknown kind",
         std::move(ArchiveBuilder().Entry("a", "prefab", "a.json").File("a.json", ArchiveBuilder::BytesOf("{}"))),
         "unknown kind \"prefab\""});
    cases.push_back(
        {"dot-dot", std::move(ArchiveBuilder().Entry("a", "text", "../outside.txt")), "must be a relative path"});
    cases.push_back(
        {"absolute", std::move(ArchiveBuilder().Entry("a", "text", "/etc/hostname")), "must be a relative path"});
    // From here on the manifest itself is sound and the fault lies in a file's contents or in a
    // cut. Packing therefore has to decode each asset as a reader would, not just copy the files
    // the manifest names.
    cases.push_back({"image that is no PNG",
                     std::move(ArchiveBuilder()
                                   .Entry("game0", "sprite", "game0.png")
                                   .File("game0.png", ArchiveBuilder::BytesOf("GIF89a"))),
                     "asset \"game0\" (game0.png): not a PNG file"});
    // The cut ends at row 9 of an image 8 rows high.
    cases.push_back({"rect outside", std::move(ArchiveBuilder().Sprite("game0", 8, 8, R"("rect": [0, 0, 8, 9])")),
                     "rect [0, 0, 8, 9] reaches outside its 8x8 image"});
    // 4 + 8 = 12 passes the 8 pixels of the sheet's image in both directions.
    cases.push_back({"sheet rect outside",
                     std::move(ArchiveBuilder().Sheet("keys", 8, 8, R"([{"name": "key_up", "rect": [4, 4, 8, 8]}])")),
                     "sprite \"key_up\" rect [4, 4, 8, 8] reaches outside"});
    cases.push_back({"template not JSON", std::move(ArchiveBuilder().Template("PanelLoad", "{\"name\": ")),
                     "asset \"PanelLoad\" (templates/PanelLoad.json): PanelLoad: [json.exception.parse_error"});
    cases.push_back({"template naming a sprite the archive lacks",
                     std::move(ArchiveBuilder().Template(
                         "PanelTips", R"({"nodes": [{"name": "PanelTips", "image": {"sprite": "tip_bg"}}]})")),
                     "no sprite named tip_bg"});
    cases.push_back(
        {"template naming an unknown behaviour",
         std::move(ArchiveBuilder().Template(
             "PanelTips", R"({"nodes": [{"name": "PanelTips", "behaviours": [{"type": "NoSuchPanel"}]}]})")),
         "NoSuchPanel"});
    cases.push_back({"sound that is no sound",
                     std::move(ArchiveBuilder().Sound("click", ArchiveBuilder::BytesOf("RIFF...."))),
                     "asset \"click\" (sounds/click.wav)"});
    for (Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Leftovers of the case before would hide or change the fault. The second case, for one,
        // leaves a folder called manifest.json exactly where the third must write a file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        each.folderContents.WriteFolder(folder);
        std::string error;
        EXPECT_TRUE(ArchivePacker::Pack(folder, error).zip.empty());
        // The reason may be a part of the message, since some messages go on with a parser's own
        // text.
        EXPECT_NE(error.find(each.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace quorin
