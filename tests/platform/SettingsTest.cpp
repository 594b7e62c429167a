/*
 * Checks how settings are put together from a shipped JSON file and an override in the save
 * folder, and what is logged when a file is absent, damaged, wrongly typed or writable by others.
 * A test writes its files through Shipped and Override, opens a LogCapture, then compares the
 * values from the Settings getters and the lines logged. The files are read at the first getter
 * call and the result is kept, so they must be written before that call or be followed by Restart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WorldTest.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "0123456789abcdef";

// A read-only folder and a save folder of its own for each test; settings not read yet.
class SettingsTest : public testing::WorldTest {
protected:
    testing::TemporaryFolder folder;

    // Only points to the folders and reads nothing, so a test body can still write its files
    // before the first getter call.
    void Boot() override {
        DataFolders::SetReadOnly(folder.Path() / "data");
        DataFolders::SetWritable(folder.Path() / "save");
    }
    void Shipped(const std::string& text) { folder.Write("data/settings.json", text); }
    void Override(const std::string& text) {
        folder.Write("save/settings.json", text);
        // Replaces the whole mode, leaving read and write for the owner alone. An override that
        // others may write is ignored, so without this the outcome could hang on the umask of the
        // machine.
        fs::permissions(folder.Path() / "save/settings.json", fs::perms::owner_read | fs::perms::owner_write);
    }
    // No line of the log may hold the key.
    static void ExpectSecretKept(const LogCapture& log) {
        for (const LogCapture::Entry& entry : log.Entries()) {
            EXPECT_EQ(entry.text.find(kSecret), std::string::npos) << entry.text;
            // The first ten characters are searched for on their own, so a message that quotes a
            // shortened key fails too.
            EXPECT_EQ(entry.text.find("0123456789"), std::string::npos) << entry.text;
        }
    }
};

TEST_F(SettingsTest, ShippedSettingsAreOverriddenOneByOne) {
    Shipped(std::string(R"({"adClassName":"com.quorin.dance.QuorinAdManager","archiveKey":")") + kSecret + "\"}");
    Override(R"({"adClassName":"desktop.SimulatedAds","futureSetting":"x"})");
    LogCapture log;
    EXPECT_EQ(Settings::AdClassName(), "desktop.SimulatedAds");
    EXPECT_EQ(Settings::ArchiveKey(), kSecret);
    EXPECT_EQ(Settings::Text("futureSetting"), "x");
    EXPECT_TRUE(log.Entries().empty());

    // Read once: a changed file counts from the next world reset.
    Override(R"({"adClassName":"other"})");
    EXPECT_EQ(Settings::AdClassName(), "desktop.SimulatedAds");
    Restart();
    EXPECT_EQ(Settings::AdClassName(), "other");
}

TEST_F(SettingsTest, AMissingSettingReadsEmptyWithOneWarningNamingIt) {
    Shipped(R"({"adClassName":"com.quorin.dance.QuorinAdManager"})");
    LogCapture log;
    EXPECT_EQ(Settings::ArchiveKey(), "");
    // The repeat is the point: a getter that warned at each call would leave two lines here.
    EXPECT_EQ(Settings::ArchiveKey(), "");
    ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Warning)[0].find("\"archiveKey\" is not set"), std::string::npos);

    // With no file at all, both read empty, and one line says the file is missing.
    fs::remove(folder.Path() / "data/settings.json");
    Restart();
    // Drops the archiveKey warning of the first half, so that ElementsAre below sees only what the
    // reads after the restart log.
    log.Clear();
    EXPECT_EQ(Settings::AdClassName(), "");
    EXPECT_EQ(Settings::ArchiveKey(), "");
    EXPECT_THAT(log.Lines(LogLevel::Warning),
                ::testing::ElementsAre("The settings file " + (folder.Path() / "data/settings.json").string() +
                                       " is missing: every setting reads as empty"));
    EXPECT_TRUE(log.Lines(LogLevel::Error).empty());
}

TEST_F(SettingsTest, DamagedFilesAreReportedWithoutQuotingThem) {
    struct Case {
        std::string text;
        const char* reason;
    };
    // The first text never closes its string, so the brace becomes part of it and the input ends
    // too early. The second has the key unquoted, and a JSON number may not go on with digits
    // after a leading 0. The third parses, but as an array.
    const Case cases[] = {
        {std::string(R"({"archiveKey": ")") + kSecret + "}", "not valid JSON (at byte"},
        {std::string(R"({"archiveKey": )") + kSecret + "}", "not valid JSON (at byte"},
        {std::string(R"([")") + kSecret + "\"]", "not a JSON object"},
    };
    for (const Case& c : cases) {
        Shipped(c.text);
        Override(R"({"adClassName":"desktop.SimulatedAds"})");
        // Makes this case's files count instead of the values kept from the case before. The log
        // is opened afterwards, so the error count covers one case.
        Restart();
        LogCapture log;
        EXPECT_EQ(Settings::AdClassName(), "desktop.SimulatedAds") << "the good file still counts";
        EXPECT_EQ(Settings::ArchiveKey(), "");
        ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u) << c.text;
        EXPECT_NE(log.Lines(LogLevel::Error)[0].find(c.reason), std::string::npos) << log.Lines(LogLevel::Error)[0];
        ExpectSecretKept(log);
    }
}

TEST_F(SettingsTest, ASettingThatIsNotTextIsIgnoredByName) {
    Shipped(std::string(R"({"archiveKey":")") + kSecret + "\"}");
    Override(R"({"archiveKey":1234567890123456,"adClassName":["a"]})");
    LogCapture log;
    EXPECT_EQ(Settings::ArchiveKey(), kSecret) << "a bad override leaves the shipped value";
    // The shipped file has no adClassName to fall back on, so ignoring the array leaves it
    // missing, which gives the third warning.
    EXPECT_EQ(Settings::AdClassName(), "");
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 3u);  // two ignored, one then missing
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "The setting \"archiveKey\" in " +
                                                    (folder.Path() / "save/settings.json").string() +
                                                    " is not a text and was ignored"));
    ExpectSecretKept(log);
}

TEST_F(SettingsTest, AnOverrideOthersMayWriteIsIgnored) {
    Shipped(R"({"adClassName":"com.quorin.dance.QuorinAdManager"})");
    Override(R"({"adClassName":"evil.Class"})");
    // Adds one bit to the mode Override set, so that bit alone separates this file from an
    // accepted one.
    fs::permissions(folder.Path() / "save/settings.json", fs::perms::others_write, fs::perm_options::add);
    LogCapture log;
    EXPECT_EQ(Settings::AdClassName(), "com.quorin.dance.QuorinAdManager");
    ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Warning)[0].find("others may write it"), std::string::npos);
}

}  // namespace
}  // namespace quorin
