#include "platform/audio/SoundClip.h"

#include "platform/audio/Mixer.h"

namespace quorin {

// A released clip falls silent at once. The mixer keeps its samples alive until it lets go of
// them, so nothing is freed under the audio thread.
void SoundClip::DestroyNow() {
    Mixer::Main().StopClip(Id());
    Asset::DestroyNow();
}

// Also when freed without being released first: a world reset frees the store wholesale.
SoundClip::~SoundClip() { Mixer::Main().StopClip(Id()); }

}  // namespace quorin
