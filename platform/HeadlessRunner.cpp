/*
 * Steps the runtime by a fixed time per frame, for a frame count or a span of seconds, stopping
 * early once quit is requested.
 */
#include "platform/HeadlessRunner.h"

#include <cmath>

#include "platform/Runtime.h"

namespace quorin {

int HeadlessRunner::RunFrames(int frames) {
    int run = 0;
    while (run < frames && !Runtime::QuitRequested()) {
        Runtime::Step(frameSeconds_);
        ++run;
    }
    return run;
}

int HeadlessRunner::RunSeconds(double seconds) {
    // The 1e-9 makes up for rounding in the division: 0.3 / 0.1 gives 2.9999999999999996, which
    // floor alone would turn into 2 frames, not 3.
    return RunFrames(static_cast<int>(std::floor(seconds / frameSeconds_ + 1e-9)));
}

}  // namespace quorin
