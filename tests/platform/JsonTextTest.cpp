#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/ArchiveManifest.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/JsonText.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/storage/Settings.h"
#include "support/AllocationCounter.h"
#include "tests/support/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Valid JSON: `depth` lists inside one another, the innermost holding 1.
std::string NestedLists(size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(JsonTextTest, NestingIsRefusedJustPastTheLimit) {
    EXPECT_EQ(JsonText::Parse(NestedLists(JsonText::kMaxDepth)).dump().size(), 2 * JsonText::kMaxDepth + 1);
    EXPECT_THROW(JsonText::Parse(NestedLists(JsonText::kMaxDepth + 1)), JsonText::TooDeep);
    // Objects count as lists do, and a deep part refuses the whole text.
    std::string objects;
    for (int i = 0; i < JsonText::kMaxDepth; ++i) objects += R"({"a":)";
    objects += "[]" + std::string(JsonText::kMaxDepth, '}');
    EXPECT_THROW(JsonText::Parse(objects), JsonText::TooDeep);

    nlohmann::json out;
    std::string error;
    EXPECT_FALSE(JsonText::TryParse("[1, 2", out, error));
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
    EXPECT_FALSE(JsonText::TryParse(NestedLists(1000), out, error));
    EXPECT_NE(error.find("nested more than 256 deep"), std::string::npos) << error;
    ASSERT_TRUE(JsonText::TryParse(R"({"b": [1, {"c": 2}]})", out, error));
    EXPECT_EQ(out["b"][1]["c"], 2);
}

// Texts of a million empty objects in the places where the game's files hold many: a flat
// list, a manifest's asset list, and a node's children. A parser that looks back over the
// open list at each close spends minutes on any of them; reading each once takes a fraction
// of a second even under the sanitizers, so the bound is far from both.
TEST(JsonTextTest, ManyEmptyObjectsAreReadInOnePass) {
    const size_t count = 1000000;
    std::string objects;
    for (size_t i = 0; i < count; ++i) objects += i == 0 ? "{}" : ",{}";
    const struct {
        const char* name;
        std::string text;
        std::function<size_t(const nlohmann::json&)> listSize;
    } cases[] = {
        {"flat list", "[" + objects + "]", [](const nlohmann::json& j) { return j.size(); }},
        {"manifest", R"({"assets":[)" + objects + "]}", [](const nlohmann::json& j) { return j["assets"].size(); }},
        {"children", R"({"nodes":[{"name":"a","children":[)" + objects + "]}]}",
         [](const nlohmann::json& j) { return j["nodes"][0]["children"].size(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool observed : {false, true}) {
            size_t closes = 0;
            const auto start = std::chrono::steady_clock::now();
            const nlohmann::json parsed = observed ? JsonText::Parse(c.text,
                                                                     [&](int, nlohmann::json::parse_event_t event, const nlohmann::json&) {
                                                                         closes += event == nlohmann::json::parse_event_t::object_end;
                                                                     })
                                                   : JsonText::Parse(c.text);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(c.listSize(parsed), count);
            if (observed) {
                EXPECT_GE(closes, count);
            }
            EXPECT_LT(elapsed, std::chrono::seconds(20)) << "observed " << observed;
        }
    }
}

TEST(JsonTextTest, TheCallerStillSeesEveryEvent) {
    std::vector<std::string> keys;
    JsonText::Parse(R"({"a": {"b": 1}, "c": [2]})",
                    [&](int, nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
                        if (event == nlohmann::json::parse_event_t::key) keys.push_back(parsed.get<std::string>());
                    });
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));

    // Every event in order, with the depth around it and what it carries.
    std::vector<std::string> events;
    const nlohmann::json parsed = JsonText::Parse(R"({"a": [1, {"b": null}], "a": "x"})",
                                                  [&](int depth, nlohmann::json::parse_event_t event, const nlohmann::json& at) {
                                                      events.push_back(std::to_string(depth) + ":" +
                                                                       std::to_string(static_cast<int>(event)) + ":" + at.dump());
                                                  });
    using E = nlohmann::json::parse_event_t;
    auto ev = [](int depth, E event, const char* at) {
        return std::to_string(depth) + ":" + std::to_string(static_cast<int>(event)) + ":" + at;
    };
    EXPECT_EQ(events, (std::vector<std::string>{
                          ev(0, E::object_start, "null"), ev(1, E::key, R"("a")"), ev(1, E::array_start, "null"),
                          ev(2, E::value, "1"), ev(2, E::object_start, "null"), ev(3, E::key, R"("b")"),
                          ev(3, E::value, "null"), ev(2, E::object_end, R"({"b":null})"),
                          ev(1, E::array_end, R"([1,{"b":null}])"), ev(1, E::key, R"("a")"), ev(1, E::value, R"("x")"),
                          ev(0, E::object_end, R"({"a":"x"})")}));
    // The tree is the plain parser's, the last of a repeated key kept.
    EXPECT_EQ(parsed, nlohmann::json::parse(R"({"a": "x"})"));
    const char* texts[] = {R"([true, false, -3, 18446744073709551615, 2.5, "é\n", {}, []])", "7", R"("s")", "null"};
    for (const char* text : texts) EXPECT_EQ(JsonText::Parse(text), nlohmann::json::parse(text)) << text;
}

// A record with one field, for the record reader.
struct OneField {
    int value = 0;
    template <class Fields>
    void DescribeFields(Fields& f) {
        f("value", value);
    }
};

// Every reader of JSON from outside, given a text: the error it reports.
class JsonReadersTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;

    void SetUp() override {
        fs::create_directories(folder.Path() / "save");
        Restart();
    }
    void TearDown() override { Runtime::Reset(); }
    // A fresh world forgets the folders, as a fresh program would; point it at the test's own.
    void Restart() {
        Runtime::Reset();
        DataFolders::SetReadOnly(folder.Path() / "data");
        DataFolders::SetWritable(folder.Path() / "save");
    }

    struct Reader {
        const char* name;
        std::function<std::string(const std::string&)> errorFor;
    };
    std::vector<Reader> Readers() {
        auto logged = [this](const char* file, std::function<void()> read) {
            return [this, file, read](const std::string& text) {
                folder.Write(file, text);
                Restart();
                LogCapture log;
                read();
                std::string lines;
                for (const std::string& line : log.Lines(LogLevel::Error)) lines += line + "\n";
                return lines;
            };
        };
        return {
            {"record",
             [](const std::string& text) {
                 OneField record;
                 std::string error;
                 EXPECT_FALSE(JsonRecord::Read(text, record, error));
                 return error;
             }},
            {"manifest",
             [](const std::string& text) {
                 std::string error;
                 EXPECT_FALSE(ArchiveManifest::Parse(text, error));
                 return error;
             }},
            {"sidecar",
             [](const std::string& text) {
                 ArchiveEntry entry;
                 entry.kind = AssetKind::Sprite;
                 std::string error;
                 EXPECT_FALSE(ArchiveManifest::ParseSidecar(text, entry, error));
                 return error;
             }},
            {"preferences", logged("save/preferences.json", [] { PreferenceStore::HasKey("a"); })},
            {"settings", logged("data/settings.json", [] { Settings::ArchiveKey(); })},
        };
    }
};

TEST_F(JsonReadersTest, DeepNestingIsRefusedBeforeItIsBuilt) {
    // Valid JSON of 250 000 lists inside one another, under every reader's size limit: read
    // whole it takes a block per level and as much stack as the tree's walk needs.
    const size_t depth = 250000;
    const std::string texts[] = {R"({"value":)" + NestedLists(depth) + "}", R"({"ints":)" + NestedLists(depth) + "}"};
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        for (const std::string& text : texts) {
            testing::AllocationCounter counter;
            const std::string error = reader.errorFor(text);
            EXPECT_NE(error.find("nested more than 256 deep"), std::string::npos) << error;
            // Read whole, the parser's stack alone takes a pointer per level in one block.
            EXPECT_LT(counter.LargestBytes(), depth * sizeof(void*));
        }
    }
}

}  // namespace
}  // namespace quorin
