#pragma once

#include <string>

namespace quorin {

// Where the main mixer's sound goes: a sound device, or nowhere in virtual time. The launcher
// makes one for the whole run; a second one at the same time is warned about, as both would
// move the same sounds on. While it lives it has an Audio stage hook (kept across world
// resets) that runs its per-frame work and then lets the mixer drop the samples of ended
// sounds, on the frame thread.
class AudioOutput {
public:
    virtual ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // For the launcher's log: what plays the sound.
    virtual std::string Describe() const = 0;
    // Hooks every live output into the fresh frame loop after a world teardown.
    static void RejoinFreshWorld();

protected:
    AudioOutput();
    // Runs in the Audio stage of every frame.
    virtual void OnAudioStage() {}
    // Runs after a world reset, when the clock has started again from 0.
    virtual void OnWorldReset() {}

private:
    void AddHook();
    int hookId_ = 0;
};

}  // namespace quorin
