#pragma once

#include <memory>
#include <string>

#include "platform/assets/Asset.h"
#include "platform/runtime/Bytes.h"

namespace quorin {

// Decoded samples: interleaved 32-bit float frames. Shared with the mixer, so a clip that is
// released while it still sounds never frees samples under the audio thread.
struct PcmData {
    int sampleRate = 48000;
    int channels = 2;
    std::vector<float> samples;

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0; }
};

// A sound asset. Releasing it (DestroyImmediate) makes its handles read as absent and stops it
// wherever it sounds.
class SoundClip : public Asset {
public:
    SoundClip(std::string name, std::shared_ptr<const PcmData> pcm) : Asset(std::move(name)), pcm_(std::move(pcm)) {}
    ~SoundClip() override;
    static constexpr AssetKind kKind = AssetKind::SoundClip;
    AssetKind Kind() const override { return kKind; }
    size_t DecodedBytes() const override { return pcm_ ? pcm_->samples.size() * sizeof(float) : 0; }

    const std::shared_ptr<const PcmData>& Pcm() const { return pcm_; }
    double LengthSeconds() const { return pcm_ ? pcm_->Seconds() : 0; }

    // Decodes a WAV or an Ogg Vorbis file, told apart by content; nullptr and the reason when
    // the bytes are neither or are damaged.
    static std::unique_ptr<SoundClip> Decode(ByteView bytes, std::string name, std::string& error);

protected:
    void DestroyNow() override;

private:
    std::shared_ptr<const PcmData> pcm_;
};

}  // namespace quorin
