// The level table and the data folder as the build leaves them beside the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/AssetArchive.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/FileContents.h"

namespace quorin {
namespace {

nlohmann::json ReadJson(const std::string& path) {
    std::string text;
    std::string error;
    EXPECT_TRUE(FileContents::ReadText(path, text, error)) << error;
    return nlohmann::json::parse(text, nullptr, false);
}

// What the spawner sends at level L: waves of 1 to L + 5 keys, max(6 - 0.2 L, 0.5) s apart.
double KeysPerSecond(int level) { return (level + 6) / 2.0 / std::max(6.0 - 0.2 * level, 0.5); }

TEST(LevelTable, FortyLevelsThatGrowFromAShortFirstOne) {
    nlohmann::json table = ReadJson(QUORIN_CONTENT_STAGE_DIR "/text/LevelConfig.json");
    ASSERT_TRUE(table.contains("levels"));
    const nlohmann::json& levels = table["levels"];
    ASSERT_GE(levels.size(), 30u);
    double previousTarget = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const nlohmann::json& level = levels[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        ASSERT_TRUE(level["level"].is_number_integer());
        ASSERT_TRUE(level["targetScore"].is_number());
        ASSERT_TRUE(level["timerDuration"].is_number());
        // Entries are used by position; their numbers follow it, so the wave size matches the entry.
        EXPECT_EQ(level["level"].get<int>(), static_cast<int>(i) + 1);
        double target = level["targetScore"].get<double>();
        EXPECT_GT(target, previousTarget);
        EXPECT_EQ(std::fmod(target, 6.0), 0.0) << "a target is a whole number of 6-point hits";
        EXPECT_GT(level["timerDuration"].get<double>(), 0);
        previousTarget = target;
    }
    // Level 1 with every key hit: the first key needs a few seconds to fall, then keys come at
    // the level-1 rate.
    const double firstFall = 5;
    const double level1Seconds = firstFall + levels[0]["targetScore"].get<double>() / 6 / KeysPerSecond(1);
    EXPECT_LT(level1Seconds, 60);
    // Every later level asks for more than level 1's waves bring in its time.
    for (size_t i = 1; i < levels.size(); ++i) {
        double needed = levels[i]["targetScore"].get<double>() / 6 / levels[i]["timerDuration"].get<double>();
        EXPECT_GT(needed, KeysPerSecond(1)) << "level " << i + 1;
    }
}

TEST(DataFolder, HoldsTheFontWithItsLicenceAndTheIcon) {
    const std::filesystem::path data = QUORIN_DATA_DIR;
    EXPECT_GT(std::filesystem::file_size(data / "fonts/Comfortaa-Bold.ttf"), 10000u);
    std::string licence;
    std::string error;
    ASSERT_TRUE(FileContents::ReadText(data / "fonts/Comfortaa-LICENSE.txt", licence, error)) << error;
    EXPECT_NE(licence.find("SIL OPEN FONT LICENSE"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "app_icon.png"));
}

class UiArchive : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Reset(); }
    void TearDown() override { Runtime::Reset(); }
};

TEST_F(UiArchive, HoldsEveryAssetTheGameLoadsByName) {
    std::string error;
    AssetArchive* archive = AssetArchive::Open(QUORIN_DATA_DIR "/AssetBundles/ui_assets", error);
    ASSERT_NE(archive, nullptr) << error;
    struct Wanted {
        std::string name;
        AssetKind kind;
    };
    std::vector<Wanted> wanted = {
        {"LevelConfig", AssetKind::Text}, {"dranceBgm", AssetKind::SoundClip}, {"pickup", AssetKind::SoundClip},
        {"wink", AssetKind::SoundClip},   {"click", AssetKind::SoundClip},     {"eff2", AssetKind::SoundClip}};
    for (int digit = 0; digit < 10; ++digit) wanted.push_back({"game" + std::to_string(digit), AssetKind::Sprite});
    for (const char* direction : {"up", "down", "left", "right"})
        wanted.push_back({"key_" + std::string(direction), AssetKind::Sprite});
    for (const Wanted& asset : wanted) EXPECT_NE(archive->Load(asset.name, asset.kind), nullptr) << asset.name;
    archive->Unload(true);
}

}  // namespace
}  // namespace quorin
