/*
 * Runs the config generator over CSV files in a temporary folder and checks what it leaves behind:
 * the JSON files and their rows, the log lines and the returned result. The fixture prepares the
 * folders and a generator in the scene; a test writes its tables, runs the generator and compares.
 * Log lines show the order of writing, while the folder listing shows that no other file appeared.
 * A refused name or table must make the result false without stopping the remaining work.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetBundleConfig.h"
#include "assets/AssetBundleConfigGenerator.h"
#include "assets/CsvTable.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/JsonRecord.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {

// googletest finds PrintTo through the argument's namespace, so it stands beside the row type and
// outside the unnamed namespace below. A failed comparison then shows a row as {"ui", "a", "p"}.
inline void PrintTo(const AssetBundleInfo& row, std::ostream* out) {
    *out << "{\"" << row.ConfigName << "\", \"" << row.AssetName << "\", \"" << row.AssetPath << "\"}";
}

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Rows = std::vector<AssetBundleInfo>;
// A configuration's name and the rows its file holds.
using Written = std::pair<std::string, Rows>;

class AssetBundleConfigGeneratorTest : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        tables = scratch.Path() / "tables";
        fs::create_directories(tables);
        // Missing, with a missing parent: the generator makes both.
        out = scratch.Path() / "streaming" / "configs/";
        generator = SceneNode::Create("Tools")->AddComponent<AssetBundleConfigGenerator>();
        generator->SetInputDirectory(tables.string());
        generator->SetOutputDirectory(out.string());
    }

    void WriteTable(const std::string& name, const std::string& text) const { scratch.Write("tables/" + name, text); }

    // `out` ends in a slash and the path operator adds no second one, so "ui" gives a path ending
    // in streaming/configs/ui_config.json. The log lines are compared with this exact text.
    std::string PathOf(const std::string& configName) const { return (out / (configName + "_config.json")).string(); }

    std::optional<AssetBundleConfig> ReadConfig(const std::string& configName) const {
        // PathOf starts with the scratch folder, while Read takes a path relative to it.
        std::string text = scratch.Read(fs::relative(PathOf(configName), scratch.Path()).string());
        AssetBundleConfig config;
        std::string error;
        // Text that does not parse as a configuration gives nothing, so a caller has to test the
        // result before using its rows.
        if (!JsonRecord::Read(text, config, error)) return std::nullopt;
        return config;
    }

    // Every file below the scratch folder other than the tables, relative to it.
    std::vector<std::string> FilesOutsideTables() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(scratch.Path())) {
            // Folders are not listed, so an output folder that was made but left empty adds
            // nothing.
            if (!entry.is_regular_file()) continue;
            std::string relative = fs::relative(entry.path(), scratch.Path()).string();
            if (!relative.starts_with("tables/")) files.push_back(relative);
        }
        // Directory iteration has no fixed order; sorting makes the list comparable.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The files written, in the order their lines were logged, each holding exactly its rows.
    void ExpectWritten(const std::vector<Written>& expected, const LogCapture& log) const {
        std::vector<LogCapture::Entry> lines;
        std::vector<std::string> files;
        for (const auto& [name, rows] : expected) {
            lines.push_back({LogLevel::Info, "Generated config file: " + PathOf(name)});
            files.push_back(fs::relative(PathOf(name), scratch.Path()).string());
            std::optional<AssetBundleConfig> config = ReadConfig(name);
            // A failed ASSERT leaves this helper but not the test that called it: the remaining
            // checks of this case are skipped, and the next case still runs.
            ASSERT_TRUE(config) << name;
            ASSERT_TRUE(config->bundles) << name;
            EXPECT_THAT(*config->bundles, ElementsAreArray(rows)) << name;
        }
        // Compared in the order given, before `files` is sorted, because the order of writing is
        // part of what is expected.
        EXPECT_THAT(log.Entries(), ElementsAreArray(lines));
        std::sort(files.begin(), files.end());
        EXPECT_THAT(FilesOutsideTables(), ElementsAreArray(files));
    }

    testing::TemporaryFolder scratch;
    fs::path tables;
    fs::path out;
    // Never deleted here: the component belongs to the "Tools" node made in SetUp.
    AssetBundleConfigGenerator* generator = nullptr;
};

// One table's text and the files it must give. `written` is ordered by the first row of each
// configuration, which is also the expected order of the log lines.
struct TableCase {
    const char* description;
    std::string text;
    std::vector<Written> written;
};

TEST_F(AssetBundleConfigGeneratorTest, TurnsOneTableIntoOneFilePerConfigInFirstOccurrenceOrder) {
    // Some of the texts, traced: "ui,only_two" and "," split into two pieces and are skipped,
    // while "ui,x," has an empty third piece and is kept. The quoted line splits at each comma
    // into "ui" with its quotes, "a with one, b" with one, and c, which is a fourth piece and
    // ignored. The text with mixed line ends stops without one, and its last row still counts.
    const std::vector<TableCase> cases = {
        {"blanks around pieces are removed and rows keep their line order",
         "ui, btn_start , Assets/UI/start.png\n  ui\t,btn_stop,  Assets/UI/stop.png  \n",
         {{"ui", {{"ui", "btn_start", "Assets/UI/start.png"}, {"ui", "btn_stop", "Assets/UI/stop.png"}}}}},
        {"a header line is a row like any other",
         "ConfigName,AssetName,AssetPath\nui,a,p\n",
         {{"ConfigName", {{"ConfigName", "AssetName", "AssetPath"}}}, {"ui", {{"ui", "a", "p"}}}}},
        {"lines of fewer than three pieces are skipped, pieces after the third ignored",
         "ui,only_two\n\n,\n   \nui,b,c,d,e\nui,x,\n",
         {{"ui", {{"ui", "b", "c"}, {"ui", "x", ""}}}}},
        {"an empty or blank name is the configuration of the empty name",
         " ,a,p\n,b,q\n",
         {{"", {{"", "a", "p"}, {"", "b", "q"}}}}},
        {"B's rows before A's: B's file is written and logged first",
         "B,x,1\nA,y,2\nB,z,3\n",
         {{"B", {{"B", "x", "1"}, {"B", "z", "3"}}}, {"A", {{"A", "y", "2"}}}}},
        {"names are compared exactly", "ui,a,1\nUI,b,2\n", {{"ui", {{"ui", "a", "1"}}}, {"UI", {{"UI", "b", "2"}}}}},
        {"lines end at CRLF, CR or LF; a byte order mark is not part of the first name",
         "\xEF\xBB\xBFui,a,1\r\nui,b,2\rui,c,3\nui,d,4",
         {{"ui", {{"ui", "a", "1"}, {"ui", "b", "2"}, {"ui", "c", "3"}, {"ui", "d", "4"}}}}},
        {"quotes neither group nor escape: every comma separates",
         "\"ui\",\"a,b\",c\n",
         {{"\"ui\"", {{"\"ui\"", "\"a", "b\""}}}}},
        {"names and paths in any script",
         "界面,开始按钮,Assets/界面/开始.png\n",
         {{"界面", {{"界面", "开始按钮", "Assets/界面/开始.png"}}}}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case overwrites the same table, but configurations from the case before would stay
        // in the output folder and spoil the file listing.
        fs::remove_all(scratch.Path() / "streaming");
        WriteTable("table.csv", c.text);
        // A new capture for each case, so it holds the lines of this run only.
        LogCapture log;
        EXPECT_TRUE(generator->GenerateAssetBundleConfigs());
        ExpectWritten(c.written, log);
    }
}

TEST_F(AssetBundleConfigGeneratorTest, WritesTheIndentedJsonFormWithOnlyTheBundlesMember) {
    WriteTable("ui.csv", "ui,btn_start,Assets/UI/start.png\n");
    LogCapture log;
    ASSERT_TRUE(generator->GenerateAssetBundleConfigs());
    // The whole text is compared, which fixes the indent of four spaces, the order of the members
    // and the absence of a final line break.
    EXPECT_EQ(scratch.Read("streaming/configs/ui_config.json"),
              "{\n"
              "    \"bundles\": [\n"
              "        {\n"
              "            \"ConfigName\": \"ui\",\n"
              "            \"AssetName\": \"btn_start\",\n"
              "            \"AssetPath\": \"Assets/UI/start.png\"\n"
              "        }\n"
              "    ]\n"
              "}");
}

TEST_F(AssetBundleConfigGeneratorTest, ATableOfALaterNameReplacesAConfigOfAnEarlierOneAndOthersAreLeftAlone) {
    // Made in an order that is neither the name order nor its reverse, as a folder may list them.
    WriteTable("b.csv", "ui,b,2\nsounds,click,Assets/click.wav\n");
    WriteTable("c.csv", "ui,c,3\n");
    WriteTable("a.csv", "ui,a,1\nui,a2,1\n");
    // Not tables: other extensions, a subfolder, a folder named like a table.
    WriteTable("notes.txt", "ignored,x,y\n");
    // The extension is matched exactly, so capitals do not make a table.
    WriteTable("UPPER.CSV", "ignored,x,y\n");
    WriteTable("sub/deeper.csv", "ignored,x,y\n");
    fs::create_directories(tables / "folder.csv");
    // An earlier run's file of a configuration and a file of no configuration.
    scratch.Write("streaming/configs/ui_config.json", "stale");
    scratch.Write("streaming/configs/keep.txt", "kept");

    LogCapture log;
    EXPECT_TRUE(generator->GenerateAssetBundleConfigs());

    // Tables are taken in name order and each writes its own files: a.csv writes ui, b.csv writes
    // ui and then sounds, c.csv writes ui. That makes four lines for two files, and c's row is the
    // one that remains.
    EXPECT_THAT(log.Lines(LogLevel::Info),
                ElementsAre("Generated config file: " + PathOf("ui"), "Generated config file: " + PathOf("ui"),
                            "Generated config file: " + PathOf("sounds"), "Generated config file: " + PathOf("ui")));
    EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
    // The last table's rows alone: tables are not merged.
    EXPECT_THAT(*ReadConfig("ui")->bundles, ElementsAre(AssetBundleInfo{"ui", "c", "3"}));
    // Only b.csv has this name, so c.csv, which is read later, must leave the file in place.
    EXPECT_THAT(*ReadConfig("sounds")->bundles, ElementsAre(AssetBundleInfo{"sounds", "click", "Assets/click.wav"}));
    EXPECT_EQ(scratch.Read("streaming/configs/keep.txt"), "kept");
    EXPECT_THAT(FilesOutsideTables(), ElementsAre("streaming/configs/keep.txt", "streaming/configs/sounds_config.json",
                                                  "streaming/configs/ui_config.json"));
}

TEST_F(AssetBundleConfigGeneratorTest, RefusesANameThatCouldLeaveTheOutputFolderAndWritesTheRest) {
    // Two dots are refused anywhere in a name, even in "a..b", which has no separator. The last
    // name is built with its length because it contains a zero character; from the bare literal it
    // would end at "ab".
    const std::vector<std::string> names = {
        "a/b", "..\\x", "..", "../escape", "x\\y", "/abs", "a..b", "sub/..", std::string("ab\0cd", 5)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::remove_all(scratch.Path() / "streaming");
        const std::string table = (tables / "table.csv").string();
        // The refused name stands on two lines between two good ones. "later" shows that the rest
        // of the table is still handled, and the single error expected below shows that a name is
        // reported once, not once per row.
        WriteTable("table.csv", "good,a,b\n" + name + ",x,y\n" + name + ",z,w\nlater,c,d\n");
        LogCapture log;
        // One refused name makes the result false although two files are written.
        EXPECT_FALSE(generator->GenerateAssetBundleConfigs());

        EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre(AllOf(HasSubstr("\"" + name + "\""), HasSubstr(table))));
        EXPECT_THAT(log.Lines(LogLevel::Info), ElementsAre("Generated config file: " + PathOf("good"),
                                                           "Generated config file: " + PathOf("later")));
        EXPECT_THAT(FilesOutsideTables(),
                    ElementsAre("streaming/configs/good_config.json", "streaming/configs/later_config.json"));
    }
}

TEST_F(AssetBundleConfigGeneratorTest, AMissingTableFolderIsAnErrorNamingItAndNothingIsWritten) {
    // The trailing slash is kept, because the message must repeat the folder exactly as it was
    // set.
    const std::string missing = (scratch.Path() / "no-tables/").string();
    generator->SetInputDirectory(missing);
    LogCapture log;
    EXPECT_FALSE(generator->GenerateAssetBundleConfigs());
    EXPECT_THAT(log.Entries(),
                ElementsAre(LogCapture::Entry{
                    LogLevel::Error, "Config table folder " + missing + " does not exist: nothing is written"}));
    EXPECT_THAT(FilesOutsideTables(), IsEmpty());
}

TEST_F(AssetBundleConfigGeneratorTest, AFolderWithoutTablesWritesAndLogsNothing) {
    WriteTable("readme.txt", "ui,a,b\n");
    LogCapture log;
    EXPECT_TRUE(generator->GenerateAssetBundleConfigs());
    EXPECT_THAT(log.Entries(), IsEmpty());
    // The output folder is made even when there is nothing to put into it.
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_THAT(FilesOutsideTables(), IsEmpty());
}

TEST_F(AssetBundleConfigGeneratorTest, ATooLargeTableIsRefusedByNameAndTheNextOneIsStillRead) {
    // One byte over the limit, in rows that would each be a configuration entry.
    std::string big;
    while (big.size() <= CsvTable::kMaxTableBytes) big += "big,asset,Assets/big.png\n";
    // The loop adds whole rows of 25 bytes, so the text ends 1 to 25 bytes over the limit; the
    // expected message takes its size from the text itself.
    WriteTable("a-big.csv", big);
    // Sorted after the large table, so it is reached only if the run goes on after the error.
    WriteTable("b-small.csv", "small,a,b\n");
    LogCapture log;
    EXPECT_FALSE(generator->GenerateAssetBundleConfigs());
    EXPECT_THAT(
        log.Entries(),
        ElementsAre(LogCapture::Entry{LogLevel::Error,
                                      "Config table not read: cannot read " + (tables / "a-big.csv").string() + ": " +
                                          std::to_string(big.size()) + " bytes is more than such a file ever holds"},
                    LogCapture::Entry{LogLevel::Info, "Generated config file: " + PathOf("small")}));
    EXPECT_THAT(FilesOutsideTables(), ElementsAre("streaming/configs/small_config.json"));
}

TEST_F(AssetBundleConfigGeneratorTest, AnOutputPathThatIsAFileIsAnErrorAndNothingIsRead) {
    scratch.Write("streaming/configs", "a file where the folder should be");
    WriteTable("ui.csv", "ui,a,b\n");
    LogCapture log;
    EXPECT_FALSE(generator->GenerateAssetBundleConfigs());
    // The message must contain the path as it was set. With no Info line beside it, the run has to
    // end before ui.csv gives a file.
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre(HasSubstr(out.string())));
    EXPECT_THAT(log.Lines(LogLevel::Info), IsEmpty());
}

TEST_F(AssetBundleConfigGeneratorTest, RunsOnlyWhenAsked) {
    WriteTable("ui.csv", "ui,a,b\n");
    // This generator gets its folders through the constructor, the fixture's one through the
    // setters. Both are in the scene while the frames run, and neither may start by itself.
    SceneNode::Create("More")->AddComponent<AssetBundleConfigGenerator>(tables.string(), out.string());
    RunFrames(3);
    // A run makes the output folder even without tables, so a missing folder shows that no run
    // took place.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace quorin
