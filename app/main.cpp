// The Quorin Dance launcher: reads the command line, boots the game's runtime and runs the
// frame loop, in a window or headless.
#include <SDL.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/ButtonKeys.h"
#include "app/PlaySummary.h"
#include "app/StopSignals.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "desktop/StatsOverlay.h"
#include "desktop/UnplayableNotice.h"
#include "desktop/WindowNotice.h"
#include "gameplay/GameManager.h"
#include "gameplay/MainSceneBoot.h"
#include "persistence/GameProgressManager.h"
#include "platform/assets/Image.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/audio/Mixer.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/LogFile.h"
#include "platform/storage/Settings.h"
#include "platform/ui/UIEventSystem.h"

namespace {

// Names of the registry's managers that exist after the boot, in registry order.
std::string LiveManagers() {
    std::string names;
    for (const quorin::App::Slot& slot : quorin::App::Slots()) {
        if (quorin::SceneManager::KeptScene().FindRoot(slot.managerClass)) {
            names += names.empty() ? "" : ", ";
            names += slot.managerClass;
        }
    }
    return names.empty() ? "none" : names;
}

// Points the data folders at the ones given on the command line. The data folder must exist
// (the game cannot run without its content); the save folder is created when missing.
bool UseGivenFolders(const std::optional<std::string>& dataDir, const std::optional<std::string>& saveDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (dataDir) {
        if (!fs::is_directory(*dataDir, error)) {
            std::fprintf(stderr,
                         "Quorin Dance: the data folder \"%s\" (--data-dir) does not exist or is "
                         "not a folder.\n",
                         dataDir->c_str());
            return false;
        }
        quorin::DataFolders::SetReadOnly(fs::absolute(*dataDir, error).lexically_normal());
    }
    if (saveDir) {
        quorin::DataFolders::SetWritable(fs::absolute(*saveDir, error).lexically_normal());
        std::string reason;
        if (!quorin::DataFolders::CreateWritable(reason)) {
            std::fprintf(stderr, "Quorin Dance: the save folder \"%s\" (--save-dir) cannot be used: %s.\n",
                         saveDir->c_str(), reason.c_str());
            return false;
        }
    }
    return true;
}

// Whether a screenshot can be written at `file`: asked before the run, so a wrong path is told
// at once rather than after every frame has run.
bool ScreenshotWritable(const std::string& file, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = fs::absolute(file, error);
    if (fs::is_directory(path, error)) {
        reason = "it is a folder";
        return false;
    }
    const fs::path folder = path.parent_path();
    if (!fs::is_directory(folder, error)) {
        reason = "the folder " + folder.string() + " does not exist";
        return false;
    }
    const bool exists = fs::exists(path, error);
    if (access((exists ? path : folder).c_str(), W_OK) != 0) {
        reason = (exists ? "the file" : "the folder " + folder.string()) + std::string(" is not writable");
        return false;
    }
    return true;
}

// Whether the main scene is up after the first frame. Without it the game has nothing to show
// (its data folder lacks the scene, or the scene is damaged): the run ends with a line that
// says where the scene was looked for, rather than a black window.
bool MainSceneStarted() {
    if (quorin::SceneManager::ActiveScene().Name() == "Main") return true;
    std::fprintf(stderr,
                 "Quorin Dance cannot start: the main scene did not load from %s (the lines above say "
                 "why); --data-dir names the game's data folder.\n",
                 (quorin::DataFolders::ReadOnly() / "Scenes" / "Main.json").c_str());
    return false;
}

// Exit statuses of a run that cannot go on or whose end was lost (see docs/architecture.md).
constexpr int kCannotBePlayed = 7;
constexpr int kOutputLost = 8;
constexpr int kEverySaveFailed = 9;

// Looks at the run once a frame from the boot on, in the Input stage: a stop signal ends the
// run at this frame; a game that cannot be played ends a headless run, and in the window the
// notice says so over the dead scene until the player quits.
class RunGuard {
public:
    explicit RunGuard(bool headless) : headless_(headless) {
        hook_ = quorin::Runtime::AddStageHook(quorin::FrameStage::Input, [this] { Check(); });
    }
    ~RunGuard() { quorin::Runtime::RemoveStageHook(hook_); }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    bool Unplayable() const { return unplayable_; }

private:
    void Check() {
        using namespace quorin;
        if (StopSignals::Received()) Runtime::Quit();
        if (unplayable_) return;
        Handle<GameManager> game = App::GameMgr();
        if (!game || game->cannotBePlayed.empty()) return;
        unplayable_ = true;
        if (headless_) {
            Runtime::Quit();
        } else {
            UnplayableNotice::Show(game->cannotBePlayed);
        }
    }
    bool headless_;
    int hook_ = 0;
    bool unplayable_ = false;
};

// The window shows the game's icon from the data folder; without it, the desktop's default.
void GiveIcon(quorin::SdlWindow& window) {
    using namespace quorin;
    const std::filesystem::path file = DataFolders::ReadOnly() / "app_icon.png";
    Bytes png;
    std::string error;
    std::shared_ptr<const Image> icon;
    if (FileContents::ReadBytes(file, png, error)) icon = Image::DecodePng(png, error);
    if (!icon) {
        Log::Warning("The window has no icon: " + file.string() + ": " + error);
        return;
    }
    window.SetIcon(*icon);
}

std::filesystem::path FontFile() { return quorin::DataFolders::ReadOnly() / "fonts/Comfortaa-Bold.ttf"; }

// Renders one frame offscreen on SDL's software renderer, as the window would show it at this
// size, and writes it as a PNG file.
bool WriteScreenshot(const std::string& file, int width, int height, std::FILE* report) {
    std::string error;
    auto offscreen = quorin::SdlOffscreen::Create(width, height, error);
    if (!offscreen) {
        std::fprintf(stderr, "Quorin Dance: no screenshot: %s.\n", error.c_str());
        return false;
    }
    quorin::SdlSceneRenderer renderer(offscreen->Renderer(), FontFile());
    renderer.Draw();
    if (!offscreen->ReadPixels().WritePng(file, error)) {
        std::fprintf(stderr, "Quorin Dance: the screenshot \"%s\" cannot be written: %s.\n", file.c_str(),
                     error.c_str());
        return false;
    }
    std::fprintf(report, "Screenshot of frame %llu written to %s (%d x %d).\n",
                 static_cast<unsigned long long>(quorin::FrameClock::FrameCount()), file.c_str(), width, height);
    std::fflush(report);
    return true;
}

// What the command line asks of the run.
struct RunOptions {
    bool headless = false;
    std::optional<int> frames;
    std::optional<std::string> screenshot;
    int width = 540;
    int height = 960;
    bool sizeGiven = false;  // --width or --height
    bool fullscreen = false;
    bool autoplay = false;
    // Where the run's report lines go: stdout, or stderr when the autoplay summary is the
    // one line of stdout.
    std::FILE* report = stdout;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// A Render stage hook that takes the screenshot in the frame the command line names, at the
// size the command line gives, or in a window run at the window's size then; false afterwards
// when writing it failed.
class ScreenshotAtFrame {
public:
    ScreenshotAtFrame(const RunOptions& options, int frame) : options_(options), frame_(frame) {
        if (options_.screenshot) hook_ = quorin::Runtime::AddStageHook(quorin::FrameStage::Render, [this] { Take(); });
    }
    ~ScreenshotAtFrame() {
        if (hook_) quorin::Runtime::RemoveStageHook(hook_);
    }
    ScreenshotAtFrame(const ScreenshotAtFrame&) = delete;
    ScreenshotAtFrame& operator=(const ScreenshotAtFrame&) = delete;
    bool Failed() const { return failed_; }
    void SizeAs(const quorin::SdlWindow* window) { window_ = window; }

private:
    void Take() {
        if (quorin::FrameClock::FrameCount() != static_cast<uint64_t>(frame_)) return;
        int width = options_.width;
        int height = options_.height;
        if (window_) {
            width = static_cast<int>(window_->Size().x);
            height = static_cast<int>(window_->Size().y);
        }
        failed_ = !WriteScreenshot(*options_.screenshot, width, height, options_.report);
    }
    const RunOptions& options_;
    int frame_;
    const quorin::SdlWindow* window_ = nullptr;
    int hook_ = 0;
    bool failed_ = false;
};

// Headless: no devices, a fixed frame time, a fixed number of frames.
int RunHeadless(const RunOptions& options, int& ran) {
    const int frames = options.frames.value_or(300);
    ScreenshotAtFrame screenshot(options, frames);
    quorin::HeadlessRunner runner;
    quorin::HeadlessAudio audio;
    ran = runner.RunFrames(1);
    if (!MainSceneStarted()) return 6;
    quorin::App::EventMgr();
    RunGuard guard(true);
    ran += runner.RunFrames(frames - 1);
    if (guard.Unplayable()) return kCannotBePlayed;
    return screenshot.Failed() ? 4 : 0;
}

// The log's word on the window going away and coming back, with the frame, which is the same
// both times: the game holds still meanwhile.
void TellAway(bool away, std::chrono::steady_clock::time_point& since) {
    using namespace quorin;
    const std::string frame = std::to_string(FrameClock::FrameCount());
    const auto now = std::chrono::steady_clock::now();
    if (away) {
        since = now;
        Log::Info("Window away at frame " + frame + ": the game holds still.");
        return;
    }
    const double seconds = std::chrono::duration<double>(now - since).count();
    Log::Info("Window back at frame " + frame + " after " + NumberText::Format(seconds, "0.0") +
              " s: the game goes on.");
}

constexpr std::string_view kNoFullscreenLine = "No full screen without a window manager: the game stays in its window.";

// The first picture worth showing: the loading panel is up (the archive has arrived and the
// first level is loaded behind it), or the game has run for long enough that it never will
// (a damaged install still shows what it has).
bool FirstPictureReady(int framesRun) {
    constexpr int kLongestWait = 300;
    quorin::SceneNode* start = quorin::UIEventSystem::FindByPath(quorin::ButtonPaths::kStart);
    return (start && start->ActiveInHierarchy()) || framesRun >= kLongestWait;
}

// The window: real time, the player's input, drawn every frame until the player quits (or the
// frames asked for have run). Returns the exit status.
int RunWindow(const RunOptions& options, quorin::Handle<quorin::DesktopAdScreen> adScreen, int& ran) {
    using namespace quorin;
    std::string error;
    bool noDisplay = false;
    SdlWindow::Options windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    windowOptions.shrinkToFit = !options.sizeGiven;
    windowOptions.fullscreen = options.fullscreen;
    // Shown with its first picture that has the loading panel, not the bare play screen before.
    windowOptions.hidden = true;
    std::unique_ptr<SdlWindow> window = SdlWindow::Open(windowOptions, error, noDisplay);
    if (!window) {
        if (noDisplay) {
            std::fprintf(stderr,
                         "Quorin Dance found no display to open its window on (%s); to run without one, add "
                         "--headless (with --screenshot FILE for a picture of the game).\n",
                         error.c_str());
        } else {
            std::fprintf(stderr, "Quorin Dance cannot open its window: %s.\n", error.c_str());
        }
        return 5;
    }
    GiveIcon(*window);
    // Muted, the sound goes to SDL's silent driver, which takes it at the real rate as a
    // device would, without waking the system's sound (or its complaints where there is none).
    if (Mixer::Main().MasterVolume() == 0 && !std::getenv("SDL_AUDIODRIVER"))
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::unique_ptr<SdlAudioOutput> device = SdlAudioOutput::Open(error);
    SdlAudioOutput* sound = device.get();
    std::unique_ptr<AudioOutput> audio = std::move(device);
    if (!audio) {
        std::fprintf(stderr, "Quorin Dance plays without sound: %s.\n", error.c_str());
        audio = std::make_unique<HeadlessAudio>();
    }
    const Vec2 opened = window->Size();
    std::fprintf(options.report, "Window %d x %d%s on the %s renderer; %s%s.\n", static_cast<int>(opened.x),
                 static_cast<int>(opened.y), window->Fullscreen() ? " (full screen)" : "",
                 window->RendererName().c_str(), audio->Describe().c_str(),
                 Mixer::Main().MasterVolume() == 0 ? ", muted" : "");

    SdlSceneRenderer renderer(window->Renderer(), FontFile());
    // One line over the game: "Paused" about the window's absence, the quit question.
    Handle<WindowNotice> notice = WindowNotice::Create();
    SdlInput input(kButtonKeys);
    input.SetViewSize(window->Size());
    input.StartGamepads();
    bool away = false;
    auto awaySince = std::chrono::steady_clock::now();
    // Where full screen cannot be had (no window manager), the game stays in its window and
    // says so, once.
    bool toldNoFullscreen = false;
    auto tellNoFullscreen = [&] {
        if (toldNoFullscreen) return;
        toldNoFullscreen = true;
        Log::Info(std::string(kNoFullscreenLine));
        if (notice) notice->Show("Full screen needs a window manager", 2.5);
    };
    input.onToggleFullscreen = [&] {
        if (!window->ToggleFullscreen()) tellNoFullscreen();
    };
    // Away, the sound holds too, as a phone app's does in the background.
    input.onAway = [&](bool isAway) {
        if (isAway == away) return;
        away = isAway;
        if (sound) sound->SetPaused(isAway);
        if (notice) notice->SetAway(isAway);
        TellAway(away, awaySince);
    };
    // Uncovered while paused, the window shows the game as it stands (nobody else redraws it).
    input.onExposed = [&] {
        if (!away) return;
        renderer.Draw();
        window->Present();
    };
    Handle<StatsOverlay> stats = StatsOverlay::Create();
    input.onToggleStats = [stats] {
        if (stats) stats->Toggle();
    };
    input.gameCovered = [adScreen] { return adScreen && adScreen->HoldsEscape(); };
    // A first Escape asks; a second within the question's moment quits.
    input.confirmQuit = [notice] { return !notice || notice->ConfirmQuit(); };
    if (options.fullscreen && !window->Fullscreen()) tellNoFullscreen();
    const int inputHook = Runtime::AddStageHook(FrameStage::Input, [&] { input.Pump(); });
    bool shown = false;
    std::optional<RunGuard> guard;
    const int renderHook = Runtime::AddStageHook(FrameStage::Render, [&] {
        // A game that cannot be played shows its notice at once.
        if (!shown && !FirstPictureReady(ran) && !(guard && guard->Unplayable())) {
            window->WaitForNextRefresh();
            return;
        }
        if (!shown) window->Show();
        renderer.Draw();
        window->Present();
        if (shown) return;
        shown = true;
        std::fprintf(options.report, "First frame shown %lld ms after the start.\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - options.started)
                                                .count()));
        std::fflush(options.report);
    });
    const int frames = options.frames.value_or(options.screenshot ? 300 : 0);
    ScreenshotAtFrame screenshot(options, frames);
    screenshot.SizeAs(window.get());

