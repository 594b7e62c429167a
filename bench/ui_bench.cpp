// Costs of the UI's data paths: making a 200-node template into live nodes, and finding the
// button under the pointer in a screen of that size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/assets/AssetSource.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/TestCanvas.h"

namespace quorin {
namespace {

// The one behaviour in the generated panel. It sits on the root node, and each row's button
// reaches it with the path "../..", which climbs from btn to its row and from there to Panel.
class BenchKey : public NodeBehaviour {
public:
    int keyType = 0;
    int clicks = 0;
    std::vector<Handle<SpriteAsset>> faces;
    void OnBtnClick() { ++clicks; }

protected:
    // Gives the hook a little work that depends on a deserialized field: with the four faces of
    // the template already in place, keyType becomes 4.
    void OnCreated() override { keyType = static_cast<int>(faces.size()); }
};
// These strings are the contract with the JSON built in PanelOf200Nodes: its "type", "method" and
// "faces" entries must match them, so a rename has to be made in both places.
QUORIN_REGISTER_BEHAVIOUR(
    BenchKey,
    .Method("OnBtnClick", &BenchKey::OnBtnClick).Field("keyType", &BenchKey::keyType).Field("faces", &BenchKey::faces));

// Answers each sprite request with one shared asset, created on the first request and named after
// it, with a null second argument and a 100 by 100 rectangle. Template costs therefore include no
// image loading or search by name.
class BenchSprites : public AssetSource {
public:
    SpriteAsset* FindSprite(std::string_view name) override {
        if (!sprite_)
            sprite_ =
                AssetStore::Adopt(std::make_unique<SpriteAsset>(std::string(name), nullptr, PixelRect{0, 0, 100, 100}));
        return sprite_.get();
    }

private:
    Handle<SpriteAsset> sprite_;
};

// A panel of 20 rows, each a row node with a fade group, a button with an image and a label,
// and seven decorations (six in the last row): 1 + 20 * 10 - 1 = 200 nodes.
std::string PanelOf200Nodes() {
    std::string rows;
    for (int row = 0; row < 20; ++row) {
        std::string decorations;
        // A full row is 3 + 7 = 10 nodes: the row, its button, the label and the decorations. Row
        // 19 drops one decoration to make room for the Panel node in the total of 200.
        for (int i = 0; i < (row == 19 ? 6 : 7); ++i) {
            if (!decorations.empty()) decorations += ",";
            decorations += R"({ "name": "deco)" + std::to_string(i) +
                           R"(", "layout": { "sizeDelta": [10, 10], "anchoredPosition": [)" + std::to_string(i * 12) +
                           R"(, 0] }, "image": { "sprite": "dot" } })";
        }
        if (!rows.empty()) rows += ",";
        // Rows are 90 high and placed 95 apart, so they leave a gap of 5; row 19 lands at -19 * 95
        // = -1805, within the panel's height of 1900.
        rows +=
            R"({ "name": "row)" + std::to_string(row) +
            R"(", "layout": { "anchorMin": [0, 1], "anchorMax": [1, 1], "sizeDelta": [0, 90], "anchoredPosition": [0, )" +
            std::to_string(-row * 95) + R"(] }, "fade": { "alpha": 1 },
              "children": [
                { "name": "btn", "layout": { "sizeDelta": [300, 80] }, "image": { "sprite": "button" },
                  "button": { "onClick": [ { "node": "../..", "type": "BenchKey", "method": "OnBtnClick" } ] },
                  "children": [ { "name": "label", "layout": {}, "text": { "text": "Row", "fontSize": 40 } } ] },
                )" +
            decorations + "] }";
    }
    std::string text = R"({ "nodes": [ { "name": "Panel", "layout": { "sizeDelta": [1000, 1900] },
        "behaviours": [ { "type": "BenchKey", "settings": { "faces": ["a", "b", "c", "d"] } } ],
        "children": [ )" +
                       rows + "] } ] }";
    return text;
}

size_t CountNodes(SceneNode& root) {
    size_t count = 0;
    root.VisitSubtree([&](SceneNode&) { ++count; });
    return count;
}

void BM_InstantiateTemplate200Nodes(benchmark::State& state) {
    Runtime::Reset();
    BenchSprites sprites;
    std::string error;
    NodeTemplate* panel = AssetStore::Adopt(NodeTemplate::Parse(PanelOf200Nodes(), "Panel", &sprites, error));
    if (!panel) {
        state.SkipWithError(error.c_str());
        return;
    }
    SceneNode* parent = SceneNode::Create("Layer_top");
    parent->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
    size_t nodes = 0;
    size_t allocations = 0;
    for (auto _ : state) {
        // A new counter each iteration, read straight after Instantiate, keeps the allocations of
        // the node count and the teardown out of the sum.
        testing::AllocationCounter counter;
        SceneNode* made = panel->Instantiate(parent);
        allocations += counter.Count();
        // The copy is destroyed untimed before the next pass; otherwise the parent would gain 200
        // nodes per iteration and later passes would run in a larger world.
        state.PauseTiming();
        nodes = CountNodes(*made);
        DestroyImmediate(made);
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["allocs/instantiate"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    Runtime::Reset();
}
// The fixed count also bounds the untimed counting and destruction, which would otherwise be
// repeated for as many passes as the library needs to collect enough measured time.
BENCHMARK(BM_InstantiateTemplate200Nodes)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Builds the screen once, outside the loop, so only the hit test is timed. The point (540, 960) is
// the middle of a 1080 by 1920 area, and summing the results keeps the calls from being optimized
// away.
void BM_ButtonAtIn200NodeScreen(benchmark::State& state) {
    Runtime::Reset();
    BenchSprites sprites;
    std::string error;
    NodeTemplate* panel = AssetStore::Adopt(NodeTemplate::Parse(PanelOf200Nodes(), "Panel", &sprites, error));
    SceneNode* canvas = testing::CreateStretchedCanvas();
    panel->Instantiate(canvas);
    size_t hits = 0;
    for (auto _ : state) hits += UIEventSystem::ButtonAt({540, 960}) != nullptr;
    benchmark::DoNotOptimize(hits);
    Runtime::Reset();
}
BENCHMARK(BM_ButtonAtIn200NodeScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
