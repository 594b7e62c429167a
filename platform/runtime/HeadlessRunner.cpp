/*
 * Alternates settling and stepping the runtime until the count or a quit.
 */
#include "platform/runtime/HeadlessRunner.h"

#include "platform/runtime/Runtime.h"

namespace quorin {

int HeadlessRunner::RunFrames(int frames) {
    int run = 0;
    // A quit during frame 3 of 90 returns 3.
    while (run < frames && !Runtime::QuitRequested()) {
        Runtime::Settle();
        Runtime::Step(frameSeconds_);
        ++run;
    }
    return run;
}

}  // namespace quorin
