/*
 * Drives the runtime into worlds that refuse to empty and checks that teardown still ends, names
 * the culprit in a single error line and leaves nothing for the next run. A Phoenix node replaces
 * itself from its destroy hook, first under Runtime::Reset and then under a scene load, while an
 * ordinary Board node serves as the control. The last test changes program-wide settings and
 * expects a reset to undo them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/storage/DataFolders.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

size_t RootsInWorld() { return SceneManager::ActiveScene().RootCount() + SceneManager::KeptScene().RootCount(); }

// Comes back as a new root of the same name every time it is destroyed.
class Phoenix : public NodeBehaviour {
public:
    // Static, since the count has to outlive the instances that raise it; the tests that read it
    // set it to zero first.
    static inline int destroyed = 0;

protected:
    void OnDestroyed() override {
        ++destroyed;
        SceneNode::Create(Node()->Name())->AddComponent<Phoenix>();
    }
};

class WorldTeardownTest : public testing::WorldTest {};

TEST_F(WorldTeardownTest, NodesThatKeepComingBackAreNamedWhenTeardownGivesUp) {
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept across loads" : "in the current scene");
        Phoenix::destroyed = 0;
        SceneNode* phoenix = SceneNode::Create("Phoenix");
        phoenix->AddComponent<Phoenix>();
        if (kept) phoenix->KeepAcrossSceneLoads();
        SceneNode::Create("Board");

        LogCapture log;
        Runtime::Reset();
        EXPECT_EQ(RootsInWorld(), 0u) << "what is left is freed without hooks";
        ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
        EXPECT_THAT(log.Lines(LogLevel::Error)[0], HasSubstr("Phoenix"));
        EXPECT_THAT(log.Lines(LogLevel::Error)[0], ::testing::Not(HasSubstr("Board")));
        // More than one means the replacement was destroyed in its turn, so teardown really went
        // back for nodes made by hooks.
        EXPECT_GT(Phoenix::destroyed, 1);
        EXPECT_LE(Phoenix::destroyed, 1000) << "a bounded number of rounds";

        log.Clear();
        Runtime::Reset();
        EXPECT_THAT(log.Entries(), IsEmpty());
    }
}

TEST_F(WorldTeardownTest, TheOldSceneOfALoadThatKeepsComingBackIsNamed) {
    SceneManager::RegisterBuilder("Old", [](Scene&) { SceneNode::Create("Phoenix")->AddComponent<Phoenix>(); });
    SceneManager::RegisterBuilder("New", [](Scene&) { SceneNode::Create("Board"); });
    SceneManager::LoadScene("Old");
    RunFrames(1);
    // The count starts after Old has been built, so it covers just the switch to New.
    Phoenix::destroyed = 0;

    LogCapture log;
    SceneManager::LoadScene("New");
    RunFrames(1);
    ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_THAT(log.Lines(LogLevel::Error)[0], HasSubstr("Phoenix"));
    EXPECT_LE(Phoenix::destroyed, 1000);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "New");
    EXPECT_EQ(SceneManager::ActiveScene().FindRoot("Phoenix"), nullptr);
}

TEST_F(WorldTeardownTest, AResetPutsTheProgramWideSettingsBack) {
    const std::filesystem::path readOnly = DataFolders::ReadOnly();
    const std::filesystem::path writable = DataFolders::Writable();
    const uint32_t seed = Random::Seed();
    // Has to be the first draw of the test, as it is compared with the first draw after the reset;
    // a draw before it would shift the sequence and fail the comparison.
    const int firstDraw = Random::Range(0, 1 << 30);
    const std::string separator = NumberText::DecimalSeparator();

    DataFolders::SetReadOnly("/tmp/elsewhere/data");
    DataFolders::SetWritable("/tmp/elsewhere/save");
    // One more than the current seed differs from it whatever it is, so a reset that left the seed
    // alone would show.
    Random::SetSeed(seed + 1);
    (void)Random::Value();
    NumberText::SetDecimalSeparator(",");

    Runtime::Reset();
    EXPECT_EQ(DataFolders::ReadOnly(), readOnly);
    EXPECT_EQ(DataFolders::Writable(), writable);
    EXPECT_EQ(Random::Seed(), seed);
    EXPECT_EQ(Random::Range(0, 1 << 30), firstDraw) << "the sequence starts again";
    EXPECT_EQ(NumberText::DecimalSeparator(), separator);
}

}  // namespace
}  // namespace quorin
