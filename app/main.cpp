// The Quorin Dance launcher: reads the command line, boots the game's runtime and runs the
// frame loop.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/DesktopAdProvider.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"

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

}  // namespace

int main(int argc, char** argv) {
    // Two behaviour classes of one name would leave scenes and messages reaching the wrong one.
    if (!quorin::BehaviourRegistry::Refusals().empty()) {
        for (const std::string& refusal : quorin::BehaviourRegistry::Refusals())
            std::fprintf(stderr, "Quorin Dance cannot start: %s\n", refusal.c_str());
        return 3;
    }
    CLI::App cli{"Quorin Dance: keys showing four directions fall in waves; hit each one with its direction."};
    cli.set_version_flag("--version", "Quorin Dance 0.1.0");
    int frames = 300;
    std::optional<uint32_t> seed;
    cli.add_option("--frames", frames, "Frames to run before quitting")->check(CLI::PositiveNumber);
    cli.add_option("--seed", seed, "Seed for the random numbers, to replay a run");
    std::optional<std::string> dataDir;
    std::optional<std::string> saveDir;
    cli.add_option("--data-dir", dataDir,
                   "Folder of the game's content (default: beside the program, or the install's "
                   "share folder)");
    cli.add_option("--save-dir", saveDir, "Folder for progress and preferences (default: $XDG_DATA_HOME/quorin-dance)");
    CLI11_PARSE(cli, argc, argv);
    if (!UseGivenFolders(dataDir, saveDir)) return 2;

    using namespace quorin;
    NumberText::UseUserLocale();
    if (seed) {
        Random::SetSeed(*seed);
    } else {
        Random::SeedFromClock();
    }

    // Ads go to the desktop stand-in for the phone's ad class, under the name the settings give.
    const std::string adClass = Settings::AdClassName();
    if (!adClass.empty()) DesktopAdProvider::Install(adClass);

    // The main scene and its content arrive with the asset and screen builds; today the
    // runtime boots an empty scene, fills the manager registry and runs headless.
    SceneManager::RegisterBuilder("Main", [](Scene&) {});
    SceneManager::LoadScene("Main");
    HeadlessRunner runner;
    HeadlessAudio audio;
    int ran = runner.RunFrames(1);
    App::EventMgr();
    ran += runner.RunFrames(frames - 1);

    std::printf("Quorin Dance 0.1.0 ran headless (no window yet): %d frames, %s s of game time, seed %u.\n", ran,
                NumberText::Format(FrameClock::TimeAsDouble(), "0.##").c_str(), Random::Seed());
    std::printf("Scene \"%s\" loaded; managers alive: %s.\n", SceneManager::ActiveScene().Name().c_str(),
                LiveManagers().c_str());
    if (adClass.empty()) {
        std::printf("No ad provider: the settings name no ad class.\n");
    } else {
        std::printf("Ads go to the desktop ad provider under the class %s.\n", adClass.c_str());
    }
    std::printf("Data folder: %s; save folder: %s.\n", DataFolders::ReadOnly().c_str(),
                DataFolders::Writable().c_str());
    Runtime::Shutdown();
    return 0;
}
