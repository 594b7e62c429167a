/*
 * Keeps a table of channels, each with a main voice and a fixed set of one-shots, and sums their
 * samples into stereo output. Control calls take the mutex, look the channel up by id and edit its
 * voices; a call on a closed or unknown id changes nothing. Mix and Advance take the same mutex
 * and go through RenderAll to Render, which moves the play positions and marks ended voices
 * inactive. An ended voice still holds its samples until ReleaseFinished, a stop or a new start
 * lets go of them.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/MixFormat.h"

namespace quorin {
namespace {

// NaN is tested first because it compares false with both bounds, so clamp would pass it through.
float Unit(float value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0f, 1.0f); }

}  // namespace

Mixer& Mixer::Main() {
    // Never destroyed: a device thread may still pull from it while statics go at exit.
    static Mixer* mixer = new Mixer;
    return *mixer;
}

bool Mixer::Channel::AnyActive() const {
    if (main.active) return true;
    return std::any_of(oneShots.begin(), oneShots.end(), [](const Voice& voice) { return voice.active; });
}

// The caller holds mutex_ and uses the pointer only under that lock: OpenChannel may grow the
// vector and move every channel.
Mixer::Channel* Mixer::Find(ChannelId channel) {
    return channel < channels_.size() && channels_[channel].open ? &channels_[channel] : nullptr;
}

const Mixer::Channel* Mixer::Find(ChannelId channel) const {
    return channel < channels_.size() && channels_[channel].open ? &channels_[channel] : nullptr;
}

Mixer::ChannelId Mixer::OpenChannel() {
    std::lock_guard lock(mutex_);
    auto free = std::find_if(channels_.begin(), channels_.end(), [](const Channel& each) { return !each.open; });
    if (free == channels_.end()) free = channels_.emplace(channels_.end());
    *free = Channel{};
    free->open = true;
    // The id is the index, and the vector never shrinks, so open ids stay right. A closed place is
    // handed out again: with 0, 1 and 2 open, closing 1 makes the next call return 1.
    return static_cast<ChannelId>(free - channels_.begin());
}

void Mixer::CloseChannel(ChannelId channel) {
    std::lock_guard lock(mutex_);
    if (Channel* found = Find(channel)) *found = Channel{};
}

void Mixer::SetVolume(ChannelId channel, float volume) {
    std::lock_guard lock(mutex_);
    if (Channel* found = Find(channel)) found->volume = Unit(volume);
}

void Mixer::SetLoop(ChannelId channel, bool loop) {
    std::lock_guard lock(mutex_);
    if (Channel* found = Find(channel)) found->loop = loop;
}

// Runs under the caller's lock. Null or empty samples leave the voice inactive, so an active voice
// has at least one frame, which Render's loop depends on.
void Mixer::Start(Voice& voice, std::shared_ptr<const PcmData> pcm, ObjectId clip, float scale) {
    voice.active = pcm && pcm->Frames() > 0;
    voice.pcm = voice.active ? std::move(pcm) : nullptr;
    voice.clip = clip;
    voice.position = 0;
    voice.scale = Unit(scale);
    voice.started = ++startCount_;
}

void Mixer::PlayMain(ChannelId channel, std::shared_ptr<const PcmData> pcm, ObjectId clip) {
    std::lock_guard lock(mutex_);
    Channel* found = Find(channel);
    if (!found) return;
    Start(found->main, std::move(pcm), clip, 1);
    // The pause belongs to the whole channel, so one-shots it was holding go on too.
    found->paused = false;
}

void Mixer::StopMain(ChannelId channel) {
    std::lock_guard lock(mutex_);
    Channel* found = Find(channel);
    if (!found) return;
    found->main = Voice{};
    // A pause holding nothing would swallow the next sound.
    if (!found->AnyActive()) found->paused = false;
}

void Mixer::PlayOneShot(ChannelId channel, std::shared_ptr<const PcmData> pcm, ObjectId clip, float volumeScale) {
    // Nothing to hear: a full channel keeps its oldest one-shot.
    if (!pcm || pcm->Frames() == 0) return;
    std::lock_guard lock(mutex_);
    Channel* found = Find(channel);
    if (!found) return;
    auto& shots = found->oneShots;
    auto slot = std::find_if(shots.begin(), shots.end(), [](const Voice& voice) { return !voice.active; });
    // With all eight places sounding, the lowest start number is the oldest: among starts 3 to 10,
    // number 3 gives way.
    if (slot == shots.end())
        slot = std::min_element(shots.begin(), shots.end(),
                                [](const Voice& a, const Voice& b) { return a.started < b.started; });
    Start(*slot, std::move(pcm), clip, volumeScale);
}

void Mixer::Stop(ChannelId channel) {
    std::lock_guard lock(mutex_);
    Channel* found = Find(channel);
    if (!found) return;
    found->main = Voice{};
    for (Voice& voice : found->oneShots) voice = Voice{};
    found->paused = false;
}

void Mixer::Pause(ChannelId channel) {
    std::lock_guard lock(mutex_);
    // A paused channel has at least one active voice: a pause needs one to begin, voices cannot
    // run out while RenderAll skips the channel, and the calls that stop voices clear a pause left
    // empty.
    if (Channel* found = Find(channel); found && found->AnyActive()) found->paused = true;
}

void Mixer::UnPause(ChannelId channel) {
    std::lock_guard lock(mutex_);
    if (Channel* found = Find(channel)) found->paused = false;
}

bool Mixer::IsSounding(ChannelId channel) const {
    std::lock_guard lock(mutex_);
    const Channel* found = Find(channel);
    return found && !found->paused && found->AnyActive();
}

bool Mixer::IsPaused(ChannelId channel) const {
    std::lock_guard lock(mutex_);
    const Channel* found = Find(channel);
    return found && found->paused;
}

void Mixer::StopClip(ObjectId clip) {
    std::lock_guard lock(mutex_);
    for (Channel& channel : channels_) {
        // Active is not tested, so a voice that has already ended gives up this clip's samples as
        // well.
        if (channel.main.clip == clip) channel.main = Voice{};
        for (Voice& voice : channel.oneShots)
            if (voice.clip == clip) voice = Voice{};
        if (!channel.AnyActive()) channel.paused = false;
    }
}

size_t Mixer::VoiceCountOf(ObjectId clip) const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const Channel& channel : channels_) {
        // An ended voice keeps its clip id until it is reset or reused, so the id alone would
        // count too many.
        count += channel.main.active && channel.main.clip == clip;
        for (const Voice& voice : channel.oneShots) count += voice.active && voice.clip == clip;
    }
    return count;
}

void Mixer::SetMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    masterVolume_ = Unit(volume);
}

float Mixer::MasterVolume() const {
    std::lock_guard lock(mutex_);
    return masterVolume_;
}

// Needs an active voice with position below length. A looping voice of 100 frames at position 90,
// asked for 30, plays 10, wraps, plays 20 and stops at 20; without the loop it ends after 10 and
// the rest of `out` is left alone.
void Mixer::Render(Voice& voice, bool loop, float* out, size_t frames, float gain) {
    const size_t length = voice.pcm->Frames();
    const float* samples = voice.pcm->samples.data();
    size_t done = 0;
    while (done < frames && voice.active) {
        const size_t run = std::min(frames - done, length - voice.position);
        if (out && gain > 0) {
            float* into = out + 2 * done;
            const float* from = samples + 2 * voice.position;
            for (size_t i = 0; i < 2 * run; ++i) into[i] += gain * from[i];
        }
        // Positions move even when nothing is added, so a muted sound keeps time and ends when it
        // should.
        voice.position += run;
        done += run;
        if (voice.position >= length) {
            voice.position = 0;
            voice.active = loop;
        }
    }
}

void Mixer::RenderAll(float* out, size_t frames) {
    for (Channel& channel : channels_) {
        if (!channel.open || channel.paused) continue;
        const float gain = masterVolume_ * channel.volume;
        if (channel.main.active) Render(channel.main, channel.loop, out, frames, gain);
        for (Voice& voice : channel.oneShots)
            if (voice.active) Render(voice, false, out, frames, gain * voice.scale);
    }
}

void Mixer::Mix(float* out, size_t frames) {
    static_assert(MixFormat::kChannels == 2, "the mix loop writes stereo frames");
    // Voices add to what is there, so the buffer must start at zero. It needs no lock, as only the
    // caller's memory is touched.
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard lock(mutex_);
    RenderAll(out, frames);
    // The limit applies to the finished sum, since voices quiet on their own can be loud together.
    for (size_t i = 0; i < 2 * frames; ++i) out[i] = Limit(out[i]);
}

float Mixer::Limit(float sample) {
    const float size = std::fabs(sample);
    if (size <= kLimiterKnee) return sample;
    // The curve leaves the knee at the slope of a straight line, so the bend adds no edge.
    constexpr float kRoom = kLimiterCeiling - kLimiterKnee;
    const float bent = kLimiterKnee + kRoom * std::tanh((size - kLimiterKnee) / kRoom);
    // For large input tanh rounds to 1, and min keeps rounding in the sum from passing the
    // ceiling. An input of 1.0 gives about 0.867, and -1.0 the same with its sign restored.
    return std::copysign(std::min(bent, kLimiterCeiling), sample);
}

void Mixer::Advance(size_t frames) {
    std::lock_guard lock(mutex_);
    RenderAll(nullptr, frames);
}

void Mixer::ReleaseFinished() {
    std::lock_guard lock(mutex_);
    for (Channel& channel : channels_) {
        // Voices held by a pause are still active and keep their samples.
        if (!channel.main.active) channel.main.pcm.reset();
        for (Voice& voice : channel.oneShots)
            if (!voice.active) voice.pcm.reset();
    }
}

size_t Mixer::OpenChannelCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(channels_.begin(), channels_.end(), [](const Channel& each) { return each.open; }));
}

size_t Mixer::ActiveVoiceCount() const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const Channel& channel : channels_) {
        count += channel.main.active;
        // Closed channels need no test: closing resets their voices to inactive.
        for (const Voice& voice : channel.oneShots) count += voice.active;
    }
    return count;
}

}  // namespace quorin
