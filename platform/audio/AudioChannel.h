#pragma once

#include "platform/audio/Mixer.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Component.h"

namespace quorin {

// A source of sound on a scene node: a set clip that Play starts from its beginning (looping
// or not), and one-shots laid over it that leave the set clip alone. Pause holds everything on
// the channel; Stop ends everything. Destroying the channel or its node silences it, and a
// released clip stops wherever it sounds. A clone copies the settings (clip, loop, volume),
// not what is playing.
class AudioChannel : public Component {
public:
    AudioChannel();
    AudioChannel(const AudioChannel& other);
    AudioChannel& operator=(const AudioChannel&) = delete;
    ~AudioChannel() override;

    // A clip other than the current one stops what the old clip was playing; a one-shot goes on.
    void SetClip(Handle<SoundClip> clip);
    Handle<SoundClip> Clip() const { return clip_; }
    // Read when the set clip reaches its end, so it can change while it plays.
    void SetLoop(bool loop);
    bool Loop() const { return loop_; }
    // Kept as given; the sound is played at the volume clamped to [0, 1] (NaN as 0). It
    // applies to the set clip and the one-shots at once, also while they play.
    void SetVolume(float volume);
    float Volume() const { return volume_; }

    // Plays the set clip from its beginning, replacing what it was playing, and ends a pause.
    // Without a clip (absent or released) it only stops the set clip.
    void Play();
    // Plays `clip` once at `volumeScale` (clamped to [0, 1]) times the volume, over whatever
    // plays already; up to Mixer::kOneShotsPerChannel at once, the oldest giving way. Does
    // nothing for an absent clip. On a paused channel it waits for UnPause.
    void PlayOneShot(Handle<SoundClip> clip, float volumeScale = 1);
    // Ends the set clip, every one-shot and any pause.
    void Stop();
    // Holds everything where it is; does nothing when nothing plays.
    void Pause();
    // Goes on after Pause; does nothing otherwise (a stopped clip stays stopped).
    void UnPause();
    // True while the set clip or a one-shot sounds; false while paused.
    bool IsPlaying() const;
    bool IsPaused() const;

private:
    Mixer::ChannelId channel_;
    Handle<SoundClip> clip_;
    bool loop_ = false;
    float volume_ = 1;
};

}  // namespace quorin
