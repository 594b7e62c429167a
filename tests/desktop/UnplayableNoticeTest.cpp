#include <gtest/gtest.h>

#include "desktop/UnplayableNotice.h"
#include "desktop/WindowNotice.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/TextLabel.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

class UnplayableNoticeTest : public testing::WorldTest {};

constexpr const char* kLine =
    "Quorin Dance cannot be played: its UI archive has no usable loading panel (PanelLoad) or level table "
    "(LevelConfig); the lines above say why.";

// The screen says what is missing in short lines, without the log's pointer to the lines above.
TEST_F(UnplayableNoticeTest, TheScreenGivesWhatIsMissingInShortLines) {
    EXPECT_EQ(UnplayableNotice::ScreenText(kLine),
              "Quorin Dance cannot be played:\n\n"
              "its UI archive has no\n"
              "usable loading panel\n"
              "(PanelLoad) or level table\n"
              "(LevelConfig)\n\n"
              "Press Escape twice to quit.");
    // A word longer than a line stands on its own line, whole.
    EXPECT_EQ(UnplayableNotice::ScreenText("cannot be played: a (AssetBundles/ui_assets_of_a_long_name) b", 10),
              "Quorin Dance cannot be played:\n\na\n(AssetBundles/ui_assets_of_a_long_name)\nb\n\n"
              "Press Escape twice to quit.");
}

// Over the dead scene and the roots made before it, but under the window's line that asks
// before quitting, so the question of the first Escape can be read.
TEST_F(UnplayableNoticeTest, ItCoversEverythingButTheQuitQuestion) {
    WindowNotice* quit = WindowNotice::Create();
    SceneNode* overlay = SceneNode::Create("Overlay");
    overlay->KeepAcrossSceneLoads();
    SceneNode* notice = UnplayableNotice::Show(kLine);
    EXPECT_GT(notice->SiblingIndex(), overlay->SiblingIndex());
    EXPECT_EQ(quit->Node()->SiblingIndex(), notice->SiblingIndex() + 1);
    EXPECT_EQ(notice->Find("Text")->GetComponent<TextLabel>()->text, UnplayableNotice::ScreenText(kLine));

    // Without the window's line, it is drawn last.
    Restart();
    SceneNode::Create("Overlay")->KeepAcrossSceneLoads();
    SceneNode* alone = UnplayableNotice::Show(kLine);
    EXPECT_EQ(SceneManager::KeptScene().Root(SceneManager::KeptScene().RootCount() - 1), alone);
}

}  // namespace
}  // namespace quorin