    WindowPacer pacer(options.autoplay);
    bool booted = false;
    int status = 0;
    while (!Runtime::QuitRequested() && !StopSignals::Received() && (frames == 0 || ran < frames)) {
        if (away) {
            // Behind other windows or minimised, the game holds still, as a phone app in the
            // background: no frames, no time passing; only the window's events are read.
            input.Pump();
            SDL_Delay(50);
            pacer.Restart();
            continue;
        }
        const double seconds = pacer.Due();
        if (seconds == 0) {
            SDL_Delay(1);
            continue;
        }
        // The bot's frames wait, as headless ones do, for what other threads owe them.
        if (options.autoplay) Runtime::Settle();
        Runtime::Step(seconds);
        ++ran;
        if (!booted) {
            if (!MainSceneStarted()) {
                status = 6;
                break;
            }
            App::EventMgr();
            guard.emplace(false);
            booted = true;
        }
    }
    Runtime::RemoveStageHook(inputHook);
    Runtime::RemoveStageHook(renderHook);
    if (status != 0) return status;
    if (guard && guard->Unplayable()) return kCannotBePlayed;
    return screenshot.Failed() ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Two behaviour classes of one name would leave scenes and messages reaching the wrong one.
    if (!quorin::BehaviourRegistry::Refusals().empty()) {
        for (const std::string& refusal : quorin::BehaviourRegistry::Refusals())
            std::fprintf(stderr, "Quorin Dance cannot start: %s\n", refusal.c_str());
        return 3;
    }
    // Before anything can take long; SDL is told to leave them to us.
    quorin::StopSignals::Install();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CLI::App cli{"Quorin Dance: keys showing four directions fall in waves; hit each one with its direction."};
    cli.set_version_flag("--version", "Quorin Dance " QUORIN_VERSION);
    RunOptions run;
    std::optional<uint32_t> seed;
    cli.add_flag("--headless", run.headless, "Run without window, sound device or input, at a fixed frame time");
    cli.add_option("--frames", run.frames,
                   "Frames to run before quitting (headless: 300 by default). A window run ends, at "
                   "Escape or after these frames, with a line of what was played")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    cli.add_option("--screenshot", run.screenshot,
                   "Write the last frame (see --frames) as a PNG file, drawn offscreen at the window's size");
    cli.add_option("--width", run.width, "Window width in pixels")->check(CLI::Range(180, 16384));
    cli.add_option("--height", run.height, "Window height in pixels")->check(CLI::Range(320, 16384));
    cli.add_flag("--fullscreen", run.fullscreen, "Start in full screen (F11 switches)");
    bool mute = false;
    cli.add_flag("--mute", mute, "No sound");
    cli.add_flag("--autoplay", run.autoplay,
                 "A bot plays: it presses start and continue, and the direction of each key waiting at the "
                 "bottom, after human-like delays drawn from the seed. The run ends with one summary line on "
                 "stdout (levels won, level and score, keys hit and missed, frames, seconds of game time, "
                 "seed); the other lines of the run go to stderr");
    cli.add_option("--seed", seed, "Seed for the game's random numbers and the bot's delays, to replay a run");
    std::optional<std::string> dataDir;
    std::optional<std::string> saveDir;
    cli.add_option("--data-dir", dataDir,
                   "Folder of the game's content (default: beside the program, or the install's "
                   "share folder)");
    cli.add_option("--save-dir", saveDir, "Folder for progress and preferences (default: $XDG_DATA_HOME/quorin-dance)");
    bool verbose = false;
    cli.add_flag("--verbose", verbose,
                 "Show every line of the log on the terminal; without it the terminal shows warnings and errors, "
                 "and every line goes to quorin.log in the save folder (the previous run's is quorin.log.1)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& refusal) {
        // --help and --version end here too, with status 0; a command line the game cannot use
        // ends with 2, as the other refusals do.
        return cli.exit(refusal) == 0 ? 0 : 2;
    }
    if (run.autoplay) run.report = stderr;
    run.sizeGiven = cli.count("--width") > 0 || cli.count("--height") > 0;
    if (!UseGivenFolders(dataDir, saveDir)) return 2;
    // The log goes to its file; the terminal shows what needs a look, or everything.
    quorin::LogFile logFile;
    if (std::string reason; !quorin::DataFolders::CreateWritable(reason) ||
                            !logFile.Open(quorin::DataFolders::Writable(), reason)) {
        std::fprintf(stderr, "Quorin Dance keeps no log file (%s); every line goes to the terminal.\n", reason.c_str());
    }
    struct LogSink {
        int id = 0;
        ~LogSink() {
            if (id) quorin::Log::RemoveSink(id);
        }
    } logSink;
    if (logFile.IsOpen()) {
        logSink.id = quorin::Log::AddSink([&logFile, verbose](quorin::LogLevel level, std::string_view text) {
            logFile.Write(level, text);
            if (verbose || level != quorin::LogLevel::Info) quorin::Log::PrintToTerminal(level, text);
        });
    }
    if (std::string reason; run.screenshot && !ScreenshotWritable(*run.screenshot, reason)) {
        std::fprintf(stderr, "Quorin Dance: the screenshot \"%s\" cannot be written: %s.\n", run.screenshot->c_str(),
                     reason.c_str());
        return 2;
    }

