/*
 * Checks that preferences keep their type and exact value through a save and a restart, and that a
 * damaged file or a failed save is logged without spoiling what is left. Setters change values in
 * memory, Save writes them to save/preferences.json, and after Restart the first use reads that
 * file again. The tests therefore place a file or call Save before restarting, and compare both
 * the values read back and the text on disk. Log captures show which problems are reported and how
 * often.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/AtomicWriteFault.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WorldTest.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Each test gets its own save folder and a store that has not been read yet.
class PreferenceStoreTest : public testing::WorldTest {
protected:
    // Declared ahead of saveFolder, whose initialiser calls folder.Path(). Members are built in
    // the order of declaration, so swapping the two would use the folder before it exists.
    testing::TemporaryFolder folder;
    fs::path saveFolder = folder.Path() / "save";

    // Restart() starts the game again: the store is read from its file.
    void Boot() override { DataFolders::SetWritable(saveFolder); }
    std::string FileText() const { return folder.Read("save/preferences.json"); }
};

TEST_F(PreferenceStoreTest, ValuesSurviveSaveAndRestart) {
    // Values that a careless text form would lose: one close to the largest float, the lowest
    // float, the smallest denormal and negative zero.
    const float floats[] = {0.1f, 1e-7f, 3.4e38f, -FLT_MAX, FLT_TRUE_MIN, 7.038531e-26f, -0.0f};
    for (size_t i = 0; i < std::size(floats); ++i) PreferenceStore::SetFloat("f" + std::to_string(i), floats[i]);
    // JSON has no number for NaN or infinity, so these two need a form of their own in the file
    // and a way back from it.
    PreferenceStore::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    PreferenceStore::SetFloat("inf", -std::numeric_limits<float>::infinity());
    PreferenceStore::SetInt("Ann_Score", 120);
    PreferenceStore::SetInt("low", INT32_MIN);
    PreferenceStore::SetString("Ann_Name", "Ann");
    // An empty string is a stored value and not a missing key; the fallback "x" after the restart
    // tells the two apart.
    PreferenceStore::SetString("empty", "");
    // Key and value both hold bytes outside ASCII, and the value adds quotes and a line break,
    // which JSON has to escape.
    PreferenceStore::SetString("\xE7\x8E\xA9\xE5\xAE\xB6", "\xE5\x85\xB3\xE5\x8D\xA1 \"1\"\n");
    // Not even the folder exists yet, so the first Save has to create it along with the file.
    EXPECT_FALSE(fs::exists(saveFolder)) << "nothing is written before Save";
    ASSERT_TRUE(PreferenceStore::Save());

    Restart();
    for (size_t i = 0; i < std::size(floats); ++i) {
        // Compared bit by bit, because == treats -0.0f and 0.0f as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(PreferenceStore::GetFloat("f" + std::to_string(i))),
                  std::bit_cast<std::uint32_t>(floats[i]))
            << floats[i];
    }
    // NaN is not equal to itself, so it needs isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(PreferenceStore::GetFloat("nan")));
    EXPECT_EQ(PreferenceStore::GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(PreferenceStore::GetInt("Ann_Score"), 120);
    EXPECT_EQ(PreferenceStore::GetInt("low"), INT32_MIN);
    EXPECT_EQ(PreferenceStore::GetString("Ann_Name"), "Ann");
    EXPECT_TRUE(PreferenceStore::HasKey("empty"));
    EXPECT_EQ(PreferenceStore::GetString("empty", "x"), "");
    EXPECT_EQ(PreferenceStore::GetString("\xE7\x8E\xA9\xE5\xAE\xB6"), "\xE5\x85\xB3\xE5\x8D\xA1 \"1\"\n");
    EXPECT_NE(FileText().find("\"Ann_Score\": 120"), std::string::npos) << FileText();
    EXPECT_NE(FileText().find("\"f0\": 0.1"), std::string::npos) << FileText();
}

TEST_F(PreferenceStoreTest, AKeyHoldsOneTypeAtATime) {
    PreferenceStore::SetInt("k", 2);
    // A read of another type gives the caller's fallback and does not convert: the stored int 2
    // comes back as 9.5, not as 2.0.
    EXPECT_EQ(PreferenceStore::GetFloat("k", 9.5f), 9.5f);
    EXPECT_EQ(PreferenceStore::GetString("k", "none"), "none");
    // Setting another type replaces the old value, so the int read on the next line finds nothing
    // and gives -1.
    PreferenceStore::SetString("k", "two");
    EXPECT_EQ(PreferenceStore::GetInt("k", -1), -1);
    EXPECT_EQ(PreferenceStore::GetString("k"), "two");
    PreferenceStore::SetFloat("k", 2.5f);
    EXPECT_EQ(PreferenceStore::GetFloat("k"), 2.5f);
    ASSERT_TRUE(PreferenceStore::Save());
    // The file has to follow the same rule. If the earlier int or string were still written next
    // to the float, the key would hold two values and loading would treat the file as damaged.
    Restart();
    EXPECT_EQ(PreferenceStore::GetFloat("k"), 2.5f);
    EXPECT_EQ(PreferenceStore::GetString("k", "none"), "none");
    EXPECT_EQ(PreferenceStore::GetInt("missing"), 0);
    EXPECT_EQ(PreferenceStore::GetInt("missing", 7), 7);
    EXPECT_FALSE(PreferenceStore::HasKey("missing"));
}

TEST_F(PreferenceStoreTest, DeletedKeysAndUnsavedChanges) {
    PreferenceStore::SetInt("a_Score", 1);
    PreferenceStore::SetString("a_Name", "a");
    ASSERT_TRUE(PreferenceStore::Save());

    PreferenceStore::DeleteKey("a_Name");
    // Deleting a key that does not exist is allowed and changes nothing.
    PreferenceStore::DeleteKey("never there");
    EXPECT_FALSE(PreferenceStore::HasKey("a_Name"));
    EXPECT_EQ(PreferenceStore::GetString("a_Name"), "");
    EXPECT_TRUE(PreferenceStore::HasKey("a_Score"));
    // The restart drops the values in memory and goes back to the file, which still holds both
    // keys from the Save above.
    Restart();
    EXPECT_TRUE(PreferenceStore::HasKey("a_Name")) << "a delete without Save is not written out";

    // Clears keys that came from the file, not ones set since the start, and the Save that follows
    // must write their absence.
    PreferenceStore::DeleteAll();
    EXPECT_FALSE(PreferenceStore::HasKey("a_Score"));
    ASSERT_TRUE(PreferenceStore::Save());
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("a_Score"));
    EXPECT_FALSE(PreferenceStore::HasKey("a_Name"));
}

TEST_F(PreferenceStoreTest, ADamagedFileIsReportedAndTheStoreStartsEmpty) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The numbers sit where a narrowing cast would hide the fault: 4294967296 is 2^32 and would
    // become 0 in 32 bits, 18446744073709551615 is 2^64 - 1 and would become -1, and -2147483649
    // is one below the lowest int. 1e39 is above the largest float, about 3.4e38. The last text is
    // valid JSON with valid values, but one key appears under two types.
    const Case cases[] = {
        {"not json", "parse error"},
        {"", "parse error"},
        {R"({"ints":{"a":1})", "parse error"},
        {"[1]", "not a JSON object"},
        {R"({"ints":[1]})", "\"ints\" is not an object"},
        {R"({"ints":{"a":"1"}})", "the int \"a\" is not an integer"},
        {R"({"ints":{"a":1.5}})", "the int \"a\" is not an integer"},
        {R"({"ints":{"a":4294967296}})", "the int \"a\" is out of range"},
        {R"({"ints":{"a":18446744073709551615}})", "the int \"a\" is out of range"},
        {R"({"ints":{"a":-2147483649}})", "the int \"a\" is out of range"},
        {R"({"floats":{"a":true}})", "the float \"a\" is not a number"},
        {R"({"floats":{"a":"Nope"}})", "the float \"a\" is not a number"},
        {R"({"floats":{"a":1e39}})", "the float \"a\" is out of range"},
        {R"({"strings":{"a":3}})", "the string \"a\" is not a string"},
        {R"({"ints":{"a":1},"strings":{"a":"b"}})", "the key \"a\" holds two values"},
    };
    for (const Case& c : cases) {
        fs::create_directories(saveFolder);
        folder.Write("save/preferences.json", c.text);
        Restart();
        // Opened after the restart and before the first use. The file is read at that use, so the
        // error falls inside the capture.
        LogCapture log;
        // Some of these texts hold a good value for "a" next to the fault. It must be absent as
        // well, because a damaged file is dropped as a whole and not loaded in part.
        EXPECT_FALSE(PreferenceStore::HasKey("a")) << c.text;
        // An ASSERT, because the next line takes the first entry and must not run on an empty
        // list.
        ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u) << c.text;
        const std::string line = log.Lines(LogLevel::Error)[0];
        EXPECT_NE(line.find("are damaged"), std::string::npos) << line;
        EXPECT_NE(line.find((saveFolder / "preferences.json").string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << c.text << " gave: " << line;
        // Reported once, not at every read.
        PreferenceStore::GetInt("a");
        EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    }
    // The next save replaces the damaged file with a good one.
    PreferenceStore::SetInt("a", 3);
    ASSERT_TRUE(PreferenceStore::Save());
    Restart();
    LogCapture log;
    EXPECT_EQ(PreferenceStore::GetInt("a"), 3);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(PreferenceStoreTest, AMissingFileIsAQuietEmptyStoreAndUnknownSectionsAreIgnored) {
    // No file has been written in this test, so the first read meets a missing folder, which is
    // the normal state of a first start and not worth a log line.
    LogCapture log;
    EXPECT_FALSE(PreferenceStore::HasKey("a"));
    EXPECT_TRUE(log.Entries().empty());

    fs::create_directories(saveFolder);
    // The unknown section holds an object with an array, a shape no known section would accept,
    // and it must not stop "a" from loading.
    folder.Write("save/preferences.json", R"({"ints":{"a":1},"later":{"x":[]}})");
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("a"), 1);
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].text);
}

TEST_F(PreferenceStoreTest, AFailedSaveIsAnErrorAndKeepsTheOldFile) {
    PreferenceStore::SetInt("a", 1);
    ASSERT_TRUE(PreferenceStore::Save());
    const std::string before = FileText();

    PreferenceStore::SetInt("a", 2);
    LogCapture log;
    {
        // The fault lasts as long as this object, so the inner block limits it to the one Save.
        AtomicWriteFault fullDisk(AtomicWriteStep::Write);
        EXPECT_FALSE(PreferenceStore::Save());
    }
    ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Error)[0].find("Preferences could not be saved"), std::string::npos);
    // The failed write must not touch the existing file, which still holds the value 1 while
    // memory already holds 2.
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(PreferenceStore::GetInt("a"), 2) << "the value in memory stays";

    // Emptied so the count below covers the second failure alone.
    log.Clear();
    // A folder cannot be created beneath a regular file, which gives a real failure of the file
    // system without an injected fault.
    folder.Write("blocker", "a file where the save folder should be");
    // Changed without a restart, so the error below also shows that Save looks up the folder when
    // it is called.
    DataFolders::SetWritable(folder.Path() / "blocker" / "save");
    EXPECT_FALSE(PreferenceStore::Save());
    ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Error)[0].find("cannot create the save folder"), std::string::npos);
}

}  // namespace
}  // namespace quorin
