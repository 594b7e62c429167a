#include "platform/audio/SoundClip.h"

#include "platform/assets/AssetDecoder.h"
#include "platform/audio/Mixer.h"

namespace quorin {
namespace {

// Archives and the resource folder hand sound files to the clip decoder.
[[maybe_unused]] const bool kDecoderRegistered =
    (AssetDecoder::Register(AssetKind::SoundClip,
                            [](ByteView bytes, std::string name, AssetSource*, std::string& error)
                                -> std::unique_ptr<Asset> { return SoundClip::Decode(bytes, std::move(name), error); }),
     true);

}  // namespace

// A released clip falls silent at once. The mixer keeps its samples alive until it lets go of
// them, so nothing is freed under the audio thread.
void SoundClip::DestroyNow() {
    Mixer::Main().StopClip(Id());
    Asset::DestroyNow();
}

// Also when freed without being released first: a world reset frees the store wholesale.
SoundClip::~SoundClip() { Mixer::Main().StopClip(Id()); }

}  // namespace quorin
