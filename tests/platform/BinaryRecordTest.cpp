/*
 * Writes records to bytes with BinaryRecord and reads them back, both intact and damaged in many
 * ways. Each record lists its fields in DescribeFields; the layout text built from that list is
 * stored before the values and must match when reading. Filled supplies the sample and ExpectSame
 * compares it with the result. Damage is tried at two depths: plain changes that the header's
 * length and checksum catch, and payloads put behind a valid header by Wrapped, which only the
 * decoder can refuse.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/storage/BinaryRecord.h"
#include "tests/support/TemporaryFolder.h"

namespace quorin {
namespace {

// A record nested in Saved's list and map; its own DescribeFields puts "(name:s,weight:f64)" into
// the layout of the outer record.
struct Entry {
    std::string name;
    double weight = 0;

    template <class Fields>
    void DescribeFields(Fields& f) {
        // Fields are handed over as references, so one list can serve both for writing the values
        // and for filling them in.
        f("name", name);
        f("weight", weight);
    }
};

// Shaped like the game's progress record, maps included, plus the other kinds a record holds.
struct Saved {
    int highestLevel = 0;
    float highestScore = 0;
    std::map<int, float> levelScores;
    int dataVersion = 1;
    // Starts with two entries, so a read meets a map that is not empty; ExpectSame compares the
    // whole map and would notice anything left over.
    std::map<std::string, int> availableItems{{"DamageItem", 0}, {"RecoveryItem", 0}};
    bool flag = false;
    std::int64_t big = 0;
    std::vector<Entry> entries;
    // std::vector<bool> packs its elements and hands out proxies, not bool references, so it needs
    // its own coverage beside the other lists.
    std::vector<bool> switches;
    std::unordered_map<std::string, Entry> named;
    std::optional<std::string> note;

    template <class Fields>
    void DescribeFields(Fields& f) {
        // Names and order both go into the layout text, so renaming or moving a line makes records
        // written earlier another kind.
        f("highestLevel", highestLevel);
        f("highestScore", highestScore);
        f("levelScores", levelScores);
        f("dataVersion", dataVersion);
        f("availableItems", availableItems);
        f("flag", flag);
        f("big", big);
        f("entries", entries);
        f("switches", switches);
        f("named", named);
        f("note", note);
    }
};

// Same kinds as the start of Saved under other names: another record altogether.
struct Other {
    int level = 0;
    float score = 0;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("level", level);
        f("score", score);
    }
};

// Fills fields with values that careless storing would change: the smallest 64-bit integer,
// numbers close to the limits of float and double, an empty name and text outside ASCII.
Saved Filled() {
    Saved saved;
    saved.highestLevel = 7;
    saved.highestScore = 0.1f;
    // The minus sign of -0.0f is lost on == but not in the bits, which is why ExpectSame compares
    // floats bit by bit.
    saved.levelScores = {{1, 1e-7f}, {2, 3.4e38f}, {3, -0.0f}};
    saved.availableItems["DamageItem"] = 4;
    saved.availableItems["RecoveryItem"] = -2;
    saved.flag = true;
    saved.big = INT64_MIN;
    // 0.1 + 0.2 is not the double nearest to 0.3, so rounding to a few digits would show.
    saved.entries = {{"a", 0.1 + 0.2}, {"", -DBL_MAX}};
    saved.switches = {true, false, false, true};
    saved.named = {{"x", {"inner", 1.5}}};
    saved.note = "\xE5\x85\xB3";
    return saved;
}

// Takes the original first and the record read back second. An ASSERT that fails here leaves only
// this helper; the calling test goes on.
void ExpectSame(const Saved& a, const Saved& b) {
    EXPECT_EQ(a.highestLevel, b.highestLevel);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.highestScore), std::bit_cast<std::uint32_t>(b.highestScore));
    // Sizes come first: with equal sizes and every key of a found in b, the maps hold the same
    // keys.
    ASSERT_EQ(a.levelScores.size(), b.levelScores.size());
    for (const auto& [level, score] : a.levelScores) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(b.levelScores.at(level)), std::bit_cast<std::uint32_t>(score));
    }
    EXPECT_EQ(a.availableItems, b.availableItems);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.big, b.big);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].name, b.entries[i].name);
        EXPECT_EQ(a.entries[i].weight, b.entries[i].weight);
    }
    EXPECT_EQ(a.switches, b.switches);
    // Compares b with the literal values from Filled, not with a, so this helper only suits
    // records made there.
    ASSERT_EQ(b.named.count("x"), 1u);
    EXPECT_EQ(b.named.at("x").name, "inner");
    EXPECT_EQ(a.note, b.note);
}

TEST(BinaryRecordTest, WholeRecordReadsBackMapsIncluded) {
    Saved saved = Filled();
    Saved read;
    std::string error;
    // Write's bytes carry the layout of Saved, which Read requires to match the type of the record
    // it fills.
    ASSERT_TRUE(BinaryRecord::Read(BinaryRecord::Write(saved), read, error)) << error;
    ExpectSame(saved, read);
}

TEST(BinaryRecordTest, LayoutNamesFieldsAndKinds) {
    EXPECT_EQ(BinaryRecord::LayoutOf<Other>(), "(level:i32,score:f32)");
    EXPECT_NE(BinaryRecord::LayoutOf<Saved>().find("levelScores:{i32:f32}"), std::string::npos);
    EXPECT_NE(BinaryRecord::LayoutOf<Saved>().find("entries:[(name:s,weight:f64)]"), std::string::npos);
}

TEST(BinaryRecordTest, BytesAreLittleEndianWhateverTheMachine) {
    // The first number has four different bytes, so any wrong order shows.
    Other other{0x01020304, 1.0f};
    Bytes bytes = BinaryRecord::Write(other);
    // Header, then the layout text with its u64 length, then the fields.
    size_t fields = BinaryRecord::kHeaderSize + 8 + BinaryRecord::LayoutOf<Other>().size();
    ASSERT_EQ(bytes.size(), fields + 8);
    // 0x01020304 comes out as 04 03 02 01, and 1.0f, whose bits are 0x3f800000, as 00 00 80 3f.
    EXPECT_EQ(Bytes(bytes.begin() + fields, bytes.end()), (Bytes{0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3f}));
}

TEST(BinaryRecordTest, DamageIsAnErrorAndLeavesTheRecordAlone) {
    const Bytes good = BinaryRecord::Write(Filled());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not a saved record"});
    cases.push_back({"text", Bytes{'{', '}', '\n'}, "not a saved record"});
    // The header still announces the full payload length while no payload byte follows.
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + BinaryRecord::kHeaderSize), "ends early"});
    cases.push_back({"cut short", Bytes(good.begin(), good.end() - 3), "ends early"});
    Bytes longer = good;
    longer.push_back(0);
    cases.push_back({"longer", longer, "goes on after"});
    Bytes flipped = good;
    // The length stays right here, so only the checksum can notice the change.
    flipped[good.size() / 2] ^= 0x10;
    cases.push_back({"one bit flipped", flipped, "checksum"});
    Bytes newer = good;
    // The magic takes bytes 0 to 3 and the format version follows with its low byte first, so byte
    // 4 alone turns the version into 2.
    newer[4] = 2;
    cases.push_back({"newer format", newer, "format 2"});
    for (const Case& c : cases) {
        Saved read;
        // 99 is neither the default 0 nor the 7 in the saved bytes, so it shows both a reset and a
        // partial read.
        read.highestLevel = 99;
        std::string error;
        EXPECT_FALSE(BinaryRecord::Read(c.bytes, read, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << " gave: " << error;
        EXPECT_EQ(read.highestLevel, 99) << c.what;
    }
}

// Small enough that its payload can be written by hand: one byte for the flag, then the list's
// count.
struct Flagged {
    bool flag = false;
    std::vector<int> list;
    template <class Fields>
    void DescribeFields(Fields& f) {
        f("flag", flag);
        f("list", list);
    }
};

// Bytes with a valid header around a payload of our choosing: damage that the checksum
// cannot see, as a hand-edited file would be.
Bytes Wrapped(const Bytes& payload) {
    Bytes bytes;
    // The archive appends to the vector it was given, so the calls below must keep the order of
    // the header: magic, version, payload size, checksum.
    RecordOutputArchive header(bytes);
    header.SaveBytes(BinaryRecord::kMagic, 4);
    header.SaveUnsigned(BinaryRecord::kFormatVersion);
    header.SaveUnsigned(static_cast<std::uint64_t>(payload.size()));
    header.SaveUnsigned(BinaryRecord::Checksum(payload));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

TEST(BinaryRecordTest, ForgedCountsAndValuesAreRefusedWithoutHugeAllocations) {
    const std::string& layout = BinaryRecord::LayoutOf<Other>();
    // Lets each case write its payload value by value, then gives it a matching size and checksum
    // so that Read gets as far as decoding.
    auto payloadWith = [&](auto fill) {
        Bytes payload;
        RecordOutputArchive archive(payload);
        fill(archive);
        return Wrapped(payload);
    };
    std::string error;
    Other other;

    // Claims a layout text of 2^62 bytes with none behind it; the length has to be held against
    // the bytes left before memory is taken.
    Bytes hugeLayout = payloadWith([](RecordOutputArchive& a) { a.SaveUnsigned<std::uint64_t>(1ull << 62); });
    EXPECT_FALSE(BinaryRecord::Read(hugeLayout, other, error));
    EXPECT_NE(error.find("more than the data holds"), std::string::npos) << error;

    Bytes otherKind = payloadWith([](RecordOutputArchive& a) { a(std::string("(x:i32)"), 5); });
    EXPECT_FALSE(BinaryRecord::Read(otherKind, other, error));
    EXPECT_NE(error.find("another kind of record"), std::string::npos) << error;

    // The layout is right but only level follows; the four bytes of score are missing.
    Bytes fieldsMissing = payloadWith([&](RecordOutputArchive& a) { a(layout, 5); });
    EXPECT_FALSE(BinaryRecord::Read(fieldsMissing, other, error));
    EXPECT_NE(error.find("ends early"), std::string::npos) << error;

    Flagged flagged;
    const std::string& flaggedLayout = BinaryRecord::LayoutOf<Flagged>();
    Bytes badBool = payloadWith([&](RecordOutputArchive& a) {
        a(flaggedLayout);
        // A bool byte of 2 is neither false nor true. The count of 0 after it is valid, so the
        // flag is the only thing to refuse.
        a.SaveUnsigned<std::uint8_t>(2);
        a.SaveUnsigned<std::uint64_t>(0);
    });
    EXPECT_FALSE(BinaryRecord::Read(badBool, flagged, error));
    EXPECT_NE(error.find("true/false"), std::string::npos) << error;

    Bytes hugeList = payloadWith([&](RecordOutputArchive& a) {
        a(flaggedLayout, true);
        // The largest 64-bit count, with no elements after it.
        a.SaveUnsigned<std::uint64_t>(~0ull);
    });
    EXPECT_FALSE(BinaryRecord::Read(hugeList, flagged, error));
    EXPECT_NE(error.find("more than the data holds"), std::string::npos) << error;
}

TEST(BinaryRecordTest, RecordOfAnotherKindIsRefused) {
    Other other;
    std::string error;
    // Saved starts with the same kinds as Other, int then float, so the field names in the layout
    // are what tells them apart.
    EXPECT_FALSE(BinaryRecord::Read(BinaryRecord::Write(Filled()), other, error));
    EXPECT_NE(error.find("another kind of record"), std::string::npos) << error;
}

TEST(BinaryRecordTest, RandomDamageNeverCrashes) {
    const Bytes good = BinaryRecord::Write(Filled());
    // The fixed seed gives the same 2000 rounds on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = good;
        // Damage the payload and fix the checksum, so the decoder itself meets the damage.
        int hits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < hits; ++i) {
            // The offset starts after the header, so the damage falls on the layout text or the
            // values.
            size_t at = BinaryRecord::kHeaderSize + random() % (bytes.size() - BinaryRecord::kHeaderSize);
            bytes[at] = static_cast<std::uint8_t>(random());
        }
        Bytes payload(bytes.begin() + BinaryRecord::kHeaderSize, bytes.end());
        Saved read;
        std::string error;
        // Success is allowed: a changed digit in a score still makes a valid record, and a random
        // byte may equal the old one. Only a refusal without a reason fails.
        if (!BinaryRecord::Read(Wrapped(payload), read, error)) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(BinaryRecordTest, FilesAreWrittenWholeAndDamagedFilesAreErrors) {
    testing::TemporaryFolder folder;
    const std::filesystem::path path = folder.Path() / "playerProgress.dat";
    Saved read;
    std::string error;
    bool missing = false;
    // A file that is not there is still a failed read, but the flag sets it apart from a damaged
    // one, so a caller can tell a first start from a lost save.
    EXPECT_FALSE(BinaryRecord::ReadFile(path, read, error, &missing));
    EXPECT_TRUE(missing);

    ASSERT_TRUE(BinaryRecord::WriteFile(path, Filled(), error)) << error;
    ASSERT_TRUE(BinaryRecord::ReadFile(path, read, error, &missing)) << error;
    ExpectSame(Filled(), read);

    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    EXPECT_FALSE(BinaryRecord::ReadFile(path, read, error, &missing));
    // The flag was true after the first read, so this also shows that ReadFile clears it and does
    // not only set it.
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find("ends early"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorin
