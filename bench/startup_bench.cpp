// How long a player waits for the game: the time from starting the `quorin` program of the
// build (its data folder beside it, as an install lays it out) to its exit after the first
// frame was drawn. Headless the first frame is drawn offscreen as a screenshot
// (`--headless --frames 1 --screenshot FILE`); in the window it is drawn and shown
// (`--frames 1`), which needs a display: without DISPLAY or WAYLAND_DISPLAY that benchmark is
// left out, and a line says so. The exit after the frame (the world's teardown, the window
// closed) is inside the time; so are the loader, SDL's start and the sound device.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TemporaryFolder.h"

extern char** environ;

namespace quorin {
namespace {

// Runs the program with these arguments, its output thrown away; its exit status, or -1 when
// it cannot be started.
int RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = QUORIN_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One start a iteration, from the spawn to the exit, on the wall clock. The save folder is the
// bench's own and kept between starts, as a player's is.
void MeasureStarts(benchmark::State& state, const std::vector<std::string>& arguments) {
    testing::TemporaryFolder folder;
    std::vector<std::string> full = arguments;
    for (std::string& argument : full) {
        if (const size_t at = argument.find("{folder}"); at != std::string::npos)
            argument.replace(at, 8, folder.Path().string());
    }
    full.insert(full.end(), {"--save-dir", (folder.Path() / "save").string()});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = RunProgram(full);
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError(("quorin exited with status " + std::to_string(status)).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_StartToFirstFrameHeadless(benchmark::State& state) {
    MeasureStarts(state, {"--headless", "--frames", "1", "--screenshot", "{folder}/first.png"});
}

void BM_StartToFirstFrameWindow(benchmark::State& state) { MeasureStarts(state, {"--frames", "1", "--mute"}); }

bool DisplaySet() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace
}  // namespace quorin

int main(int argc, char** argv) {
    using namespace quorin;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_StartToFirstFrameHeadless", BM_StartToFirstFrameHeadless)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (DisplaySet()) {
        benchmark::RegisterBenchmark("BM_StartToFirstFrameWindow", BM_StartToFirstFrameWindow)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "No display (DISPLAY, WAYLAND_DISPLAY): the start in a window is not measured.\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
