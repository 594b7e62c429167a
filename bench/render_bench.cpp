// The scene renderer on SDL's software renderer, offscreen at the window's default 540 x 960:
// a busy play screen made here (three full-screen backgrounds, the key strip, 30 falling keys,
// the move icon, the top bar with its buttons and score, the four direction buttons), and the
// real game's main scene in play (RealGame.h), each drawn per frame; and fresh score texts rendered.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/RealGame.h"
#include "gameplay/QuorinManager.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/sdl/SdlTextCache.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "support/PaintedSprite.h"

namespace quorin {
namespace {

// A sprite of the generated artwork's size, in a soft pattern with transparent corners.
SpriteAsset* Sprite(const std::string& name, int width, int height) {
    return testing::PaintedSprite(name, width, height, [&](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x * 255 / width);
        p[1] = static_cast<uint8_t>(y * 255 / height);
        p[2] = 160;
        const bool corner = (x < width / 10 || x > width * 9 / 10) && (y < height / 10 || y > height * 9 / 10);
        p[3] = corner ? 0 : 255;
    });
}

SceneNode* Place(SceneNode* parent, const std::string& name, SpriteAsset* sprite, Vec2 position, Vec2 size) {
    SceneNode* node = SceneNode::Create(name, parent);
    auto* layout = node->AddComponent<RectLayout>();
    layout->SetSizeDelta(size);
    layout->SetAnchoredPosition(position);
    node->AddComponent<ImageView>()->sprite = sprite;
    return node;
}

void BuildBusyScreen() {
    SceneNode* canvas = SceneNode::Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto* layout = canvas->AddComponent<RectLayout>();
    layout->FillParent();
    for (const char* name : {"bg_back", "bg", "bg2"}) {
        Place(canvas, name, Sprite(name, 1080, 1920), {0, 0}, {1080, 1920})->GetComponent<ImageView>()->colour.a =
            0.7f;
    }
    SceneNode* strip = Place(canvas, "KeyParent", Sprite("key_strip", 760, 1400), {0, 40}, {760, 1400});
    SpriteAsset* keys[4] = {Sprite("key_up", 160, 160), Sprite("key_down", 160, 160), Sprite("key_left", 160, 160),
                            Sprite("key_right", 160, 160)};
    for (int i = 0; i < 30; ++i)
        Place(strip, "key", keys[i % 4], {-270.0f + 180 * (i % 4), -650.0f + 45 * i}, {160, 160});
    Place(canvas, "ShowDance", Sprite("dance_right", 300, 300), {0, 560}, {300, 300})->SetLocalScale({-1, 1, 1});
    SceneNode* bar = Place(canvas, "Layer_top", Sprite("top_bar", 1080, 200), {0, 860}, {1080, 200});
    for (int i = 0; i < 3; ++i) Place(bar, "btn", Sprite("btn_" + std::to_string(i), 150, 150), {-440.0f + 160 * i, 0}, {150, 150});
    SceneNode* score = Place(bar, "panel_score", Sprite("panel_score", 380, 140), {300, 0}, {380, 140});
    auto* text = score->AddComponent<TextLabel>();
    text->text = "126";
    text->fontSize = 80;
    for (int i = 0; i < 4; ++i)
        Place(canvas, "btn_dir", Sprite("btn_dir" + std::to_string(i), 220, 220), {-405.0f + 270 * i, -790}, {220, 220});
}

void BM_RenderBusyScreenSoftware540x960(benchmark::State& state) {
    Runtime::Reset();
    std::string error;
    auto offscreen = SdlOffscreen::Create(540, 960, error);
    if (!offscreen) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        SdlSceneRenderer renderer(offscreen->Renderer(), testing::kGameFont);
        BuildBusyScreen();
        renderer.Draw();
        SDL_RenderFlush(offscreen->Renderer());
        for (auto _ : state) {
            renderer.Draw();
            SDL_RenderFlush(offscreen->Renderer());
        }
        state.counters["textures"] = static_cast<double>(renderer.Textures().CreatedCount());
    }
    Runtime::Reset();
}
BENCHMARK(BM_RenderBusyScreenSoftware540x960)->Unit(benchmark::kMillisecond);

// The real main scene in the middle of a level of range(0), the bot playing and keys falling,
// drawn as a screenshot draws it. Between two draws the game runs one frame (not timed), so
// every draw has keys moved, hit, faded or new; the time is the draw and the renderer's flush.
void BM_RenderRealGameSoftware540x960(benchmark::State& state) {
    bench::RealGame game(static_cast<int>(state.range(0)));
    if (!game.StartPlay()) {
        state.SkipWithError("play never began");
        return;
    }
    std::string error;
    auto offscreen = SdlOffscreen::Create(540, 960, error);
    if (!offscreen) {
        state.SkipWithError(error.c_str());
        return;
    }
    SdlSceneRenderer renderer(offscreen->Renderer(), DataFolders::ReadOnly() / "fonts/Comfortaa-Bold.ttf");
    renderer.Draw();
    SDL_RenderFlush(offscreen->Renderer());
    const KeyList& alive = QuorinManager::Instance()->activesKey;
    double keysSummed = 0;
    for (auto _ : state) {
        game.RunFrame();
        keysSummed += static_cast<double>(alive.size());
        const auto start = std::chrono::steady_clock::now();
        renderer.Draw();
        SDL_RenderFlush(offscreen->Renderer());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["keys"] = benchmark::Counter(keysSummed / static_cast<double>(state.iterations()));
    state.counters["textures"] = static_cast<double>(renderer.Textures().CreatedCount());
}
BENCHMARK(BM_RenderRealGameSoftware540x960)
    ->ArgName("level")
    ->Arg(1)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A fresh text of the score's kind (a number never shown before) rendered into a texture per
// iteration, the sizes taking turns among range(0): the score (80 at the window's 0.5) and the
// stats overlay (46) change in the same frames in play. The texture is made, drawn once and
// dropped as the screen drops an old score.
void BM_RenderFreshScoreText(benchmark::State& state) {
    std::string error;
    auto offscreen = SdlOffscreen::Create(540, 960, error);
    if (!offscreen) {
        state.SkipWithError(error.c_str());
        return;
    }
    SdlTextCache texts(offscreen->Renderer(), testing::kGameFont);
    if (!texts.HasFont()) {
        state.SkipWithError("no font");
        return;
    }
    constexpr int kLineHeights[2] = {40, 23};
    const int sizes = static_cast<int>(state.range(0));
    std::string words;
    int score = 1000;
    for (auto _ : state) {
        words = std::to_string(score);
        const SdlTextCache::Text* text =
            texts.Find(words, kLineHeights[score % sizes], TextLabel::Alignment::Center);
        benchmark::DoNotOptimize(text);
        texts.EndFrame();
        ++score;
    }
    state.counters["texts"] = static_cast<double>(texts.RenderedCount());
}
BENCHMARK(BM_RenderFreshScoreText)->ArgName("sizes")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
