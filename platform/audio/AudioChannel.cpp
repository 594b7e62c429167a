/*
 * Keeps a channel's settings and passes them on to the main mixer, which does the playing. Both
 * constructors open a mixer channel and the destructor closes it, so two objects never share a
 * channel id.
 */
#include "platform/audio/AudioChannel.h"

namespace quorin {

AudioChannel::AudioChannel() : channel_(Mixer::Main().OpenChannel()) {}

AudioChannel::AudioChannel(const AudioChannel& other) : Component(other), channel_(Mixer::Main().OpenChannel()) {
    // Goes through the setters so that the clone's own mixer channel gets the loop and volume too.
    SetClip(other.clip_);
    SetLoop(other.loop_);
    SetVolume(other.volume_);
}

AudioChannel::~AudioChannel() { Mixer::Main().CloseChannel(channel_); }

void AudioChannel::SetClip(Handle<SoundClip> clip) {
    // Setting the same clip again must not cut off its playing.
    if (clip == clip_) return;
    clip_ = clip;
    Mixer::Main().StopMain(channel_);
}

void AudioChannel::SetLoop(bool loop) {
    loop_ = loop;
    Mixer::Main().SetLoop(channel_, loop);
}

void AudioChannel::SetVolume(float volume) {
    volume_ = volume;
    Mixer::Main().SetVolume(channel_, volume);
}

void AudioChannel::Play() {
    // The handle gives null once the clip is released.
    if (SoundClip* clip = clip_.get()) {
        Mixer::Main().PlayMain(channel_, clip->Pcm(), clip->Id());
    } else {
        Mixer::Main().StopMain(channel_);
    }
}

void AudioChannel::PlayOneShot(Handle<SoundClip> clip, float volumeScale) {
    if (SoundClip* sound = clip.get()) Mixer::Main().PlayOneShot(channel_, sound->Pcm(), sound->Id(), volumeScale);
}

void AudioChannel::Stop() { Mixer::Main().Stop(channel_); }
void AudioChannel::Pause() { Mixer::Main().Pause(channel_); }
void AudioChannel::UnPause() { Mixer::Main().UnPause(channel_); }
bool AudioChannel::IsPlaying() const { return Mixer::Main().IsSounding(channel_); }
bool AudioChannel::IsPaused() const { return Mixer::Main().IsPaused(channel_); }

}  // namespace quorin
