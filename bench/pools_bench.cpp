// Costs of node reuse in play: a falling key out of the pool and back, and a key showing the
// sprite of its direction.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "pools/ObjectPool.h"
#include "util/UIManager.h"

namespace quorin {
namespace {

// Stands in for the key's own behaviour, so that activation runs its hooks.
class KeyStandIn : public NodeBehaviour {
public:
    int shown = 0;

protected:
    void OnEnabled() override { ++shown; }
    void OnDisabled() override { --shown; }
};

// A key as the UI archive gives it: a behaviour, an image, a layout and two decorations.
SceneNode* MakeKeyTemplate() {
    SceneNode* key = SceneNode::Create("KeyPrefab");
    key->AddComponent<RectLayout>();
    key->AddComponent<ImageView>();
    key->AddComponent<KeyStandIn>();
    SceneNode::Create("face", key)->AddComponent<ImageView>();
    SceneNode::Create("glow", key)->AddComponent<ImageView>();
    return key;
}

// One key out of the pool, under the strip, and back.
void BM_GetAndReturnKey(benchmark::State& state) {
    Runtime::Reset();
    ObjectPool& pool = *ObjectPool::Instance();
    SceneNode* keyTemplate = MakeKeyTemplate();
    pool.Initialize(keyTemplate, 10);
    SceneNode* strip = SceneNode::Create("keyParent");
    for (auto _ : state) {
        SceneNode* key = pool.GetObject(keyTemplate);
        key->SetParent(strip, false);
        pool.ReturnObject(key);
    }
    benchmark::DoNotOptimize(strip->ChildCount());
    Runtime::Reset();
}
BENCHMARK(BM_GetAndReturnKey);

void BM_UpdateUI(benchmark::State& state) {
    Runtime::Reset();
    std::vector<Handle<SpriteAsset>> keySprites;
    for (int i = 0; i < 4; ++i) {
        keySprites.emplace_back(
            AssetStore::Adopt(std::make_unique<SpriteAsset>("key", nullptr, PixelRect{0, 0, 120, 120})));
    }
    UIManager& ui = *UIManager::Instance();
    SceneNode* key = MakeKeyTemplate();
    Handle<ImageView> image = key->GetComponent<ImageView>();
    int direction = 0;
    for (auto _ : state) ui.UpdateUI(keySprites, image, direction++ & 3);
    benchmark::DoNotOptimize(image->sprite.get());
    Runtime::Reset();
}
BENCHMARK(BM_UpdateUI);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
