// The Quorin Dance launcher: reads the command line, boots the game's runtime and runs the
// frame loop.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "core/App.h"
#include "core/EventManager.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Quorin Dance: keys showing four directions fall in waves; hit each one with its direction."};
    cli.set_version_flag("--version", "Quorin Dance 0.1.0");
    int frames = 300;
    std::optional<uint32_t> seed;
    cli.add_option("--frames", frames, "Frames to run before quitting")->check(CLI::PositiveNumber);
    cli.add_option("--seed", seed, "Seed for the random numbers, to replay a run");
    CLI11_PARSE(cli, argc, argv);

    using namespace quorin;
    NumberText::UseUserLocale();
    if (seed) {
        Random::SetSeed(*seed);
    } else {
        Random::SeedFromClock();
    }

    // The main scene and its content arrive with the asset and screen builds; today the
    // runtime boots an empty scene, fills the manager registry and runs headless.
    SceneManager::RegisterBuilder("Main", [](Scene&) {});
    SceneManager::LoadScene("Main");
    HeadlessRunner runner;
    HeadlessAudio audio;
    int ran = runner.RunFrames(1);
    App::EventMgr();
    ran += runner.RunFrames(frames - 1);

    std::printf("Quorin Dance 0.1.0 ran headless (no window yet): %d frames, %s s of game time, seed %u.\n",
                ran, NumberText::Format(FrameClock::TimeAsDouble(), "0.##").c_str(), Random::Seed());
    std::printf("Scene \"%s\" loaded; managers alive: %s.\n", SceneManager::ActiveScene().Name().c_str(),
                LiveManagers().c_str());
    Runtime::Shutdown();
    return 0;
}
