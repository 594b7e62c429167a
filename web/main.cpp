// The Quorin Dance page: boots the same game as the launcher inside the browser. The page
// (index.html) hands over what its address asks for (?autoplay=1&seed=1&frames=36000, see
// PageOptions.h) as the command line; the save folder is mounted from the browser's IndexedDB before the first
// frame; then every animation frame of the browser steps the game with the window's rules.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/ButtonKeys.h"
#include "app/PlaySummary.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "desktop/StatsOverlay.h"
#include "gameplay/LevelManager.h"
#include "gameplay/MainSceneBoot.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/audio/Mixer.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "web/PageOptions.h"

extern "C" {
// In page.js.
void quorin_page_mount_saves(const char* folder);
void quorin_page_sync_saves();
void quorin_page_report(const char* kind, const char* text);
}

namespace {

using namespace quorin;

// The 9:16 box the page lays out in its viewport, which the canvas fills.
constexpr const char* kStage = "#stage";
constexpr const char* kDataFolder = "/data";
constexpr const char* kSaveFolder = "/saves";
// The bot playing as fast as it can steps frames for this long in each animation frame, so
// the page still draws and answers while it runs.
constexpr double kAutoplayBudgetSeconds = 0.012;

// Everything the running page holds; made once the saves are mounted, never freed (the page
// ends with its tab).
struct Page {
    PageOptions options;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::unique_ptr<MainSceneBoot> mainScene;
    Handle<DesktopAdScreen> adScreen;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlSceneRenderer> sceneRenderer;
    std::unique_ptr<SdlInput> input;
    std::unique_ptr<AudioOutput> audio;
    SdlAudioOutput* sound = nullptr;
    Handle<StatsOverlay> stats;
    std::unique_ptr<WindowPacer> pacer;
    double cssWidth = 0;
    double cssHeight = 0;
    bool away = false;
    std::chrono::steady_clock::time_point awaySince;
    bool draw = true;
    bool shown = false;
    bool booted = false;
    bool ended = false;
    int ran = 0;
    float lastScore = -1;
    int lastLevel = -1;
    double workSeconds = 0;  // spent stepping and drawing, over all frames
};

Page& ThePage() {
    static Page* page = new Page;
    return *page;
}

void Fail(const std::string& reason) {
    std::fprintf(stderr, "Quorin Dance cannot start: %s\n", reason.c_str());
    quorin_page_report("failed", reason.c_str());
}

// The page lays out the stage (a 9:16 box in the viewport, anew when the viewport changes, as a
// phone turns); the window, that is the canvas, follows its size in CSS pixels, and SDL gives
// it the device's pixel ratio in drawing pixels.
void FollowCanvasSize(Page& page) {
    double width = 0;
    double height = 0;
    if (emscripten_get_element_css_size(kStage, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) return;
    if (width < 1 || height < 1 || (width == page.cssWidth && height == page.cssHeight)) return;
    page.cssWidth = width;
    page.cssHeight = height;
    SDL_SetWindowSize(page.window, static_cast<int>(width + 0.5), static_cast<int>(height + 0.5));
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(page.window, &w, &h);
    page.input->SetViewSize({static_cast<float>(w), static_cast<float>(h)});
}

void TellAway(Page& page, bool away) {
    const std::string frame = std::to_string(FrameClock::FrameCount());
    const auto now = std::chrono::steady_clock::now();
    if (away) {
        page.awaySince = now;
        Log::Info("Page away at frame " + frame + ": the game holds still.");
        return;
    }
    const double seconds = std::chrono::duration<double>(now - page.awaySince).count();
    Log::Info("Page back at frame " + frame + " after " + NumberText::Format(seconds, "0.0") +
              " s: the game goes on.");
}

// The game's own line of the score, whenever it or the level changes: what the page's tests
// read to see play happen.
void TellScore(Page& page) {
    Handle<LevelManager> levels = App::levelMgr();
    if (!levels) return;
    if (levels->currentScore == page.lastScore && levels->currentLevel == page.lastLevel) return;
    page.lastScore = levels->currentScore;
    page.lastLevel = levels->currentLevel;
    std::printf("Score %s at level %d.\n", NumberText::General(levels->currentScore).c_str(), levels->currentLevel);
}

void End(Page& page) {
    page.ended = true;
    emscripten_cancel_main_loop();
    // The page shows the run's last frame, drawn or not while the bot hurried.
    page.sceneRenderer->Draw();
    SDL_RenderPresent(page.renderer);
    const std::string summary = PlaySummary(page.options.autoplay ? "Autoplay" : "Played", page.ran);
    std::printf("%s\n", summary.c_str());
    std::fflush(stdout);
    quorin_page_report("summary", summary.c_str());
}

bool StepOnce(Page& page, double seconds) {
    Runtime::Step(seconds);
    ++page.ran;
    if (!page.booted) {
        if (SceneManager::ActiveScene().Name() != "Main") {
            Fail("the main scene did not load from " + std::string(kDataFolder) +
                 "/Scenes/Main.json (the lines above say why)");
            page.ended = true;
            emscripten_cancel_main_loop();
            return false;
        }
        App::EventMgr();
        // The first level starts once the UI archive is in, a frame later at the soonest.
        if (page.options.level) App::levelMgr()->setCurrentLevel(*page.options.level);
        page.booted = true;
    }
    if (!page.options.autoplay) TellScore(page);
    if (page.options.frames && page.ran >= *page.options.frames) {
        End(page);
        return false;
    }
    return true;
}

// One animation frame of the browser.
void Frame() {
    Page& page = ThePage();
    if (page.ended) return;
    FollowCanvasSize(page);
    if (page.away) {
        // Hidden or unfocused, the game holds still as the window's does: only the page's
        // events are read, and the time away is not stepped.
        page.input->Pump();
        page.pacer->Restart();
        return;
    }
    if (page.options.autoplay) {
        // As fast as it can: fixed steps for a slice of this animation frame, the last drawn.
        const auto start = std::chrono::steady_clock::now();
        page.draw = false;
        while (!Runtime::QuitRequested()) {
            const bool last = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
                              kAutoplayBudgetSeconds;
            page.draw = last;
            if (!StepOnce(page, WindowPacer::kBotFrameSeconds) || last) break;
        }
        page.draw = true;
        return;
    }
    const double seconds = page.pacer->Due();
    if (seconds == 0) return;
    const auto start = std::chrono::steady_clock::now();
    StepOnce(page, seconds);
    page.workSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The log in the browser's console, each line at its own level: information as a plain line,
// warnings as warnings, errors as errors (which the page's tests count as failures).
void LogToConsole(LogLevel level, std::string_view text) {
    std::string buffer;
    const std::string line = "[" + std::string(LogLevelName(level)) + "] " + std::string(PrintableLogText(text, buffer));
    const int flags = level == LogLevel::Error ? EM_LOG_ERROR : level == LogLevel::Warning ? EM_LOG_WARN : EM_LOG_CONSOLE;
    emscripten_log(flags, "%s", line.c_str());
}

void SavedFile(const std::filesystem::path& path) {
    if (path.parent_path() == kSaveFolder) quorin_page_sync_saves();
}

void Boot() {
    Page& page = ThePage();
    const PageOptions& options = page.options;
    DataFolders::SetReadOnly(kDataFolder);
    DataFolders::SetWritable(kSaveFolder);
    // Each save, once in place, is written back to IndexedDB.
    SetAtomicWriteListener(&SavedFile);
    NumberText::UseUserLocale();
    if (options.seed) {
        Random::SetSeed(*options.seed);
    } else {
        Random::SeedFromClock();
    }
    const std::string adClass = Settings::AdClassName();
    if (!adClass.empty()) page.adScreen = DesktopAdScreen::Create(DesktopAdProvider::Install(adClass));
    // The bot as headless, leaving ads to run out, so its run matches the native headless one.
    if (options.autoplay) AutoPlayer::Create({Random::Seed(), page.adScreen, false});
    if (options.mute) Mixer::Main().SetMasterVolume(0);
    page.mainScene = std::make_unique<MainSceneBoot>();

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(std::string("no video: ") + SDL_GetError());
    page.window = SDL_CreateWindow("Quorin Dance", 0, 0, 540, 960, SDL_WINDOW_ALLOW_HIGHDPI);
    if (page.window) page.renderer = SDL_CreateRenderer(page.window, -1, SDL_RENDERER_ACCELERATED);
    if (!page.renderer) return Fail(std::string("the canvas cannot be drawn on: ") + SDL_GetError());

    std::string error;
    // The bot's runs use the virtual-time audio of a headless run, as their frames do; a
    // player's sound starts with the first tap or key (page.js resumes the audio then).
    if (!options.autoplay) {
        std::unique_ptr<SdlAudioOutput> device = SdlAudioOutput::Open(error);
        page.sound = device.get();
        page.audio = std::move(device);
        if (!page.audio) std::fprintf(stderr, "Quorin Dance plays without sound: %s.\n", error.c_str());
    }
    if (!page.audio) page.audio = std::make_unique<HeadlessAudio>();

    page.sceneRenderer =
        std::make_unique<SdlSceneRenderer>(page.renderer, DataFolders::ReadOnly() / "fonts/Comfortaa-Bold.ttf");
    page.input = std::make_unique<SdlInput>(kButtonKeys);
    page.input->StartGamepads();
    page.input->onAway = [&page](bool isAway) {
        if (isAway == page.away) return;
        page.away = isAway;
        if (page.sound) page.sound->SetPaused(isAway);
        TellAway(page, isAway);
    };
    page.stats = StatsOverlay::Create();
    page.input->onToggleStats = [&page] {
        if (page.stats) page.stats->Toggle();
    };
    if (options.stats && page.stats) page.stats->SetShown(true);
    Handle<DesktopAdScreen> adScreen = page.adScreen;
    page.input->gameCovered = [adScreen] { return adScreen && adScreen->HoldsEscape(); };
    FollowCanvasSize(page);
    Runtime::AddStageHook(FrameStage::Input, [&page] { page.input->Pump(); });
    Runtime::AddStageHook(FrameStage::Render, [&page] {
        if (!page.draw) return;
        page.sceneRenderer->Draw();
        SDL_RenderPresent(page.renderer);
        if (page.shown) return;
        page.shown = true;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              page.started)
                            .count();
        std::printf("First frame shown %lld ms after the start.\n", static_cast<long long>(ms));
        quorin_page_report("first-frame", std::to_string(ms).c_str());
    });
    page.pacer = std::make_unique<WindowPacer>(options.autoplay);
    std::printf("Quorin Dance " QUORIN_VERSION " in the page: seed %u%s%s.\n", Random::Seed(),
                options.autoplay ? ", autoplay" : "", options.mute ? ", muted" : "");
    emscripten_set_main_loop(&Frame, 0, false);
}

}  // namespace

extern "C" {

// page.js calls this once the save folder holds what IndexedDB kept.
EMSCRIPTEN_KEEPALIVE void quorin_saves_mounted(int ok) {
    if (!ok) std::fprintf(stderr, "Quorin Dance: the saved progress could not be read; the game starts afresh.\n");
    Boot();
}

// Frames run so far (the page's tests watch it stand still while the page is away).
EMSCRIPTEN_KEEPALIVE int quorin_frames() { return ThePage().ran; }

// Milliseconds the page has spent stepping and drawing the game's frames, in all: over a stretch
// of play, its growth over the frames' is what a frame costs (the stats overlay shows the
// frames' pace, which the browser holds at the display's rate).
EMSCRIPTEN_KEEPALIVE double quorin_frame_work_ms() { return ThePage().workSeconds * 1000; }

// Where a finger would press the button at `path` ("Canvas/Layer_mid/btn_up"), as "x,y" in CSS
// pixels from the canvas's upper left corner; "" while a press would not reach it (missing,
// hidden, or drawn over). The page's tests tap the screen there, wherever the layout puts it.
EMSCRIPTEN_KEEPALIVE const char* quorin_button_point(const char* path) {
    static std::string answer;
    answer.clear();
    const Page& page = ThePage();
    const Canvas* canvas = Canvas::Main();
    SceneNode* node = UIEventSystem::PressableButton(path) ? UIEventSystem::FindByPath(path) : nullptr;
    const auto* layout = node ? node->GetComponent<RectLayout>() : nullptr;
    if (!canvas || !layout || !page.input) return answer.c_str();
    Vec2 centre;
    for (const Vec2& corner : layout->WorldCorners().corners) centre = centre + corner;
    const Vec2 view = page.input->ViewSize();
    const Vec2 point = canvas->FitTo(view.x, view.y).CanvasToWindow(centre * 0.25f);
    answer = std::to_string(point.x) + "," + std::to_string(point.y);
    return answer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    // Two behaviour classes of one name would leave scenes and messages reaching the wrong one.
    if (!BehaviourRegistry::Refusals().empty()) {
        for (const std::string& refusal : BehaviourRegistry::Refusals()) Fail(refusal);
        return 3;
    }
    std::string error;
    std::optional<PageOptions> options = PageOptions::Parse(argc, argv, error);
    if (!options) {
        Fail(error);
        return 2;
    }
    Log::AddSink(&LogToConsole);
    ThePage().options = *options;
    ThePage().started = std::chrono::steady_clock::now();
    quorin_page_mount_saves(kSaveFolder);
    return 0;
}
