/*
 * These tests drive the JSON progress store against real files in a temporary save folder, and
 * check both sides of every call: the record in memory and the bytes on disk. Loading turns what
 * lies on disk into a record and reports trouble through the log. Saving first merges the current
 * level and score into the caller's record, then replaces the file. The two halves differ on
 * purpose: level bests and item counts stay in the caller's record, so a load after a save gives
 * back less than was saved. Failures are checked by their log lines, as neither call is expected
 * to throw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "SaveFolderTest.h"
#include "persistence/GameProgressManager.h"
#include "platform/runtime/Log.h"
#include "platform/storage/AtomicWriteFault.h"
#include "platform/storage/DataFolders.h"

namespace quorin {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The name is relative to the save folder. The damaged copy's name and the names of temporary
// files are built from it, so the literals in the tests below must change with it.
constexpr const char* kFile = "playerProgress.json";

// The base class supplies the save folder and the helpers that write, read and list files in it,
// so a test can plant a file before the store looks and inspect the bytes afterwards.
class GameProgressManagerTest : public testing::SaveFolderTest {
protected:
    GameProgressManager& Store() { return *GameProgressManager::Instance(); }

    // Fills the four values that a save merges and leaves the maps and the data version at their
    // defaults. That is also the shape of a loaded record, so the result can serve as the expected
    // value of a load.
    static PlayerProgress Progress(int highestLevel, float highestScore, int currentLevel, float currentScore) {
        PlayerProgress progress;
        progress.highestLevel = highestLevel;
        progress.highestScore = highestScore;
        progress.currentLevel = currentLevel;
        progress.currentScore = currentScore;
        return progress;
    }
};

// Each case plants one file, or none, and loads it. Damage of any kind gives a whole fresh record,
// not a partly filled one, while a valid object with missing keys keeps the defaults for those
// keys.
TEST_F(GameProgressManagerTest, LoadGivesTheFileOrAFreshRecordWhateverTheFileHolds) {
    PlayerProgress levelFour;
    levelFour.currentLevel = 4;
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nothing: no file at all
        PlayerProgress expected;
        // An absent value is a check too: the test then demands that no line of that level was
        // logged.
        std::optional<std::string> info;   // the one info line, when one is due
        std::optional<std::string> error;  // the start of the one error line, when one is due
    };
    // The oversized case is valid JSON after 70000 spaces and would give level 4 if it were
    // parsed, so the fresh record shows that size alone made the load refuse it. In the case with
    // unknown keys, the stored 5 for DamageItem must come back as 0.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, PlayerProgress{}, "No progress file found at: " + SavedFilePath(kFile), std::nullopt},
        {"not JSON", "{\"highestLevel\":3,", PlayerProgress{}, std::nullopt, "Error loading progress: "},
        {"JSON but no object", "[3, 42.5]", PlayerProgress{}, std::nullopt, "Error loading progress: "},
        {"a field of the wrong kind", R"({"highestLevel":"three"})", PlayerProgress{}, std::nullopt,
         "Error loading progress: highestLevel should be an integer"},
        {"far larger than a progress file", std::string(70000, ' ') + R"({"currentLevel":4})", PlayerProgress{},
         std::nullopt, "Error loading progress: cannot read " + SavedFilePath(kFile)},
        {"only the current level", R"({"currentLevel":4})", levelFour, std::nullopt, std::nullopt},
        {"maps and unknown keys are not read",
         R"({"currentLevel":4,"levelScores":{"4":90},"availableItems":{"DamageItem":5},"coins":7})", levelFour,
         std::nullopt, std::nullopt},
        {"all five keys",
         R"({"highestLevel":5,"highestScore":90.5,"currentLevel":2,"currentScore":24,"dataVersion":1})",
         Progress(5, 90.5f, 2, 24), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder, not just the file, lets the first case prove that a load does not
        // create it.
        std::filesystem::remove_all(SaveFolder());
        if (c.file) WriteSaved(kFile, *c.file);
        LogCapture log;
        const PlayerProgress loaded = Store().LoadProgress();
        EXPECT_EQ(loaded, c.expected);
        EXPECT_TRUE(loaded.levelScores.empty());
        // A fresh record already lists both items with a count of 0, so the map is compared with
        // these entries and not with an empty one.
        EXPECT_EQ(loaded.availableItems, (std::map<std::string, int>{{"DamageItem", 0}, {"RecoveryItem", 0}}));
        EXPECT_EQ(loaded.dataVersion, 1);
        if (c.info) {
            EXPECT_THAT(log.Lines(LogLevel::Info), ElementsAre(*c.info));
        } else {
            EXPECT_THAT(log.Lines(LogLevel::Info), IsEmpty());
        }
        if (c.error) {
            EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre(StartsWith(*c.error)));
        } else {
            EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
        }
        if (c.file) {
            EXPECT_EQ(ReadSaved(kFile), *c.file) << "loading never touches the file";
        } else {
            EXPECT_FALSE(std::filesystem::exists(SaveFolder())) << "loading makes no folder";
        }
    }
}

// The save changes the record it is given, so each case checks that record first and then what a
// load reads back. The highest level, the highest score and the level's own best are merged
// independently: level 3 with 7 points against bests of 5 and 12 changes neither, yet still enters
// 7 for level 3.
TEST_F(GameProgressManagerTest, SaveMergesTheCurrentResultIntoTheBestValues) {
    struct Case {
        const char* name;
        PlayerProgress given;
        int highestLevel;
        float highestScore;
        std::map<int, float> levelScores;
    };
    // Level 3 is played for 20 against a best of 50, so 50 stays, and level 1 must come through
    // untouched. In the next record 60 beats 50 and replaces it, while the overall 100 stays.
    PlayerProgress betterBefore = Progress(5, 100, 3, 20);
    betterBefore.levelScores = {{3, 50}, {1, 10}};
    PlayerProgress worseBefore = Progress(5, 100, 3, 60);
    worseBefore.levelScores = {{3, 50}};
    // In the negative case -6 is below the highest score of 0, which stays, but level 2 has no
    // entry yet and so takes -6. A merge that treated a missing entry as 0 would lose it.
    const std::vector<Case> cases = {
        {"a first result raises both", Progress(0, 0, 1, 42), 1, 42, {{1, 42}}},
        {"a lower level keeps the highest", Progress(5, 12, 3, 7), 5, 12, {{3, 7}}},
        {"an equal score stays", Progress(1, 12, 1, 12), 1, 12, {{1, 12}}},
        {"a better level best stays", betterBefore, 5, 100, {{1, 10}, {3, 50}}},
        {"a worse level best is replaced", worseBefore, 5, 100, {{3, 60}}},
        {"negative scores still fill the level", Progress(0, 0, 2, -6), 2, 0, {{2, -6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const and the save writes into its argument, so it works on a copy and the
        // given values remain for comparison.
        PlayerProgress progress = c.given;
        LogCapture log;
        Store().SaveProgress(&progress);
        EXPECT_EQ(progress.highestLevel, c.highestLevel);
        EXPECT_EQ(progress.highestScore, c.highestScore);
        EXPECT_EQ(progress.levelScores, c.levelScores);
        EXPECT_EQ(progress.currentLevel, c.given.currentLevel) << "the current values are what was played";
        EXPECT_EQ(progress.currentScore, c.given.currentScore);
        EXPECT_THAT(log.Lines(LogLevel::Info), ElementsAre("Progress saved to: " + SavedFilePath(kFile)));
        // The expected record has no level scores, because the file does not carry them even when
        // the caller's record does.
        EXPECT_EQ(Store().LoadProgress(),
                  Progress(c.highestLevel, c.highestScore, c.given.currentLevel, c.given.currentScore));
    }
}

// The first save leaves 30 as best for level 2 and overall. The second, at 24, must lower neither,
// but the file's current score follows it down to 24.0.
TEST_F(GameProgressManagerTest, TheSameRecordSavedTwiceKeepsTheLevelBest) {
    PlayerProgress progress;
    progress.currentLevel = 2;
    progress.currentScore = 30;
    Store().SaveProgress(&progress);
    progress.currentScore = 24;
    Store().SaveProgress(&progress);
    EXPECT_EQ(progress.levelScores, (std::map<int, float>{{2, 30}}));
    EXPECT_EQ(progress.highestScore, 30);
    EXPECT_EQ(ReadSaved(kFile),
              R"({"highestLevel":2,"highestScore":30.0,"currentLevel":2,"currentScore":24.0,"dataVersion":1})");
}

TEST_F(GameProgressManagerTest, TheFileHoldsExactlyTheFivePlainFieldsOnOneLine) {
    PlayerProgress progress;
    progress.currentLevel = 1;
    progress.currentScore = 42;
    // A best for level 7 does not count as having reached it: the file below still gives 1 as the
    // highest level, which comes from the current level alone.
    progress.levelScores[7] = 3;
    progress.availableItems["DamageItem"] = 4;
    progress.availableItems["Shield"] = 1;
    Store().SaveProgress(&progress);

    const std::string text = ReadSaved(kFile);
    EXPECT_EQ(text, R"({"highestLevel":1,"highestScore":42.0,"currentLevel":1,"currentScore":42.0,"dataVersion":1})");
    // The ordered variant keeps keys as they stand in the text. Plain nlohmann::json sorts them by
    // name, which would put currentLevel first and fail the check below.
    const nlohmann::ordered_json file = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("highestLevel", "highestScore", "currentLevel", "currentScore", "dataVersion"));

    // Item counts and level bests live in the caller's record only.
    const PlayerProgress loaded = Store().LoadProgress();
    // The 4 of DamageItem comes back as 0 and Shield is gone, so a caller that wants to keep its
    // counts must hold on to its own record.
    EXPECT_EQ(loaded.availableItems, (std::map<std::string, int>{{"DamageItem", 0}, {"RecoveryItem", 0}}));
    EXPECT_TRUE(loaded.levelScores.empty());
    EXPECT_EQ(loaded.highestScore, 42);
}

// A null record is accepted: the store merges and writes a default one, so a file with zeros
// appears instead of a crash or a skipped save.
TEST_F(GameProgressManagerTest, SavingNothingWritesAFreshMergedRecord) {
    Store().SaveProgress(nullptr);
    EXPECT_EQ(ReadSaved(kFile),
              R"({"highestLevel":0,"highestScore":0.0,"currentLevel":0,"currentScore":0.0,"dataVersion":1})");
}

// A file that cannot be read is kept beside itself before the next save replaces it, and the
// best values still legible in it are never written lower.
TEST_F(GameProgressManagerTest, ADamagedFileIsKeptBesideItselfAndItsBestValuesSurvive) {
    struct Case {
        const char* name;
        std::string file;
        int highestLevel;  // written by the save of level 3 at 18 points
        float highestScore;
    };
    // Level 3 at 18 points is saved over each text, and the larger value wins field by field. Cut
    // short, 12 beats 3 but 9 loses to 18; with "three" as the level, 3 is written while 50
    // survives. The binary text needs its explicit length of 17, since it starts with a zero byte.
    // The oversized file's 40 is not recovered, so 3 is written.
    const Case cases[] = {
        {"one stray character", R"({"highestLevel":37,"highestScore":222.5,"currentLevel":37,"currentScore":4,"dataVersion":1}x)", 37, 222.5f},
        {"cut short", R"({"highestLevel": 12, "highestScore": 9)", 12, 18},
        {"a field of the wrong kind", R"({"highestLevel":"three","highestScore":50})", 3, 50},
        {"not JSON at all", "not json at all", 3, 18},
        {"binary", std::string("\x00\xff\x13highestLevel\x00", 17), 3, 18},
        {"best values lower than the save", R"({"highestLevel":2,"highestScore":1}})", 3, 18},
        {"far larger than a progress file", std::string(70000, ' ') + R"({"highestLevel":40})", 3, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(SaveFolder());
        // An older copy is already in place, so keeping the new damaged file has to replace it and
        // not fail or pick another name.
        WriteSaved(kFile + std::string(".damaged"), "an older damaged file");
        WriteSaved(kFile, c.file);
        PlayerProgress progress;
        {
            // This capture ends before the save's capture starts, so the load's error cannot be
            // counted among the lines of the save.
            LogCapture log;
            // Loading a damaged file gives defaults, so the record passed to the save knows
            // nothing of the 37 or 222.5. If they appear in the result, the store took them from
            // the damaged text.
            progress = Store().LoadProgress();
            EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre(StartsWith("Error loading progress: ")));
        }
        progress.currentLevel = 3;
        progress.currentScore = 18;
        LogCapture log;
        Store().SaveProgress(&progress);
        EXPECT_THAT(log.Lines(LogLevel::Warning),
                    ElementsAre(AllOf(StartsWith("The progress file could not be read ("),
                                      EndsWith("); it is kept as " + SavedFilePath(kFile) + ".damaged"))));
        EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
        EXPECT_EQ(ReadSaved(kFile + std::string(".damaged")), c.file) << "the newest damaged file is kept";
        EXPECT_EQ(Store().LoadProgress(), Progress(c.highestLevel, c.highestScore, 3, 18));
        EXPECT_EQ(progress.highestLevel, c.highestLevel) << "the caller's record has the merged values too";
        // A whole file is replaced as always: nothing more is kept.
        log.Clear();
        // The file is valid by now. If this save moved it aside as well, it would overwrite the
        // one copy of the damaged text.
        Store().SaveProgress(&progress);
        EXPECT_THAT(log.Lines(LogLevel::Warning), IsEmpty());
        EXPECT_EQ(ReadSaved(kFile + std::string(".damaged")), c.file);
    }
}

// Saves killed between making their temporary file and renaming it leave it behind; the
// store's first use removes those, and only those.
TEST_F(GameProgressManagerTest, TheFirstUseRemovesWhatKilledSavesLeft) {
    // The files must be in place before the store is first used in this test, since that use does
    // the clearing.
    WriteSaved(kFile, R"({"highestLevel":4})");
    // A leftover is named with a leading dot, the file's name, another dot and six letters or
    // digits.
    for (const char* leftover : {".playerProgress.json.a1B2c3", ".playerProgress.json.ZZZZZZ"}) WriteSaved(leftover, "{");
    // Each of these misses the pattern in one way or more: a seven-character or three-character
    // ending, another file's name, no leading dot, or a plain name.
    for (const char* other : {".playerProgress.json.damaged", ".playerProgress.json.abc", ".preferences.json.a1B2c3",
                              "playerProgress.json.a1B2c3", "outside"})
        WriteSaved(other, "theirs");
    // A link of a leftover's name is not ours to follow or remove.
    std::filesystem::create_symlink(SaveFolder() / "outside", SaveFolder() / ".playerProgress.json.Link00");
    LogCapture log;
    EXPECT_EQ(Store().LoadProgress().highestLevel, 4);
    // The count is 2 although the link's name fits the pattern as well, so links are told apart by
    // their file type and not by name.
    EXPECT_THAT(log.Lines(LogLevel::Info),
                ElementsAre("Removed 2 unfinished progress saves from " + SaveFolder().string()));
    EXPECT_THAT(SavedNames(), ElementsAre(".playerProgress.json.Link00", ".playerProgress.json.abc",
                                          ".playerProgress.json.damaged", ".preferences.json.a1B2c3", "outside",
                                          "playerProgress.json", "playerProgress.json.a1B2c3"));
    EXPECT_EQ(ReadSaved("outside"), "theirs");
    // Only the first use looks.
    WriteSaved(".playerProgress.json.q1w2e3", "{");
    Store().LoadProgress();
    EXPECT_TRUE(SavedExists(".playerProgress.json.q1w2e3"));
}

// The save is broken off at one step after another, from making the temporary file to renaming it.
// The previous file must stay byte for byte the same, the temporary file must be gone, and the
// merge in memory must stand, so a later save can still write the new result.
TEST_F(GameProgressManagerTest, AnInterruptedSaveLeavesThePreviousFileWhole) {
    PlayerProgress progress = Progress(0, 0, 2, 30);
    Store().SaveProgress(&progress);
    const std::string before = ReadSaved(kFile);

    for (AtomicWriteStep step : {AtomicWriteStep::CreateTemporary, AtomicWriteStep::Write, AtomicWriteStep::Sync,
                                 AtomicWriteStep::Close, AtomicWriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // A fresh copy for each step, since a failed save still merges into its record and would
        // otherwise carry level 3 into the next round.
        PlayerProgress next = progress;
        next.currentLevel = 3;
        next.currentScore = 55;
        LogCapture log;
        {
            // The fault object lives just for this one save, so the checks after the block run
            // without it.
            AtomicWriteFault fault(step);
            Store().SaveProgress(&next);
        }
        EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre(StartsWith("Error saving progress: ")));
        EXPECT_THAT(log.Lines(LogLevel::Info), IsEmpty());
        EXPECT_EQ(ReadSaved(kFile), before);
        EXPECT_THAT(SavedNames(), ElementsAre(kFile)) << "no temporary file stays behind";
        EXPECT_EQ(next.highestLevel, 3) << "the record in memory keeps the merged values";
        EXPECT_EQ(next.highestScore, 55);
        // The 30 for level 2 was merged by the first save and copied along; 55 for level 3 was
        // added by the save that failed.
        EXPECT_EQ(next.levelScores, (std::map<int, float>{{2, 30}, {3, 55}}));
    }
    EXPECT_EQ(Store().LoadProgress(), Progress(2, 30, 2, 30));
}

TEST_F(GameProgressManagerTest, ASaveIntoAnUnusableFolderIsLoggedAndKeepsTheMergedRecord) {
    // A plain file where the save folder's parent should be: no folder can be made there.
    player.Write("blocked", "a file");
    // The path runs through a plain file, so creating the directory fails whatever rights the
    // tests run with, which taking away write permission would not ensure for root.
    DataFolders::SetWritable(player.Path() / "blocked" / "save");
    PlayerProgress progress = Progress(0, 0, 6, 80);
    LogCapture log;
    Store().SaveProgress(&progress);
    EXPECT_THAT(log.Lines(LogLevel::Error),
                ElementsAre(StartsWith("Error saving progress: cannot create the save folder")));
    EXPECT_THAT(log.Lines(LogLevel::Info), IsEmpty());
    EXPECT_EQ(progress.highestLevel, 6);
    EXPECT_EQ(progress.highestScore, 80);
    EXPECT_EQ(progress.levelScores, (std::map<int, float>{{6, 80}}));

    log.Clear();
    // A path through a plain file is a read error and not a missing file, so the load logs an
    // error here instead of the info line for a first start.
    EXPECT_EQ(Store().LoadProgress(), PlayerProgress{});
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre(StartsWith("Error loading progress: ")));
}

}  // namespace
}  // namespace quorin
