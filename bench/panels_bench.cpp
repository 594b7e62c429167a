// Costs of putting a panel on screen: the first ShowDicPanel of a panel (the archive read, the
// template loaded on a later frame and cloned) and the second (the pooled instance shown again).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/AssetBundleManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "panels/PanelManager.h"
#include "panels/PanelObjectPool.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"

namespace quorin {

// Stands in for the loading panel's own behaviour, so that showing and hiding run its hooks.
class BenchLoadingPanel : public NodeBehaviour {
public:
    int shown = 0;

protected:
    void OnEnabled() override { ++shown; }
};
QUORIN_REGISTER_BEHAVIOUR(BenchLoadingPanel);

namespace {

// The loading panel as the UI archive lays it out: a backdrop, a start button, a progress bar
// in its frame and a label, with sprites of the same archive.
testing::ArchiveBuilder UiArchive() {
    testing::ArchiveBuilder builder;
    builder
        .Template("PanelLoad", R"({"nodes": [{"name": "PanelLoad",
            "layout": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            "image": {"sprite": "panel_load"}, "behaviours": [{"type": "BenchLoadingPanel"}],
            "children": [
              {"name": "btn_start", "layout": {"sizeDelta": [400, 140], "anchoredPosition": [0, -300]},
               "image": {"sprite": "pill_button"}},
              {"name": "progress", "active": false, "layout": {"sizeDelta": [600, 40]},
               "image": {"sprite": "progress_frame"},
               "children": [{"name": "bar", "layout": {"sizeDelta": [600, 40]},
                             "image": {"sprite": "progress_bar", "fillFraction": 0}}]},
              {"name": "text_level", "layout": {"sizeDelta": [500, 90], "anchoredPosition": [0, 300]},
               "text": {"text": "1", "fontSize": 64}}]}]})")
        .Sprite("panel_load", 270, 480)
        .Sprite("pill_button", 200, 70)
        .Sprite("progress_frame", 300, 20)
        .Sprite("progress_bar", 300, 20);
    return builder;
}

// A fresh world whose read-only data folder holds the archive at ResPath::BundleURL.
class PanelWorld {
public:
    PanelWorld() {
        const Bytes bytes = UiArchive().Build();
        std::filesystem::path path = folder_.Path() / std::string(ResPath::BundleURL);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        Runtime::Reset();
        DataFolders::SetReadOnly(folder_.Path());
        layer = SceneNode::Create("LayerTop");
    }
    ~PanelWorld() { Runtime::Reset(); }

    SceneNode* Shown() {
        auto found = App::PanelMgr()->panelDictionary.find(ResPath::Panel_load);
        if (found == App::PanelMgr()->panelDictionary.end() || !found->second) return nullptr;
        return found->second->ActiveSelf() ? found->second.get() : nullptr;
    }
    // Steps frames until the loading panel is on screen; the frames it took.
    int ShowAndWait() {
        App::PanelMgr()->ShowDicPanel(ResPath::Panel_load, layer);
        int frames = 0;
        while (!Shown() && frames < 1000) frames += runner_.RunFrames(1);
        return frames;
    }
    // Forgets the panel so the next show loads it again; with the archive too, when asked.
    void Forget(bool archiveToo) {
        if (SceneNode* panel = Shown()) DestroyImmediate(panel);
        App::PanelMgr()->panelDictionary.clear();
        App::panelPool()->panelPools.clear();
        if (archiveToo) App::ABMgr()->UnloadAllAssetBundles(true);
        runner_.RunFrames(1);
    }

    SceneNode* layer = nullptr;

private:
    testing::TemporaryFolder folder_;
    HeadlessRunner runner_{1.0 / 60.0};
};

// The first show of a panel in a run: the archive read from the data folder and opened, the
// template parsed with its sprites, then cloned, pooled and shown.
void BM_FirstShowDicPanelColdArchive(benchmark::State& state) {
    PanelWorld world;
    int frames = 0;
    for (auto _ : state) {
        frames = world.ShowAndWait();
        state.PauseTiming();
        world.Forget(true);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FirstShowDicPanelColdArchive)->Unit(benchmark::kMicrosecond);

// The first show of a panel whose archive another load already brought in: the template's
// load on a later frame, the clone, the pooling and the show.
void BM_FirstShowDicPanelCachedArchive(benchmark::State& state) {
    PanelWorld world;
    world.ShowAndWait();
    world.Forget(false);
    int frames = 0;
    for (auto _ : state) {
        frames = world.ShowAndWait();
        state.PauseTiming();
        world.Forget(false);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FirstShowDicPanelCachedArchive)->Unit(benchmark::kMicrosecond);

// The second show: the panel hidden and shown again from the manager's map, no frame needed.
void BM_SecondShowDicPanel(benchmark::State& state) {
    PanelWorld world;
    world.ShowAndWait();
    PanelManager& panels = *App::PanelMgr();
    for (auto _ : state) {
        panels.HideDicPanel(ResPath::Panel_load);
        panels.ShowDicPanel(ResPath::Panel_load, world.layer);
    }
    benchmark::DoNotOptimize(world.Shown());
}
BENCHMARK(BM_SecondShowDicPanel);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
