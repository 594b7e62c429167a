/*
 * Exercises a cache that loads assets from a folder on disk and files them under the last piece of
 * their path, not the whole path. The fixture writes real files into the data folder; the tests
 * then ask for assets by path, look straight into the loadedResources map and compare the captured
 * log lines. Handles show whether an asset is still alive after a release. Decoders are registered
 * through a static call outside the fixture, so the test that swaps one has to put it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/ResourceManager.h"
#include "core/App.h"
#include "platform/assets/AssetDecoder.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "platform/scene/NodeTemplate.h"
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

using testing::Error;
using testing::Warning;

// Gives a test the manager and a small Resources tree in which the name click recurs across
// folders and kinds, which is what makes the effects of a cache keyed by name visible.
class ResourceManagerTest : public testing::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        resources = App::ResMgr().get();
        // Two folders hold a "click" each: a sound in one, a sound and a text in the other.
        WriteFile("Resources/Sounds/click.wav", ArchiveBuilder::Wav(480));
        // Twice the frames of the Sounds clip, so the length tells which file was read: 480 frames
        // last 0.01 s, which is 48000 frames a second, and 960 would last 0.02 s.
        WriteFile("Resources/Effects/click.wav", ArchiveBuilder::Wav(960));
        WriteFile("Resources/Effects/click.txt", ArchiveBuilder::BytesOf("effects"));
        WriteFile("Resources/Texts/click.txt", ArchiveBuilder::BytesOf("texts"));
        WriteFile("Resources/Texts/hello.txt", ArchiveBuilder::BytesOf("hello"));
    }

    // Borrowed from the registry's handle; the fixture does not free it.
    ResourceManager* resources = nullptr;
};

TEST_F(ResourceManagerTest, TheRegistryHoldsTheManagerWithAnEmptyCache) {
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources, ResourceManager::Instance().get());
    EXPECT_EQ(resources->Node()->Name(), "ResourceManager");
    EXPECT_THAT(resources->loadedResources, IsEmpty());
    EXPECT_EQ(resources->Folder().Root(), data.Path() / "Resources");
}

// The name is whatever follows the last slash, so a path without a slash is its own name and one
// ending in a slash has an empty name.
TEST_F(ResourceManagerTest, NamesAreTheLastPieceOfThePath) {
    struct Case {
        std::string path, name;
    } cases[] = {
        {"Sounds/click", "click"}, {"click", "click"}, {"a/b/c", "c"}, {"Sounds/", ""}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceManager::GetResourceName(c.path), c.name) << c.path;
}

// A hit is decided on the name alone. When the cached asset is of another kind than the one asked
// for, the answer is null without a log line, and the cached sound keeps its place.
TEST_F(ResourceManagerTest, PathsSharingTheirLastPieceShareOneCachedAsset) {
    LogCapture log;
    SoundClip* first = resources->LoadResource<SoundClip>("Sounds/click");
    ASSERT_NE(first, nullptr);
    EXPECT_THAT(resources->loadedResources, ElementsAre(Key("click")));
    EXPECT_EQ(resources->LoadResource<SoundClip>("Sounds/click"), first);
    // The other folder's sound is never read: the name answers for it.
    EXPECT_EQ(resources->LoadResource<SoundClip>("Effects/click"), first);
    EXPECT_NEAR(first->LengthSeconds(), 0.01, 1e-6) << "the Sounds one (480 frames)";
    // Of another kind: nothing, though the folder has a text at that path.
    EXPECT_EQ(resources->LoadResource<TextResource>("Effects/click"), nullptr);
    EXPECT_EQ(resources->loadedResources.size(), 1u);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// A miss leaves no entry behind, so the same path is looked up on disk again and succeeds once the
// file has been written.
TEST_F(ResourceManagerTest, APathTheFolderLacksCachesNothingAndIsTriedAgain) {
    LogCapture log;
    EXPECT_EQ(resources->LoadResource<TextResource>("Texts/later"), nullptr);
    EXPECT_THAT(resources->loadedResources, IsEmpty());
    EXPECT_THAT(log.Entries(), IsEmpty()) << "a missing resource is not an error";

    WriteFile("Resources/Texts/later.txt", ArchiveBuilder::BytesOf("here now"));
    TextResource* later = resources->LoadResource<TextResource>("Texts/later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->text, "here now");
    EXPECT_THAT(resources->loadedResources, ElementsAre(Key("later")));
}

TEST_F(ResourceManagerTest, AnAssetFreedElsewhereIsLoadedAgain) {
    // A Handle rather than a bare pointer: it turns false once its asset is freed, so it can still
    // be tested after the release, when a pointer would dangle.
    Handle<SoundClip> first = resources->LoadResource<SoundClip>("Sounds/click");
    ASSERT_TRUE(first);
    // As the sound manager releases a clip, wherever it came from.
    ResourceFolder::UnloadAsset(first.get());
    ASSERT_FALSE(first);
    Handle<SoundClip> again = resources->LoadResource<SoundClip>("Sounds/click");
    ASSERT_TRUE(again);
    // The dead handle compares unequal to the new one, which shows that the second load made a new
    // asset.
    EXPECT_NE(again, first);
    EXPECT_EQ(resources->loadedResources.at("click"), Handle<Asset>(again));
}

TEST_F(ResourceManagerTest, LoadAllAddsOnlyNewNamesButReturnsEverything) {
    TextResource* cached = resources->LoadResource<TextResource>("Texts/click");
    ASSERT_NE(cached, nullptr);
    LogCapture log;
    // The empty path covers the whole folder. Path order puts Effects/click before Texts/click and
    // Texts/hello, which gives effects, texts, hello.
    std::vector<TextResource*> all = resources->LoadAllResources<TextResource>("");
    std::vector<std::string> texts;
    for (TextResource* text : all) texts.push_back(text->text);
    EXPECT_THAT(texts, ElementsAre("effects", "texts", "hello")) << "in path order, the cached name's other asset too";
    // Three assets came back under two names. The name click was already taken, so only hello is
    // added.
    EXPECT_THAT(resources->loadedResources, ElementsAre(Key("click"), Key("hello")));
    EXPECT_EQ(resources->loadedResources.at("click").get(), cached) << "the cached one stays";

    // The name click still belongs to a cached text here, yet the sound is returned: unlike
    // LoadResource, loading a whole folder is not blocked by an entry of another kind.
    EXPECT_THAT(resources->LoadAllResources<SoundClip>("Sounds"), ::testing::SizeIs(1));
    EXPECT_THAT(resources->LoadAllResources<SoundClip>("Nowhere"), IsEmpty());
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResourceManagerTest, BadNamesAndPathsAreWarnedAboutAndChangeNothing) {
    // Loaded before the first capture starts, as the one entry that each case must leave in place.
    resources->LoadResource<SoundClip>("Sounds/click");
    struct Case {
        std::string label;
        std::function<void()> call;
        std::string warning;
    } cases[] = {
        {"load with an empty path", [&] { EXPECT_EQ(resources->LoadResource<SoundClip>(""), nullptr); },
         "Failed to load resource: invalid resource path"},
        {"unload with an empty name", [&] { resources->UnLoadResource(""); },
         "Failed to unload resource: invalid resource name"},
        {"unload of a name not cached", [&] { resources->UnLoadResource("hello"); },
         "Failed to unload resource: resource not found"},
        {"unload by path instead of name", [&] { resources->UnLoadResource("Sounds/click"); },
         "Failed to unload resource: resource not found"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so that ElementsAre demands exactly one warning from that
        // call alone.
        LogCapture log;
        c.call();
        EXPECT_THAT(log.Entries(), ElementsAre(Warning(c.warning))) << c.label;
        EXPECT_THAT(resources->loadedResources, ElementsAre(Key("click"))) << c.label;
    }
}

TEST_F(ResourceManagerTest, UnloadsFreeTheAssetsAndALaterLoadReadsTheFileAgain) {
    // Both handles are held across the unloads: UnLoadResource must end one asset and leave the
    // other, and UnloadAllResources must end what remains.
    Handle<SoundClip> click = resources->LoadResource<SoundClip>("Sounds/click");
    Handle<TextResource> hello = resources->LoadResource<TextResource>("Texts/hello");
    ASSERT_TRUE(click && hello);
    LogCapture log;
    resources->UnLoadResource("click");
    EXPECT_FALSE(click);
    EXPECT_TRUE(hello);
    EXPECT_THAT(resources->loadedResources, ElementsAre(Key("hello")));
    Handle<SoundClip> reloaded = resources->LoadResource<SoundClip>("Sounds/click");
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded, click);

    resources->UnloadAllResources();
    EXPECT_FALSE(reloaded);
    EXPECT_FALSE(hello);
    EXPECT_THAT(resources->loadedResources, IsEmpty());
    resources->UnloadAllResources();  // an empty cache: nothing to do
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(ResourceManagerTest, AnotherFolderServesLoadsFromThenOn) {
    TemporaryFolder other;
    std::filesystem::create_directories(other.Path() / "Texts");
    other.Write("Texts/hello.txt", "other hello");
    // The given path becomes the root itself, so Texts sits directly under it with no Resources
    // level between.
    resources->UseFolder(other.Path());
    // Nothing named hello was loaded before the switch, so no cached entry can answer in place of
    // the new folder's file.
    TextResource* hello = resources->LoadResource<TextResource>("Texts/hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->text, "other hello");
    resources->UnLoadResource("hello");
    EXPECT_THAT(resources->loadedResources, IsEmpty());
}

// A template reader that fails by throwing on one text, and otherwise reads as the game's does.
constexpr std::string_view kThrowingTemplate = R"({"throws": true})";
// Takes the place of the registered template reader. Only bytes equal to the whole of
// kThrowingTemplate throw; others go to NodeTemplate::Parse, which is given the error string as
// well. The name is read for the message before the line that moves it away.
std::unique_ptr<Asset> ReadTemplateOrThrow(ByteView bytes, std::string name, AssetSource* sprites, std::string& error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text == kThrowingTemplate) throw std::runtime_error("the template reader broke on " + name);
    return NodeTemplate::Parse(text, std::move(name), sprites, error);
}
// The same reading without the throw, registered again when the test ends.
std::unique_ptr<Asset> ReadTemplate(ByteView bytes, std::string name, AssetSource* sprites, std::string& error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return NodeTemplate::Parse(text, std::move(name), sprites, error);
}

TEST_F(ResourceManagerTest, AFailureThrownWhileLoadingIsCaughtAndLogged) {
    WriteFile("Resources/Templates/broken.json", ArchiveBuilder::BytesOf(kThrowingTemplate));
    WriteFile("Resources/Templates/fine.json", ArchiveBuilder::BytesOf(R"({"nodes": [{"name": "fine"}]})"));
    AssetDecoder::Register(AssetKind::NodeTemplate, &ReadTemplateOrThrow);
    // The registration would outlast the test, so a destructor undoes it on leaving the scope,
    // even through an exception.
    struct Restore {
        ~Restore() { AssetDecoder::Register(AssetKind::NodeTemplate, &ReadTemplate); }
    } restore;

    LogCapture log;
    EXPECT_EQ(resources->LoadResource<NodeTemplate>("Templates/broken"), nullptr);
    // The exception's own text follows the manager's prefix. The reader was handed the name
    // broken, not the path Templates/broken.
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Failed to load resource: the template reader broke on broken")));
    EXPECT_THAT(resources->loadedResources, IsEmpty());
    // This file passes through the same replaced reader, whose text comparison fails, so it is
    // parsed as usual.
    EXPECT_NE(resources->LoadResource<NodeTemplate>("Templates/fine"), nullptr) << "the manager goes on";
}

}  // namespace
}  // namespace quorin
