#include "platform/audio/HeadlessAudio.h"

#include <cmath>

#include "platform/audio/MixFormat.h"
#include "platform/audio/Mixer.h"
#include "platform/runtime/FrameClock.h"

namespace quorin {

HeadlessAudio::HeadlessAudio() : framesPlayed_(FramesDue()) {}

uint64_t HeadlessAudio::FramesDue() {
    // A microsecond of slack, as frame task waits have, absorbs rounding in the summed frame times.
    return static_cast<uint64_t>(std::floor((FrameClock::UnscaledTimeAsDouble() + 1e-6) * MixFormat::kSampleRate));
}

void HeadlessAudio::OnAudioStage() {
    uint64_t due = FramesDue();
    if (due <= framesPlayed_) return;
    Mixer::Main().Advance(static_cast<size_t>(due - framesPlayed_));
    framesPlayed_ = due;
}

}  // namespace quorin