    using namespace quorin;
    NumberText::UseUserLocale();
    if (seed) {
        Random::SetSeed(*seed);
    } else {
        Random::SeedFromClock();
    }

    // Ads go to the desktop stand-in for the phone's ad class, under the name the settings give.
    // Its screens are drawn over the game, headless too, so a screenshot shows the ad.
    const std::string adClass = Settings::AdClassName();
    Handle<DesktopAdScreen> adScreen;
    if (!adClass.empty()) adScreen = DesktopAdScreen::Create(DesktopAdProvider::Install(adClass));
    // The bot plays from the first frame, on the run's seed; in the window it also closes
    // interstitials, as a person would.
    if (run.autoplay) AutoPlayer::Create({Random::Seed(), adScreen, !run.headless});

    if (mute) Mixer::Main().SetMasterVolume(0);

    // The main scene from the data folder, its art served for the whole run.
    MainSceneBoot mainScene;
    int ran = 0;
    const int status = run.headless ? RunHeadless(run, ran) : RunWindow(run, adScreen, ran);
    if (status == 5 || status == 6 || status == kCannotBePlayed) {
        Runtime::Shutdown();
        return status;
    }
    if (const int signal = StopSignals::Received())
        std::fprintf(stderr, "Quorin Dance stops at frame %d: %s received.\n", ran, StopSignals::Name(signal));

