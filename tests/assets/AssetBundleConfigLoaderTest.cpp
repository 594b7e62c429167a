/*
 * Drives the configuration loader against real files in a temporary folder and compares both what
 * it returns and each line it logs. The fixture starts the test world, creates the folder, takes
 * the loader from the registry and points it at that folder, in that order, before a test writes
 * its files. Loading by name gives an optional result, while loading everything is judged by its
 * log alone. For that reason most tests open a log capture just before the call, so that lines
 * from the preparation stay out of the comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetBundleConfig.h"
#include "assets/AssetBundleConfigGenerator.h"
#include "assets/AssetBundleConfigLoader.h"
#include "core/App.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::StartsWith;

using testing::Error;
using testing::Info;

// Matches one log entry by exact level and by a text matcher, for lines whose tail the tests don't
// pin, such as a parser's reason. Passing on result_listener keeps the inner matcher's explanation
// in a failure message.
MATCHER_P2(Line, level, matcher, "") {
    return arg.level == level && ::testing::ExplainMatchResult(matcher, arg.text, result_listener);
}

// A valid configuration of two rows. The count shows up again in the expected "2 bundles" lines,
// so adding a row here means changing those too.
constexpr const char* kTwoRows = R"({"bundles": [
    {"ConfigName": "ui", "AssetName": "btn_start", "AssetPath": "Assets/UI/start.png"},
    {"ConfigName": "ui", "AssetName": "btn_stop", "AssetPath": "Assets/UI/stop.png"}]})";

class AssetBundleConfigLoaderTest : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The trailing slash belongs to the value: tests build expected paths as folder +
        // "b_config.json", with no separator of their own.
        folder = (scratch.Path() / "configs/").string();
        fs::create_directories(folder);
        loader = App::assetBundleConfig().get();
        ASSERT_NE(loader, nullptr);
        loader->SetConfigDirectory(folder);
    }

    void WriteConfig(const std::string& file, const std::string& text) const { scratch.Write("configs/" + file, text); }

    testing::TemporaryFolder scratch;
    std::string folder;
    // Borrowed from the registry, which keeps the handle; the fixture doesn't delete it.
    AssetBundleConfigLoader* loader = nullptr;
};

TEST_F(AssetBundleConfigLoaderTest, IsTheRegistrysManager) {
    EXPECT_EQ(loader, AssetBundleConfigLoader::Instance().get());
}

TEST_F(AssetBundleConfigLoaderTest, ReadsBackWhatTheGeneratorWroteAndReportsItAlone) {
    // The spaces around btn_stop are deliberate. The entry is expected back without them, so the
    // round trip also covers trimming.
    scratch.Write("tables/ui.csv",
                  "ui,btn_start,Assets/UI/start.png\nui, btn_stop ,Assets/UI/stop.png\nui,bg,bg.png\n");
    AssetBundleConfigGenerator* generator = SceneNode::Create("Tools")->AddComponent<AssetBundleConfigGenerator>(
        (scratch.Path() / "tables").string(), folder);
    LogCapture log;
    ASSERT_TRUE(generator->GenerateAssetBundleConfigs());
    // Drops whatever the generator logged, so the final comparison sees the loader's lines alone.
    log.Clear();

    std::optional<AssetBundleConfig> config = loader->LoadConfigByName("ui");
    ASSERT_TRUE(config);
    EXPECT_THAT(config->bundles, Optional(ElementsAre(AssetBundleInfo{"ui", "btn_start", "Assets/UI/start.png"},
                                                      AssetBundleInfo{"ui", "btn_stop", "Assets/UI/stop.png"},
                                                      AssetBundleInfo{"ui", "bg", "bg.png"})));
    loader->LoadAllConfigs();
    // One line for two calls: a successful load by name is silent, and the success line comes from
    // loading the whole folder.
    EXPECT_THAT(log.Entries(), ElementsAre(Info("Loaded config for ui: 3 bundles")));
}

TEST_F(AssetBundleConfigLoaderTest, AMissingConfigIsAnErrorAndGivesNothing) {
    LogCapture log;
    EXPECT_EQ(loader->LoadConfigByName("levels"), std::nullopt);
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Config file levels_config.json not found.")));
}

TEST_F(AssetBundleConfigLoaderTest, RefusesANameThatCouldReadOutsideTheFolder) {
    // A readable configuration beside the folder, which a name with ".." would reach.
    scratch.Write("outside_config.json", kTwoRows);
    // These files exist and parse, so a refusal can't be mistaken for a file that wasn't found.
    scratch.Write("configs/sub/inner_config.json", kTwoRows);
    // Both kinds of slash are covered, on every platform. The last name is built with an explicit
    // length of 4 (u, i, NUL, x); without it the string would end at the NUL and become the
    // harmless "ui".
    const std::vector<std::string> names = {"../outside", "..\\outside", "..",         "a/b",
                                            "sub/inner",  "/etc/passwd", "sub\\inner", std::string("ui\0x", 4)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_EQ(loader->LoadConfigByName(name), std::nullopt);
        // Exactly one error, quoting the name in full. For the last case that includes the NUL and
        // the x behind it.
        EXPECT_THAT(log.Entries(), ElementsAre(Line(LogLevel::Error, HasSubstr("\"" + name + "\""))));
    }
}

TEST_F(AssetBundleConfigLoaderTest, ReportsEveryFileInNameOrderAndGoesOnAfterAFailure) {
    WriteConfig("a_config.json", kTwoRows);
    // From here on the files fail in different ways: cut-off JSON, no list, a wrong field type,
    // too many bytes, a null list. An empty list in e is a success with 0 bundles.
    WriteConfig("b_config.json", "{\"bundles\": [");
    WriteConfig("c_config.json", "{}");
    WriteConfig("d.json", kTwoRows);  // read as configuration "d", whose file is d_config.json
    WriteConfig("e_config.json", R"({"bundles": []})");
    WriteConfig("f_config.json", R"({"bundles": [{"ConfigName": 7}]})");
    // One byte above the limit, the smallest size that must be refused. Spaces are enough, because
    // the expected error is about size and not about content.
    WriteConfig("g_config.json", std::string(AssetBundleConfigGenerator::kMaxConfigFileBytes + 1, ' '));
    WriteConfig("h_config.json", R"({"bundles": null})");
    // Not configuration files.
    WriteConfig("notes.txt", "{}");
    // A folder whose name fits the pattern. No line is expected for it, so entries that aren't
    // regular files must be passed over.
    fs::create_directories(folder + "folder_config.json");
    WriteConfig("z_config.json", kTwoRows);

    LogCapture log;
    loader->LoadAllConfigs();
    // A failed file gives two lines, the precise reason and then the summary by name. The z line
    // at the end shows that none of the failures before it stopped the walk.
    EXPECT_THAT(
        log.Entries(),
        ElementsAre(
            Info("Loaded config for a: 2 bundles"),
            Line(LogLevel::Error,
                 StartsWith("Config file " + folder + "b_config.json is not an archive configuration: ")),
            Error("Failed to load config for b"),
            Error("Config file " + folder + "c_config.json holds no bundles list"),
            Error("Failed to load config for c"), Error("Config file d_config.json not found."),
            Error("Failed to load config for d"), Info("Loaded config for e: 0 bundles"),
            Line(LogLevel::Error,
                 AllOf(StartsWith("Config file " + folder + "f_config.json is not an archive configuration: "),
                       HasSubstr("bundles[0].ConfigName"))),
            Error("Failed to load config for f"),
            Line(LogLevel::Error, AllOf(StartsWith("Config file not read: cannot read " + folder + "g_config.json: "),
                                        HasSubstr("more than such a file ever holds"))),
            Error("Failed to load config for g"),
            Error("Config file " + folder + "h_config.json holds no bundles list"),
            Error("Failed to load config for h"), Info("Loaded config for z: 2 bundles")));
}

TEST_F(AssetBundleConfigLoaderTest, AnEmptyFolderLogsNothing) {
    LogCapture log;
    loader->InitAssetBundleConfigLoader();
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(AssetBundleConfigLoaderTest, AMissingFolderIsCreatedAfterAWarning) {
    const std::string missing = (scratch.Path() / "streaming/AssetBundleConfigs/").string();
    loader->SetConfigDirectory(missing);
    {
        LogCapture log;
        loader->InitAssetBundleConfigLoader();
        EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{
                                       LogLevel::Warning, "Directory " + missing + " does not exist. Creating it..."}));
        EXPECT_TRUE(fs::is_directory(missing));
    }
    // A second capture for a second call: the folder exists by now, so the warning must not come
    // again.
    LogCapture again;
    loader->InitAssetBundleConfigLoader();
    EXPECT_THAT(again.Entries(), IsEmpty());
}

TEST_F(AssetBundleConfigLoaderTest, ListingAMissingFolderIsAnErrorNamingIt) {
    const std::string missing = (scratch.Path() / "gone/").string();
    loader->SetConfigDirectory(missing);
    LogCapture log;
    // Unlike InitAssetBundleConfigLoader, listing must not create the folder; the last check holds
    // it to that.
    loader->LoadAllConfigs();
    EXPECT_THAT(log.Entries(), ElementsAre(Error("Config folder " + missing + " does not exist")));
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace quorin
