// How long a player waits for the game: the time from starting the `quorin` program of the
// build (its data folder beside it, as an install lays it out) to its first frame. Headless the
// first frame is drawn offscreen as a screenshot (`--headless --frames 1 --screenshot FILE`),
// and the clock stops at the line that says the PNG is written; in the window it is drawn and
// shown (`--frames 1`), and the clock stops at the line "First frame shown ...". The loader,
// SDL's start, the sound device and the scene's load are inside the time; the exit after the
// frame is not. The window needs a display: without DISPLAY or WAYLAND_DISPLAY that benchmark
// is left out, and a line says so.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/TemporaryFolder.h"

extern char** environ;

namespace quorin {
namespace {

// Runs the program with these arguments, its error output thrown away, until it prints a line
// starting with `marker` and then to its exit. The seconds from the spawn to the marker, or a
// negative number when the program cannot be started, never prints the marker or fails.
double SecondsToMarker(const std::vector<std::string>& arguments, const std::string& marker) {
    std::vector<char*> argv;
    std::string program = QUORIN_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return -1;
    }
    double seconds = -1;
    std::FILE* lines = fdopen(output[0], "r");
    char* line = nullptr;
    size_t capacity = 0;
    while (lines && getline(&line, &capacity, lines) >= 0) {
        if (seconds < 0 && std::string_view(line).starts_with(marker))
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::free(line);
    if (lines) std::fclose(lines);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds;
}

// One start an iteration, on the wall clock. The save folder is the bench's own and kept
// between starts, as a player's is.
void MeasureStarts(benchmark::State& state, const std::vector<std::string>& arguments, const std::string& marker) {
    testing::TemporaryFolder folder;
    std::vector<std::string> full = arguments;
    for (std::string& argument : full) {
        if (const size_t at = argument.find("{folder}"); at != std::string::npos)
            argument.replace(at, 8, folder.Path().string());
    }
    full.insert(full.end(), {"--save-dir", (folder.Path() / "save").string()});
    for (auto _ : state) {
        const double seconds = SecondsToMarker(full, marker);
        if (seconds < 0) {
            state.SkipWithError(("quorin failed or never printed \"" + marker + "\"").c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartToFirstFrameHeadless(benchmark::State& state) {
    MeasureStarts(state, {"--headless", "--frames", "1", "--screenshot", "{folder}/first.png"}, "Screenshot of frame 1");
}

void BM_StartToFirstFrameWindow(benchmark::State& state) {
    MeasureStarts(state, {"--frames", "1", "--mute"}, "First frame shown");
}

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