    std::FILE* report = run.report;
    std::fprintf(report, "Quorin Dance " QUORIN_VERSION " ran %s: %d %s, %s s of game time, seed %u.\n",
                 run.headless ? "headless" : "in a window", ran, ran == 1 ? "frame" : "frames",
                 NumberText::Format(FrameClock::TimeAsDouble(), "0.##").c_str(), Random::Seed());
    std::fprintf(report, "Scene \"%s\" loaded; managers alive: %s.\n", SceneManager::ActiveScene().Name().c_str(),
                 LiveManagers().c_str());
    if (adClass.empty()) {
        std::fprintf(report, "No ad provider: the settings name no ad class.\n");
    } else {
        std::fprintf(report, "Ads go to the desktop ad provider under the class %s.\n", adClass.c_str());
    }
    std::fprintf(report, "Data folder: %s; save folder: %s.\n", DataFolders::ReadOnly().c_str(),
                 DataFolders::Writable().c_str());
    // The bot's run, or a person's at the window, ends with what was played; a headless run
    // that nobody played has nothing to tell.
    if (run.autoplay) {
        PrintPlaySummary("Autoplay", ran);
    } else if (!run.headless) {
        PrintPlaySummary("Played", ran);
    }
    // A summary nobody can read is not a run that went well: a full disk or a closed pipe
    // under stdout ends the run with a status of its own.
    const bool reportLost = std::fflush(report) != 0 || std::ferror(report);
    const int lostErrno = errno;
    const bool stdoutLost = std::fflush(stdout) != 0 || std::ferror(stdout);
    Handle<GameProgressManager> progress = GameProgressManager::Instance();
    const int savesTried = progress ? progress->savesTried : 0;
    const bool everySaveFailed = run.headless && savesTried > 0 && progress->savesFailed == savesTried;
    const std::string saveFolder = DataFolders::Writable().string();
    Runtime::Shutdown();
    if (reportLost || stdoutLost) {
        std::fprintf(stderr, "Quorin Dance: the run's summary could not be written to %s: %s.\n",
                     reportLost && report == stderr ? "stderr" : "stdout", std::strerror(lostErrno ? lostErrno : EIO));
        return kOutputLost;
    }
    if (everySaveFailed) {
        std::fprintf(stderr,
                     "Quorin Dance: none of the run's %d %s of the player's progress could be written to %s (the "
                     "lines above say why).\n",
                     savesTried, savesTried == 1 ? "save" : "saves", saveFolder.c_str());
        return kEverySaveFailed;
    }
    if (StopSignals::Received() && status == 0) return StopSignals::ExitStatus();
    return status;
}
