// The paths that the desktop's keys and its bot press, against the main scene made by the
// tests with its panels made from their templates, as the game makes them.
#include <gtest/gtest.h>

#include <string>

#include "app/ButtonKeys.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "desktop/ButtonPaths.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "panels/PanelManager.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIEventSystem.h"
#include "tests/gameplay/MainSceneFixture.h"
#include "tests/gameplay/PlayPanels.h"

namespace quorin {
namespace {

class ButtonPathsTest : public testing::MainSceneTest {};

TEST_F(ButtonPathsTest, EveryPathOfTheKeyTableNamesAButtonOfTheGame) {
    DesktopAdScreen::Create(DesktopAdProvider::Install(kAdClass));
    testing::MainSceneAssets assets = testing::PlayableAssets();
    assets.panels["PanelTutorial"] = R"({"nodes": [{"name": "PanelTutorial", "behaviours": [{"type": "PanelTutorial"}],
        "children": [{"name": "btn_close",
          "button": {"onClick": [{"node": "..", "type": "PanelTutorial", "method": "OnBtnClick"}]}}]}]})";
    ASSERT_TRUE(LoadGame(assets));
    // The three panels up at once, so that every path can be looked up.
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_result, scene.layerTop);
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_tutorial, scene.layerTop);
    ASSERT_TRUE(RunFramesUntil([] {
        PanelManager& panels = *App::PanelMgr();
        return panels.panelDictionary.contains(ResPath::Panel_load) &&
               panels.panelDictionary.contains(ResPath::Panel_result) &&
               panels.panelDictionary.contains(ResPath::Panel_tutorial);
    }));

    for (const ButtonKey& row : kButtonKeys) {
        for (std::string_view path : row.buttons) {
            if (path.empty()) continue;
            SceneNode* node = UIEventSystem::FindByPath(path);
            EXPECT_TRUE(node && node->GetComponent<Button>()) << "no button at " << path;
        }
    }
    for (std::string_view path : ButtonPaths::kDirections) {
        SceneNode* node = UIEventSystem::FindByPath(path);
        EXPECT_TRUE(node && node->GetComponent<Button>()) << "no button at " << path;
    }
}

}  // namespace
}  // namespace quorin
