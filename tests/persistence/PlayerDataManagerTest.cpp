/*
 * These tests cover a store with two separate backings: single values kept through
 * PreferenceStore, and a whole progress record kept in a binary file. Single values are changed in
 * memory and reach the disk when they are written out, so the tests call Restart before reading to
 * prove that a value came from the file. The two backings also fail differently. A refused or
 * missing single value is logged and reads as a default, while a binary file that cannot be read
 * or written throws PlayerDataError and leaves the reporting to the caller.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SaveFolderTest.h"
#include "persistence/PlayerDataManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/AtomicWriteFault.h"
#include "platform/storage/BinaryRecord.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/PreferenceStore.h"
#include "support/LogPrinting.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The binary record has its own file, next to the JSON store's playerProgress.json and to
// preferences.json, which holds the single values.
constexpr const char* kFile = "playerProgress.dat";

// Shares the temporary save folder of the JSON store's tests, so both stores' files can be planted
// side by side and checked for interference.
class PlayerDataManagerTest : public testing::SaveFolderTest {
protected:
    PlayerDataManager& Store() { return *PlayerDataManager::Instance(); }

    // Forgets the store in memory, as a new run does, so reads come from the file.

    static PlayerProgress Played() {
        // Both maps are filled, and Shield is not among a fresh record's items, so a round trip
        // that dropped the maps or restored just the default items would show.
        PlayerProgress progress;
        progress.highestLevel = 4;
        progress.highestScore = 130.5f;
        progress.currentLevel = 3;
        progress.currentScore = 66;
        progress.levelScores = {{1, 42}, {2, 130.5f}, {3, 66}};
        progress.availableItems["DamageItem"] = 2;
        progress.availableItems["Shield"] = 1;
        return progress;
    }
};

// The two-argument save with an int writes the score and the one-argument save writes the name,
// under separate keys made from the player's name. Neither touches the other's key.
TEST_F(PlayerDataManagerTest, PlayerScoreAndNameAreKeptUnderTheirKeysAndWrittenOut) {
    LogCapture log;
    Store().SavePlayerData("Mia", 120);
    Store().SavePlayerData("Mia");
    // Without the restart the reads below could be answered from memory and would not show that
    // both saves were written out.
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("Mia_Score"), 120);
    EXPECT_EQ(PreferenceStore::GetString("Mia_Name"), "Mia");
    EXPECT_EQ(Store().LoadPlayerScore("Mia"), 120);
    EXPECT_EQ(Store().LoadPlayerName("Mia"), "Mia");
    // An unknown player gives 0 or an empty text in silence, whereas the typed read further down
    // warns about a missing key.
    EXPECT_EQ(Store().LoadPlayerScore("Leo"), 0);
    EXPECT_EQ(Store().LoadPlayerName("Leo"), "");
    EXPECT_THAT(log.Entries(), IsEmpty()) << "a player never saved is no fault";

    // Clearing works in memory; the file keeps the values until the next write-out.
    Store().ClearPlayerScore("Mia");
    Store().ClearPlayerName("Mia");
    EXPECT_EQ(Store().LoadPlayerScore("Mia"), 0);
    EXPECT_EQ(Store().LoadPlayerName("Mia"), "");
    // Clearing removes the key and does not store a 0, a difference the default returned by the
    // load would hide.
    EXPECT_FALSE(PreferenceStore::HasKey("Mia_Score"));
    Restart();
    // The clear was not written out, so dropping the memory brings the 120 back. Code that needs a
    // clear to last must have the preferences written afterwards.
    EXPECT_EQ(Store().LoadPlayerScore("Mia"), 120);
}

TEST_F(PlayerDataManagerTest, TypedValuesAreStoredAsTheirKindAndReadBack) {
    LogCapture log;
    // The explicit template argument matters: without it, a name and an int pick the score
    // overload, which would store the value as lives_Score. The other kinds need no such help, as
    // the calls below show.
    Store().SavePlayerData<int>("lives", 3);
    Store().SavePlayerData("volume", 0.75f);
    Store().SavePlayerData("title", std::string("Quorin"));
    Store().SavePlayerData("greeting", "hello");
    Store().SavePlayerData("nick", std::string_view("Quo"));
    Store().SavePlayerData("music", true);
    Store().SavePlayerData("hints", false);
    // An optional that holds a value is unwrapped and stored as the kind inside it; an empty one
    // is refused, as a later test shows.
    Store().SavePlayerData("combo", std::optional<int>(9));
    EXPECT_THAT(log.Entries(), IsEmpty());
    Restart();

    EXPECT_EQ(PreferenceStore::GetInt("lives"), 3);
    EXPECT_EQ(PreferenceStore::GetFloat("volume"), 0.75f);
    EXPECT_EQ(PreferenceStore::GetString("title"), "Quorin");
    EXPECT_EQ(PreferenceStore::GetString("greeting"), "hello");
    EXPECT_EQ(PreferenceStore::GetString("nick"), "Quo");
    // The default of -1 tells a stored value from a missing key. With a default of 0, the check on
    // "hints" below would pass even if nothing had been stored.
    EXPECT_EQ(PreferenceStore::GetInt("music", -1), 1) << "true is kept as the int 1";
    EXPECT_EQ(PreferenceStore::GetInt("hints", -1), 0);
    EXPECT_EQ(PreferenceStore::GetInt("combo"), 9);
    EXPECT_FALSE(PreferenceStore::HasKey("lives_Score")) << "the typed save keeps the name as it is";

    EXPECT_EQ(Store().GetPlayerData<int>("lives"), 3);
    EXPECT_EQ(Store().GetPlayerData<float>("volume"), 0.75f);
    EXPECT_EQ(Store().GetPlayerData<std::string>("title"), "Quorin");
    EXPECT_TRUE(Store().GetPlayerData<bool>("music"));
    EXPECT_FALSE(Store().GetPlayerData<bool>("hints"));

    // Only 1 reads as true.
    for (int stored : {2, -1, 0}) {
        // Written past the store on purpose, as its own bool save gives just 0 and 1. A read that
        // took any nonzero value as true would fail on 2 and -1.
        PreferenceStore::SetInt("flag", stored);
        EXPECT_FALSE(Store().GetPlayerData<bool>("flag")) << stored;
    }
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// Each refusal must log exactly one error and change neither the value in memory nor the file. All
// cases aim at a key that already holds 5, so a stray write or removal would be seen.
TEST_F(PlayerDataManagerTest, NothingAndUnsupportedTypesAreRefusedAndStoreNothing) {
    PreferenceStore::SetInt("kept", 5);
    // Written out now so that there is a file to compare with after each refused save.
    PreferenceStore::Save();
    const std::string fileBefore = ReadSaved("preferences.json");
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It lets one
        // table hold calls that each instantiate the save for a different argument type.
        void (*save)(PlayerDataManager&);
        std::string error;
    };
    // Null is checked before the type: a null const double* is reported as null data, and the same
    // pointer type with a real address is reported as unsupported. A pointer is not followed to
    // the value behind it. The map's expected name contains std::__cxx11, which is how libstdc++
    // spells its string type.
    const std::vector<Case> cases = {
        {"a null text",
         [](PlayerDataManager& store) { store.SavePlayerData("kept", static_cast<const char*>(nullptr)); },
         "Cannot save null data."},
        {"an empty optional", [](PlayerDataManager& store) { store.SavePlayerData("kept", std::optional<float>()); },
         "Cannot save null data."},
        {"nothing itself", [](PlayerDataManager& store) { store.SavePlayerData("kept", nullptr); },
         "Cannot save null data."},
        {"a null pointer of a type the store does not keep",
         [](PlayerDataManager& store) { store.SavePlayerData("kept", static_cast<const double*>(nullptr)); },
         "Cannot save null data."},
        {"a pointer to a type the store does not keep",
         [](PlayerDataManager& store) {
             static const double ratio = 0.5;
             store.SavePlayerData("kept", &ratio);
         },
         "Data type const double* is not supported by the preference store."},
        {"a double", [](PlayerDataManager& store) { store.SavePlayerData("kept", 2.5); },
         "Data type double is not supported by the preference store."},
        {"a char", [](PlayerDataManager& store) { store.SavePlayerData("kept", 'x'); },
         "Data type char is not supported by the preference store."},
        {"a map", [](PlayerDataManager& store) { store.SavePlayerData("kept", std::map<std::string, int>{}); },
         "Data type map<std::__cxx11::basic_string<char>, int> is not supported by the preference store."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.save(Store());
        EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{LogLevel::Error, c.error}));
        EXPECT_EQ(PreferenceStore::GetInt("kept"), 5);
        EXPECT_EQ(ReadSaved("preferences.json"), fileBefore) << "nothing is written out";
    }

    LogCapture log;
    // The key exists and holds an int, so this read gets past the missing-key warning and fails on
    // the type, giving 0.0 and not a converted 5.
    EXPECT_EQ(Store().GetPlayerData<double>("kept"), 0.0);
    EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{
                                   LogLevel::Error, "Data type double is not supported by the preference store."}));
}

// Each type gives its own zero value and a warning with a short type name, so std::string appears
// as plain string.
TEST_F(PlayerDataManagerTest, AMissingKeyReadsAsTheDefaultWithAWarningNamingTheType) {
    LogCapture log;
    EXPECT_EQ(Store().GetPlayerData<int>("level"), 0);
    EXPECT_EQ(Store().GetPlayerData<float>("speed"), 0.0f);
    EXPECT_EQ(Store().GetPlayerData<std::string>("title"), "");
    EXPECT_FALSE(Store().GetPlayerData<bool>("music"));
    // Double is unsupported, yet this is reported as missing data: the key is looked up before the
    // type is judged. The same read on an existing key logs an error instead.
    EXPECT_EQ(Store().GetPlayerData<double>("ratio"), 0.0);
    EXPECT_THAT(log.Lines(LogLevel::Warning),
                ElementsAre("No data found for level of type int.", "No data found for speed of type float.",
                            "No data found for title of type string.", "No data found for music of type bool.",
                            "No data found for ratio of type double."));
    EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
}

// Unlike the JSON file, this one brings back level scores and item counts, so the loaded record
// must equal the saved one in full.
TEST_F(PlayerDataManagerTest, TheBinaryFileKeepsTheWholeRecordMapsIncluded) {
    const PlayerProgress saved = Played();
    LogCapture log;
    Store().SavePlayerProgress(saved);
    EXPECT_THAT(log.Lines(LogLevel::Info), ElementsAre("Player progress saved."));
    EXPECT_TRUE(SavedExists(kFile));
    // Drops what the store holds in memory, leaving the file as the source of the record loaded
    // next.
    Restart();
    const PlayerProgress loaded = Store().LoadPlayerProgress();
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(loaded.levelScores, saved.levelScores);
    EXPECT_EQ(loaded.availableItems, saved.availableItems);
}

// A save of the binary file killed before its rename leaves its temporary file; the store's
// first use removes it, and nothing else.
TEST_F(PlayerDataManagerTest, TheFirstUseRemovesWhatKilledSavesLeft) {
    // The same ending on both names leaves the file name in the middle as the one difference, so
    // the clearing must match this store's own file and not the ending alone.
    WriteSaved(".playerProgress.dat.k1L2m3", "half");
    WriteSaved(".playerProgress.json.k1L2m3", "the other store's");
    // There is no binary file here, so the clearing has to happen even when the load finds nothing
    // to read.
    Store().LoadPlayerProgress();
    EXPECT_FALSE(SavedExists(".playerProgress.dat.k1L2m3"));
    EXPECT_TRUE(SavedExists(".playerProgress.json.k1L2m3"));
}

// A missing file is an ordinary first start: it gives a default record and a warning, where a
// damaged file throws.
TEST_F(PlayerDataManagerTest, NoBinaryFileLoadsAFreshRecordWithAWarning) {
    LogCapture log;
    EXPECT_EQ(Store().LoadPlayerProgress(), PlayerProgress{});
    EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{LogLevel::Warning, "No player progress found."}));
}

// Shaped like the progress record but another record: its file must not pass for one.
struct OtherRecord {
    // The names and types repeat two fields of the progress record, so a reader that merely looked
    // for familiar fields could accept this file.
    int highestLevel = 0;
    float highestScore = 0;
    // Passes each field's name and a reference to it to the visitor, in a fixed order, which lets
    // BinaryRecord write the struct without knowing its type beforehand.
    template <class Fields>
    void DescribeFields(Fields& f) {
        f("highestLevel", highestLevel);
        f("highestScore", highestScore);
    }
};

TEST_F(PlayerDataManagerTest, DamagedCutOrForeignBinaryFilesReachTheCaller) {
    const Bytes good = BinaryRecord::Write(Played());
    // Built from the iterator range, so zero bytes inside the record are kept; a C string would
    // end at the first one.
    auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    Bytes flipped = good;
    // Flips a single bit near the end. The length and the header stay as they were, so the damage
    // can be noticed only from the content.
    flipped[flipped.size() - 3] ^= 0x40;
    struct Case {
        const char* name;
        std::string file;
    };
    // The cuts fall at different depths: five bytes short, nothing after the header, and no bytes
    // at all. The last two are intact files of the wrong kind, which must be refused as firmly as
    // damaged ones.
    const std::vector<Case> cases = {
        {"a flipped byte", text(flipped)},
        {"cut short", text(good).substr(0, good.size() - 5)},
        {"only the header", text(good).substr(0, BinaryRecord::kHeaderSize)},
        {"empty", ""},
        {"another record", text(BinaryRecord::Write(OtherRecord{3, 9}))},
        {"the JSON file's text",
         R"({"highestLevel":1,"highestScore":42.0,"currentLevel":1,"currentScore":42.0,"dataVersion":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is not restarted between cases, so each load has to read the file anew and not
        // answer from an earlier result.
        WriteSaved(kFile, c.file);
        LogCapture log;
        try {
            Store().LoadPlayerProgress();
            // Reached when the load returns normally. An exception of another type passes the
            // handler below and fails the test too, so PlayerDataError is the one accepted
            // outcome.
            ADD_FAILURE() << "loaded without a failure";
        } catch (const PlayerDataError& failure) {
            EXPECT_THAT(failure.what(), HasSubstr(SavedFilePath(kFile)));
        }
        EXPECT_THAT(log.Entries(), IsEmpty()) << "the caller decides what to say";
        EXPECT_EQ(ReadSaved(kFile), c.file) << "a failed load leaves the file alone";
    }
}

// The binary save promises the same as the JSON one, an old file left whole and no temporary file,
// but tells the caller by throwing and not through an error line.
TEST_F(PlayerDataManagerTest, AFailedBinaryWriteReachesTheCallerAndKeepsThePreviousFile) {
    const PlayerProgress first = Played();
    Store().SavePlayerProgress(first);
    const std::string before = ReadSaved(kFile);
    PlayerProgress next = first;
    // One added level best makes this record differ from the first, so a partial or completed
    // write would change the file's bytes.
    next.levelScores[4] = 200;

    for (AtomicWriteStep step : {AtomicWriteStep::CreateTemporary, AtomicWriteStep::Write, AtomicWriteStep::Sync,
                                 AtomicWriteStep::Close, AtomicWriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        LogCapture log;
        {
            AtomicWriteFault fault(step);
            // The fault is confined to this block, so the comparisons and the load that follow
            // work without it.
            EXPECT_THROW(Store().SavePlayerProgress(next), PlayerDataError);
        }
        EXPECT_FALSE(log.Contains(LogLevel::Info, "Player progress saved."));
        EXPECT_EQ(ReadSaved(kFile), before);
        EXPECT_THAT(SavedNames(), ElementsAre(kFile)) << "no temporary file stays behind";
    }
    // Level 4's 200 must be absent here: the five failed saves left nothing behind that a load
    // would pick up.
    EXPECT_EQ(Store().LoadPlayerProgress(), first);

    // A save folder that cannot be made fails the same way.
    player.Write("blocked", "a file");
    // The folder's parent is a plain file, so the save fails before any temporary file could be
    // made, a stage the five steps above do not reach.
    DataFolders::SetWritable(player.Path() / "blocked" / "save");
    LogCapture log;
    try {
        Store().SavePlayerProgress(next);
        ADD_FAILURE() << "saved without a folder";
    } catch (const PlayerDataError& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("cannot create the save folder"));
    }
    EXPECT_FALSE(log.Contains(LogLevel::Info, "Player progress saved."));
}

}  // namespace
}  // namespace quorin
