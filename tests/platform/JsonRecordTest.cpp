/*
 * Checks JsonRecord, which turns plain structs into JSON objects and back. A struct lists its
 * fields once, in a DescribeFields template, and the same list serves both Write and Read: the
 * visitor gets each key together with a reference to the member. The tests pin the exact text of
 * both layouts, round trips for the supported kinds of field, and what a failed read may do:
 * return false, name the cause, and leave the record untouched.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/storage/JsonRecord.h"

namespace quorin {
namespace {

// Numbers around two maps that the JSON form leaves out, in the shape of the game's progress
// record; the serializer's own tests keep a record of their own so they stand without the game.
struct ProgressLike {
    int highestLevel = 0;
    float highestScore = 0;
    int currentLevel = 0;
    float currentScore = 0;
    // Maps are passed to the visitor like other fields, but they are skipped both when writing and
    // when reading.
    std::map<int, float> levelScores;
    // Not zero, so a test can tell a field that kept its constructor value from one that was
    // cleared.
    int dataVersion = 1;
    std::map<std::string, int> availableItems{{"DamageItem", 0}, {"RecoveryItem", 0}};

    template <class Fields>
    void DescribeFields(Fields& f) {
        // The order of these calls is the order of the keys in the written text, and the strings,
        // not the member names, are the keys.
        f("highestLevel", highestLevel);
        f("highestScore", highestScore);
        f("currentLevel", currentLevel);
        f("currentScore", currentScore);
        f("levelScores", levelScores);
        f("dataVersion", dataVersion);
        f("availableItems", availableItems);
    }
};

struct Row {
    std::string ConfigName;
    std::string AssetName;
    std::string AssetPath;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("ConfigName", ConfigName);
        f("AssetName", AssetName);
        f("AssetPath", AssetPath);
    }
};

struct Table {
    // Optional so that a text without the list can be told from one with an empty list.
    std::optional<std::vector<Row>> bundles;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("bundles", bundles);
    }
};

// A narrow underlying type and values with a gap, neither of them 0, so a field that was merely
// zeroed matches no enumerator.
enum class Mood : std::uint8_t { Calm = 1, Busy = 7 };

// Every kind a field can have, each with a value other than its default.
struct EveryKind {
    bool flag = false;
    std::int64_t big = 0;
    std::uint16_t small = 0;
    double precise = 0;
    Mood mood = Mood::Calm;
    std::vector<int> counts;
    // The elements of vector<bool> are proxies, not bool objects, so this list cannot be read
    // through a plain bool reference as the others can.
    std::vector<bool> switches;
    std::vector<std::string> names;
    Row row;
    // Starts with a value so that reading back an empty optional has something to clear.
    std::optional<int> maybe = 5;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("flag", flag);
        f("big", big);
        f("small", small);
        f("precise", precise);
        f("mood", mood);
        f("counts", counts);
        f("switches", switches);
        f("names", names);
        f("row", row);
        f("maybe", maybe);
    }
};

struct JustAFloat {
    float value = 0;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("value", value);
    }
};

TEST(JsonRecordTest, OneLineFormHoldsFieldsInOrderWithoutMaps) {
    ProgressLike progress;
    progress.highestLevel = 1;
    progress.highestScore = 42;
    progress.currentLevel = 1;
    progress.currentScore = 42.5f;
    progress.levelScores[1] = 42;
    progress.availableItems["DamageItem"] = 3;
    // A float with a whole value keeps a fraction, 42.0, while the int 1 is written bare. Both
    // maps hold data here, yet neither key appears.
    EXPECT_EQ(JsonRecord::Write(progress),
              R"({"highestLevel":1,"highestScore":42.0,"currentLevel":1,"currentScore":42.5,"dataVersion":1})");
}

TEST(JsonRecordTest, IndentedFormUsesFourSpacesAndListsOfRecords) {
    Table table;
    table.bundles = std::vector<Row>{{"ui", "PanelLoad", "ui/panel_load"}, {"ui", "KeyPrefab", "ui/key"}};
    EXPECT_EQ(JsonRecord::Write(table, JsonLayout::Indented),
              "{\n"
              "    \"bundles\": [\n"
              "        {\n"
              "            \"ConfigName\": \"ui\",\n"
              "            \"AssetName\": \"PanelLoad\",\n"
              "            \"AssetPath\": \"ui/panel_load\"\n"
              "        },\n"
              "        {\n"
              "            \"ConfigName\": \"ui\",\n"
              "            \"AssetName\": \"KeyPrefab\",\n"
              "            \"AssetPath\": \"ui/key\"\n"
              "        }\n"
              "    ]\n"
              "}");
    Table back;
    std::string error;
    // The reader needs no hint about the layout; indented text goes through the same call.
    ASSERT_TRUE(JsonRecord::Read(JsonRecord::Write(table, JsonLayout::Indented), back, error)) << error;
    ASSERT_TRUE(back.bundles.has_value());
    ASSERT_EQ(back.bundles->size(), 2u);
    EXPECT_EQ((*back.bundles)[1].AssetPath, "ui/key");
}

TEST(JsonRecordTest, MissingKeysKeepConstructorValuesAndUnknownKeysAreIgnored) {
    ProgressLike progress;
    progress.levelScores[2] = 30;  // maps are not read: this survives
    std::string error;
    // The text holds a levelScores key with data of its own, which must be passed over without an
    // error, just like the unknown keys and the null nested in one of them.
    ASSERT_TRUE(JsonRecord::Read(R"({"currentLevel":4,"levelScores":{"9":1},"extra":[1,2],"nested":{"a":null}})",
                                 progress, error))
        << error;
    EXPECT_EQ(progress.currentLevel, 4);
    EXPECT_EQ(progress.highestLevel, 0);
    EXPECT_EQ(progress.highestScore, 0);
    EXPECT_EQ(progress.dataVersion, 1);
    EXPECT_EQ(progress.levelScores, (std::map<int, float>{{2, 30}}));
    EXPECT_EQ(progress.availableItems.size(), 2u);

    Table table;
    // An empty object is a valid record: nothing is set and nothing fails.
    ASSERT_TRUE(JsonRecord::Read("{}", table, error)) << error;
    EXPECT_FALSE(table.bundles.has_value()) << "a file without the list gives a record without one";

    // A row with a key missing leaves that field as a fresh row has it.
    ASSERT_TRUE(JsonRecord::Read(R"({"bundles":[{"AssetName":"a","Other":1}]})", table, error)) << error;
    ASSERT_TRUE(table.bundles && table.bundles->size() == 1);
    EXPECT_EQ((*table.bundles)[0].AssetName, "a");
    EXPECT_EQ((*table.bundles)[0].ConfigName, "");
}

TEST(JsonRecordTest, EveryFieldKindReadsBackAsWritten) {
    EveryKind written;
    written.flag = true;
    // This is -(2^53 + 1). A double would round it to -9007199254740992, so the value must stay an
    // integer all the way through.
    written.big = -9007199254740993;  // beyond a double's integers
    // The largest value the type holds, which the range check must still let in.
    written.small = 65535;
    // The sum is 0.30000000000000004 as a double, not 0.3, so it survives only if enough digits
    // are written.
    written.precise = 0.1 + 0.2;
    written.mood = Mood::Busy;
    written.counts = {3, -1, 0};
    written.switches = {true, false, true};
    // Covers an empty string inside a list and multi-byte UTF-8.
    written.names = {"a", "", "\xE5\x85\xB3\xE5\x8D\xA1"};
    written.row = {"c", "n", "p"};
    // A missing key keeps the constructor value, which is 5 here, so the empty state has to be
    // written out and acted on by the reader.
    written.maybe.reset();

    EveryKind read;
    std::string error;
    ASSERT_TRUE(JsonRecord::Read(JsonRecord::Write(written), read, error)) << error;
    EXPECT_EQ(read.flag, true);
    EXPECT_EQ(read.big, written.big);
    EXPECT_EQ(read.small, 65535);
    EXPECT_EQ(read.precise, written.precise);
    EXPECT_EQ(read.mood, Mood::Busy);
    EXPECT_EQ(read.counts, written.counts);
    EXPECT_EQ(read.switches, written.switches);
    EXPECT_EQ(read.names, written.names);
    EXPECT_EQ(read.row.AssetPath, "p");
    EXPECT_FALSE(read.maybe.has_value());
}

TEST(JsonRecordTest, FloatsReadBackBitForBit) {
    // The edges of the type: the largest and smallest normal values, the smallest subnormal,
    // negative zero, and 16777217, which is 2^24 + 1 and already rounds to 16777216 as a float.
    std::vector<float> values = {0.1f,         1e-7f, 3.4e38f, FLT_MAX,     -FLT_MAX,      FLT_MIN,
                                 FLT_TRUE_MIN, -0.0f, 42.0f,   16777217.0f, 7.038531e-26f, -7.038531e-26f};
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 bits(20261222);
    for (int i = 0; i < 20000; ++i) {
        // Any 32-bit pattern is some float, which spreads the samples over all exponents. The cast
        // is needed because the generator's result type may be wider than 32 bits and bit_cast
        // demands equal sizes.
        float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
        // NaN and infinity are left out because they are written as null and do not come back.
        if (std::isfinite(value)) values.push_back(value);
    }
    for (float value : values) {
        JustAFloat written{value};
        // Starts from an unrelated value, so a field the reader skipped would not pass for one it
        // read.
        JustAFloat read{12345.0f};
        std::string error;
        ASSERT_TRUE(JsonRecord::Read(JsonRecord::Write(written), read, error)) << error;
        // Compares bits because -0.0f == 0.0f holds, and a lost sign would go unnoticed.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read.value), std::bit_cast<std::uint32_t>(value))
            << JsonRecord::Write(written);
    }
    // Widened to double, 0.1f would print as 0.10000000149011612; the writer must use the shortest
    // digits that give the same float back.
    EXPECT_EQ(JsonRecord::Write(JustAFloat{0.1f}), R"({"value":0.1})");
    EXPECT_EQ(JsonRecord::Write(JustAFloat{1e-7f}), R"({"value":1e-07})");
}

TEST(JsonRecordTest, NonFiniteNumbersAreWrittenAsNullAndReadAsUnset) {
    // JSON has no notation for NaN, so null stands in for it, and the reader then leaves the field
    // at the value it had, 2.5.
    JustAFloat written{std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(JsonRecord::Write(written), R"({"value":null})");
    JustAFloat read{2.5f};
    std::string error;
    ASSERT_TRUE(JsonRecord::Read(JsonRecord::Write(written), read, error)) << error;
    EXPECT_EQ(read.value, 2.5f);
}

TEST(JsonRecordTest, BadTextIsRefusedWithTheReasonAndLeavesTheRecordAlone) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // 4.5 is no integer, while 3000000000 is one but is above the 2147483647 that a 32-bit int can
    // hold. -1e300 counts as a whole number too, so it must fail on range, and before any
    // conversion to int, which would be undefined. 1e39 fits a double but not a float, whose limit
    // is about 3.4e38, so the field is named; 1e400 is too large even for a double, so the parser
    // itself rejects it and no field is named.
    const Case cases[] = {
        {"not json", "parse error"},
        {"", "parse error"},
        {R"({"currentLevel":4)", "parse error"},
        {"[1,2]", "not a JSON object"},
        {"42", "not a JSON object"},
        {R"({"currentLevel":"four"})", "currentLevel should be an integer"},
        {R"({"currentLevel":4.5})", "currentLevel should be an integer"},
        {R"({"currentLevel":3000000000})", "currentLevel is out of range"},
        {R"({"currentLevel":-1e300})", "currentLevel is out of range"},
        {R"({"highestScore":"high"})", "highestScore should be a number"},
        {R"({"highestScore":1e39})", "highestScore is out of range"},
        {R"({"highestScore":1e400})", "number overflow"},
    };
    for (const Case& c : cases) {
        ProgressLike progress;
        // Neither the default 0 nor a number in the texts, so both a partial read and a reset of
        // the record would be noticed.
        progress.currentLevel = 9;
        std::string error;
        EXPECT_FALSE(JsonRecord::Read(c.text, progress, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(progress.currentLevel, 9) << c.text;
    }
    // Whole numbers written with a fraction are still integers.
    ProgressLike progress;
    std::string error;
    ASSERT_TRUE(JsonRecord::Read(R"({"currentLevel":4.0,"highestScore":7})", progress, error)) << error;
    EXPECT_EQ(progress.currentLevel, 4);
    EXPECT_EQ(progress.highestScore, 7.0f);
}

TEST(JsonRecordTest, ErrorsNameTheFieldInsideListsAndRecords) {
    struct Case {
        const char* text;
        const char* where;
    };
    // Indices in the path count from 0. In the first text row 0 is good and row 1 is not, so the
    // reader has already accepted part of the list when it fails.
    const Case cases[] = {
        {R"({"bundles":[{"AssetName":"a"},{"AssetName":3}]})", "bundles[1].AssetName should be a string"},
        {R"({"bundles":{"AssetName":"a"}})", "bundles should be an array"},
        {R"({"bundles":[7]})", "bundles[0] should be an object"},
    };
    for (const Case& c : cases) {
        Table table;
        std::string error;
        EXPECT_FALSE(JsonRecord::Read(c.text, table, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " gave: " << error;
        // Nothing of the good first row may be kept, so the result can reach the record only once
        // the whole text has been read.
        EXPECT_FALSE(table.bundles.has_value()) << "a failed read leaves the record as it was";
    }
}

TEST(JsonRecordTest, InvalidUtf8IsWrittenAsReplacementCharacter) {
    // The byte 0xFF occurs nowhere in valid UTF-8.
    Row row{"\xFF", "ok", ""};
    std::string text = JsonRecord::Write(row);
    Row back;
    std::string error;
    ASSERT_TRUE(JsonRecord::Read(text, back, error)) << error;
    // These three bytes are U+FFFD in UTF-8. Writing such text succeeds but loses the bad byte, so
    // this is one string that does not read back as it was; the field beside it is unaffected.
    EXPECT_EQ(back.ConfigName, "\xEF\xBF\xBD");
    EXPECT_EQ(back.AssetName, "ok");
}

}  // namespace
}  // namespace quorin
