#pragma once

#include <cstdint>

#include "platform/audio/AudioOutput.h"

namespace quorin {

// Plays the main mixer in virtual time, with no device: every frame's Audio stage moves all
// sounds on by the frame's unscaled time, so tests know to the frame when a sound ends (half a
// second at 48 kHz is 24,000 frames: exactly 30 frames of 1/60 s). The frame a sound starts in
// counts as its first stretch of play, as it would on a device. Sound follows real time: the
// game's time scale does not slow or stop it.
class HeadlessAudio final : public AudioOutput {
public:
    HeadlessAudio();
    std::string Describe() const override { return "headless audio (virtual time, no device)"; }

protected:
    void OnAudioStage() override;
    void OnWorldReset() override { framesPlayed_ = 0; }

private:
    // Mixer frames due by the clock's unscaled time; counting from the summed time rather than
    // per frame keeps the fractions, so N frames always move on the same total.
    static uint64_t FramesDue();
    uint64_t framesPlayed_;
};

}  // namespace quorin
