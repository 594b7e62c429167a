// Placeholder until the decoders are written.
#include "platform/audio/SoundClip.h"

namespace quorin {

std::unique_ptr<SoundClip> SoundClip::Decode(ByteView, std::string name, std::string& error) {
    error = name + ": sound decoding is not available yet";
    return nullptr;
}

}  // namespace quorin
