/*
 * Plays the main mixer's sound through SDL's default output device. Opening starts the audio
 * subsystem, then the device, then playback; from there SDL's own thread pulls samples through a
 * static callback that uses no state of the object. The object holds the device and one reference
 * on the subsystem, and gives both back when destroyed.
 */
#include "platform/sdl/SdlAudioOutput.h"

#include <SDL.h>

#include "platform/audio/MixFormat.h"
#include "platform/audio/Mixer.h"

namespace quorin {

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::string& error, int bufferFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio driver: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = MixFormat::kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = MixFormat::kChannels;
    wanted.samples = static_cast<Uint16>(bufferFrames);
    wanted.callback = &SdlAudioOutput::Fill;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts when the device wants another format, so the callback
    // always receives the mixer's own.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = std::string("no audio device opens: ") + SDL_GetError();
        // SDL counts subsystem starts, so this failure path undoes the one above; the error text
        // is copied first.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput(device, obtained.samples, driver ? driver : "unknown"));
    // SDL opens devices paused, so no callback comes until this call.
    SDL_PauseAudioDevice(device, 0);
    error.clear();
    return output;
}

SdlAudioOutput::SdlAudioOutput(uint32_t device, int bufferFrames, std::string driver)
    : device_(device), bufferFrames_(bufferFrames), driver_(std::move(driver)) {}

SdlAudioOutput::~SdlAudioOutput() {
    // Closing waits for a running callback to end, so it comes before the subsystem goes.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::SetPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

// False also for a device that has stopped, not just one that is playing.
bool SdlAudioOutput::Paused() const { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PAUSED; }

std::string SdlAudioOutput::Describe() const {
    return "SDL audio device (" + driver_ + " driver), " + std::to_string(MixFormat::kSampleRate) + " Hz, " +
           std::to_string(bufferFrames_) + "-frame buffer";
}

// The device thread: fills the buffer from the mixer, without allocating.
void SdlAudioOutput::Fill(void*, uint8_t* stream, int bytes) {
    // SDL counts bytes, the mixer frames of one float per channel: with two channels, 4096 bytes
    // make 512 frames.
    const size_t frames = static_cast<size_t>(bytes) / (sizeof(float) * MixFormat::kChannels);
    Mixer::Main().Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace quorin
