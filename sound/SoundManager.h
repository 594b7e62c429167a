#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Singleton.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/SoundClip.h"

namespace quorin {

// All of the game's sound: one looping music channel and a fixed set of effect channels, with
// the sounds registered under short keys ("bgm", "click", "pickup", "wink") and played by key.
// Reached as App::SoundMgr(). Nothing plays before Initialize has made the channels.
class SoundManager : public Singleton<SoundManager> {
public:
    // Makes the music node "SoundManager" and the effect nodes "SFXManager_0" to "SFXManager_2",
    // top-level nodes of the current scene, each with its channel. A second call replaces the
    // music channel and appends three more effect channels.
    void Initialize();
    // The first clip registered under a key stays; later ones are ignored.
    void AddAudioClip(std::string_view clipName, Handle<SoundClip> clip);
    // The registered sound on the music channel, looping, from its beginning, at `volume` as
    // given (not clamped).
    void PlaySound(std::string_view clipName, float volume);
    // The registered sound once on the first effect channel that is not sounding. With every
    // channel busy the sound is dropped with a warning, never queued and never stealing one.
    void PlaySFX(std::string_view clipName, float volume);
    void StopSound();
    void DisableSFX();
    void EnableSFX();
    // The music volume, clamped to [0, 1].
    void SetVolume(float volume);
    // `clip` itself on the music channel, looping, from its beginning, without a registry lookup.
    void PlayLoopingSound(Handle<SoundClip> clip, float volume);
    // Pauses the music only while it plays.
    void PauseSound();
    // Lets paused music go on; music that plays, or was stopped, stays as it is.
    void ResumeSound();
    // Releases the clip, wherever it was loaded from. Its registry entry stays and then reads
    // as destroyed, so plays of that key go silent.
    void UnloadSound(Handle<SoundClip> clip);

    static constexpr int maxSFXSources = 3;

    Handle<AudioChannel> soundSource;
    std::vector<Handle<AudioChannel>> sfxSources;
    bool sfxEnabled = true;
    // Transparent lookup, so playing a key never builds a string.
    std::map<std::string, Handle<SoundClip>, std::less<>> audioClips;

private:
    // The drop warning's text, built in a kept buffer: quick play drops sounds often, and a
    // dropped sound must not allocate any more than a played one.
    std::string dropWarning_;
};

}  // namespace quorin
