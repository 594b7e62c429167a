/*
 * Plays the game's sounds through channels created in the current scene: one for looping music and
 * a small pool for short effects. Clips are registered under a name first; playing by name looks
 * the clip up and does nothing when the name is unknown. The switch for effects leaves the music
 * alone.
 */
#include "sound/SoundManager.h"

#include <algorithm>

#include "core/App.h"
#include "platform/assets/ResourceFolder.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(SoundManager);
QUORIN_APP_FIELD(SoundManager);

void SoundManager::Initialize() {
    // Nodes of the current scene, not of the manager: they are not kept across scene loads.
    soundSource = SceneNode::Create("SoundManager")->AddComponent<AudioChannel>();
    for (int i = 0; i < maxSFXSources; ++i) {
        sfxSources.push_back(SceneNode::Create("SFXManager_" + std::to_string(i))->AddComponent<AudioChannel>());
    }
    Log::Info("init SoundManager");
}

void SoundManager::AddAudioClip(std::string_view clipName, Handle<SoundClip> clip) {
    // emplace would keep the first clip too; looking first avoids building a key string for a
    // duplicate.
    if (audioClips.find(clipName) != audioClips.end()) return;
    audioClips.emplace(std::string(clipName), clip);
}

void SoundManager::PlaySound(std::string_view clipName, float volume) {
    auto entry = audioClips.find(clipName);
    if (entry == audioClips.end()) return;
    PlayLoopingSound(entry->second, volume);
}

void SoundManager::PlaySFX(std::string_view clipName, float volume) {
    auto entry = audioClips.find(clipName);
    if (entry == audioClips.end()) return;
    // Tested before the channels, so a switched-off effect never counts as dropped and logs no
    // warning.
    if (!sfxEnabled) return;
    const Handle<SoundClip>& clip = entry->second;
    if (!clip) return;
    for (const Handle<AudioChannel>& source : sfxSources) {
        // A channel that went away with its scene can give null here and is passed over; with none
        // left, the sound ends in the warning below.
        AudioChannel* channel = source.get();
        if (channel && !channel->IsPlaying()) {
            channel->PlayOneShot(clip, volume);
            return;
        }
    }
    dropWarning_.assign("没有空闲的音效源，无法播放音效：");
    dropWarning_.append(clipName);
    Log::Warning(dropWarning_);
}

void SoundManager::StopSound() {
    if (AudioChannel* music = soundSource.get()) music->Stop();
}

void SoundManager::DisableSFX() { sfxEnabled = false; }

void SoundManager::EnableSFX() { sfxEnabled = true; }

void SoundManager::SetVolume(float volume) {
    if (AudioChannel* music = soundSource.get()) music->SetVolume(std::clamp(volume, 0.0f, 1.0f));
}

void SoundManager::PlayLoopingSound(Handle<SoundClip> clip, float volume) {
    AudioChannel* music = soundSource.get();
    // Without a usable clip the channel is not touched, so music already playing goes on.
    if (!clip || !music) return;
    // Clip, loop and volume are set before Play, so the music starts with them.
    music->SetClip(clip);
    music->SetLoop(true);
    music->SetVolume(volume);
    music->Play();
}

void SoundManager::PauseSound() {
    AudioChannel* music = soundSource.get();
    if (music && music->IsPlaying()) music->Pause();
}

void SoundManager::ResumeSound() {
    AudioChannel* music = soundSource.get();
    if (music && !music->IsPlaying()) music->UnPause();
}

void SoundManager::UnloadSound(Handle<SoundClip> clip) { ResourceFolder::UnloadAsset(clip.get()); }

}  // namespace quorin
