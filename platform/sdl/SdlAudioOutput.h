#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace quorin {

// Plays the main mixer on the default SDL audio device: the device's thread asks for a small
// buffer at a time (512 frames by default, about 11 ms at 48 kHz) and the mixer fills it.
// SDL converts to the device's own format when it differs from the mixer's.
class SdlAudioOutput final : public AudioOutput {
public:
    static constexpr int kDefaultBufferFrames = 512;

    // Opens and starts the device; nullptr and SDL's reason when none opens.
    static std::unique_ptr<SdlAudioOutput> Open(std::string& error, int bufferFrames = kDefaultBufferFrames);
    // Stops the device; no callback runs after this returns.
    ~SdlAudioOutput() override;

    std::string Describe() const override;
    int BufferFrames() const { return bufferFrames_; }
    // A paused device plays silence and asks the mixer for nothing, so every sound holds where
    // it is (the game behind other windows) and goes on from there when play resumes.
    void SetPaused(bool paused);
    bool Paused() const;

private:
    SdlAudioOutput(uint32_t device, int bufferFrames, std::string driver);
    static void Fill(void* output, uint8_t* stream, int bytes);

    uint32_t device_;
    int bufferFrames_;
    std::string driver_;
};

}  // namespace quorin
