#pragma once

namespace quorin {

// Steps the frame loop with a fixed frame time and no devices: tests, benchmarks and
// headless runs say "run 90 frames" and know exactly what happened. Before each frame it waits
// for work that other threads owe the frame loop (Runtime::Settle), so a local file read sent
// in one frame completes in the next, on any machine.
class HeadlessRunner {
public:
    explicit HeadlessRunner(double frameSeconds = 1.0 / 60.0) : frameSeconds_(frameSeconds) {}

    // Runs up to `frames` frames; stops early when the game asks to quit. Returns the frames run.
    int RunFrames(int frames);
    double FrameSeconds() const { return frameSeconds_; }

private:
    double frameSeconds_;
};

}  // namespace quorin
