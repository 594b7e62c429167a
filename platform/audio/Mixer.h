#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/SoundClip.h"
#include "platform/runtime/Object.h"

namespace quorin {

// Sums every channel's sounds into the output, in the mixer's one format (MixFormat). Each
// channel has a main voice (its set clip, looping or not) and a few one-shot voices. The
// frame thread changes channels while the device's audio thread mixes, so every call takes a
// short lock; the audio thread only reads samples and moves play positions. It never
// allocates, and it never drops the last reference to a clip's samples: ended voices keep
// theirs until the frame thread calls ReleaseFinished.
//
// A sum louder than kLimiterKnee is bent smoothly under kLimiterCeiling rather than cut off:
// the music and a few effects at once would otherwise flatten into a crackle, and the ceiling
// keeps the mix's peaks (true peaks too, between the samples) at -1 dBFS or under, so no
// device or encoder downstream clips it.
class Mixer {
public:
    static constexpr float kLimiterKnee = 0.76f;
    static constexpr float kLimiterCeiling = 0.87f;
    // What a summed sample sounds as: itself up to the knee, then ever closer to the ceiling.
    static float Limit(float sample);

    using ChannelId = uint32_t;
    // One-shots that can sound together on one channel; a further one replaces the oldest.
    static constexpr size_t kOneShotsPerChannel = 8;

    // The mixer that channels play on and backends pull from.
    static Mixer& Main();

    ChannelId OpenChannel();
    // Silences the channel and frees its place.
    void CloseChannel(ChannelId channel);

    // Values outside [0, 1] are clamped; NaN counts as 0.
    void SetVolume(ChannelId channel, float volume);
    void SetLoop(ChannelId channel, bool loop);
    // Starts the main voice from the beginning, and ends a pause. Empty samples stop it.
    void PlayMain(ChannelId channel, std::shared_ptr<const PcmData> pcm, ObjectId clip);
    // Ends the main voice; a pause left holding nothing ends with it.
    void StopMain(ChannelId channel);
    // Starts a one-shot at `volumeScale` (clamped to [0, 1]) times the channel's volume. On a
    // paused channel it waits with the rest for the pause to end.
    void PlayOneShot(ChannelId channel, std::shared_ptr<const PcmData> pcm, ObjectId clip, float volumeScale);
    // Ends the main voice and every one-shot, and any pause.
    void Stop(ChannelId channel);
    // Holds every voice of the channel where it is; does nothing when nothing sounds.
    void Pause(ChannelId channel);
    void UnPause(ChannelId channel);
    // Something sounds on the channel (main voice or one-shot) and it is not paused.
    bool IsSounding(ChannelId channel) const;
    bool IsPaused(ChannelId channel) const;
    // Ends every voice playing the clip, on every channel: the clip has been released.
    void StopClip(ObjectId clip);

    // Scales everything; 0 mutes. Clamped to [0, 1].
    void SetMasterVolume(float volume);
    float MasterVolume() const;

    // Writes `frames` interleaved stereo frames into `out` and moves every voice on by as many.
    // Output is limited to [-1, 1], so loud overlaps clip instead of wrapping around.
    void Mix(float* out, size_t frames);
    // Moves every voice on by `frames` without producing sound: playback in virtual time.
    void Advance(size_t frames);
    // Lets go of the samples of voices that have ended. Frame thread.
    void ReleaseFinished();

    size_t OpenChannelCount() const;
    // Voices sounding or held by a pause, over all channels.
    size_t ActiveVoiceCount() const;
    // The voices among them that play this clip: what a player hears of one sound.
    size_t VoiceCountOf(ObjectId clip) const;

private:
    struct Voice {
        std::shared_ptr<const PcmData> pcm;
        ObjectId clip;
        size_t position = 0;  // frames played
        float scale = 1;
        bool active = false;
        uint64_t started = 0;  // order of starting, to find the oldest one-shot
    };
    struct Channel {
        bool open = false;
        bool paused = false;
        bool loop = false;
        float volume = 1;
        Voice main;
        std::array<Voice, kOneShotsPerChannel> oneShots;
        bool AnyActive() const;
    };

    Channel* Find(ChannelId channel);
    const Channel* Find(ChannelId channel) const;
    void Start(Voice& voice, std::shared_ptr<const PcmData> pcm, ObjectId clip, float scale);
    // Plays up to `frames` frames of the voice, adding them to `out` at `gain` unless out is
    // nullptr; ends the voice at the end of its samples unless it loops.
    static void Render(Voice& voice, bool loop, float* out, size_t frames, float gain);
    void RenderAll(float* out, size_t frames);

    mutable std::mutex mutex_;
    std::vector<Channel> channels_;
    float masterVolume_ = 1;
    uint64_t startCount_ = 0;
};

}  // namespace quorin
