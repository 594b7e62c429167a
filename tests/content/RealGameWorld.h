#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/ResManager.h"
#include "gameplay/MainSceneBoot.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/UIEventSystem.h"
#include "support/GameWorldTest.h"

namespace quorin::testing {

// The game booted as the launcher boots it, on the content the build writes: the test's own
// data folder (its settings name the test's ad class, see GameWorldTest) with the build's
// scenes, resources, fonts and UI archive linked in; the resource folder serves the scenes'
// sprites, and the main scene is loaded from the scene folder. The scene stands after the
// first frame; the archive arrives a few frames later (LoadGame).
class RealGameWorld : public GameWorldTest {
protected:
    // The parts of the build's data folder that the test's shares; a test of a missing archive
    // leaves out "AssetBundles".
    virtual std::vector<std::string> DataParts() const { return {"Scenes", "Resources", "AssetBundles", "fonts"}; }
    // Writes the test's own files into the data folder before the boot, beside the shared
    // parts: a damaged archive, or one repacked without an asset (see StagedArchive).
    virtual void WriteData() {}
    // True for the game's very first start: no progress file, so the tutorial comes up. By
    // default the save folder holds the progress of a player who has played before.
    virtual bool FirstStart() const { return false; }

    std::unique_ptr<MainSceneBoot> boot;

    void SetUp() override {
        const std::filesystem::path built = QUORIN_DATA_DIR;
        for (const std::string& part : DataParts())
            std::filesystem::create_directory_symlink(built / part, data.Path() / part);
        WriteData();
        if (!FirstStart()) {
            std::ofstream progress(saves.Path() / "playerProgress.json");
            progress << R"({"highestLevel":0,"highestScore":0,"currentLevel":0,"currentScore":0,"dataVersion":1})";
        }
        GameWorldTest::SetUp();
    }
    void TearDown() override {
        GameWorldTest::TearDown();
        boot.reset();
    }
    void Boot() override {
        GameWorldTest::Boot();
        boot = std::make_unique<MainSceneBoot>();
    }

    // Frames until the UI archive has arrived (the frame of its arrival is the last one run).
    bool LoadGame() {
        return RunFramesUntil([] { return static_cast<bool>(ResManager::Instance()->uiAssetsBundle); });
    }
    // A node of the loaded scenes by its path from a root ("Canvas/Layer_mid/btn_up").
    static SceneNode* At(std::string_view path) { return UIEventSystem::FindByPath(path); }
    // A press and release of a button of Layer_mid, as the player makes it.
    static bool Press(std::string_view button) {
        return UIEventSystem::Current()->ClickButton("Canvas/Layer_mid/" + std::string(button));
    }
    // The panel of that name shown on the top layer (the pool names its clones after their
    // template, with a suffix); nullptr when none is shown.
    static SceneNode* ShownPanel(std::string_view name) {
        SceneNode* layer = At("Canvas/Layer_top");
        for (size_t i = 0; layer && i < layer->ChildCount(); ++i) {
            SceneNode* panel = layer->Child(i);
            if (panel->ActiveSelf() && panel->Name().starts_with(name)) return panel;
        }
        return nullptr;
    }
    // Frames until the loading panel is up with its start button, then the player presses it;
    // frames run until the panel has gone and play has begun. False when no loading panel came
    // or it never went.
    bool StartLevel() {
        auto startShown = [] {
            SceneNode* panel = ShownPanel("PanelLoad");
            SceneNode* start = panel ? panel->Find("btn_start") : nullptr;
            return start && start->ActiveInHierarchy();
        };
        if (!RunFramesUntil(startShown)) return false;
        SceneNode* panel = ShownPanel("PanelLoad");
        if (!UIEventSystem::Current()->ClickButton("Canvas/Layer_top/" + panel->Name() + "/btn_start")) return false;
        return RunFramesUntil([panel] { return !panel->ActiveSelf(); });
    }
};

}  // namespace quorin::testing
