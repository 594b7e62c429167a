#pragma once

#include <string>

#include "platform/audio/SoundClip.h"
#include "platform/runtime/Bytes.h"

namespace quorin {

// Writes samples as an Ogg Vorbis file: the content tools pack the game's sounds with it, and
// tests and benchmarks make their Ogg input with it.
class OggVorbisEncoder {
public:
    // `quality` is Vorbis VBR quality from -0.1 to 1. Empty bytes and the reason on failure
    // (a layout Vorbis refuses, such as no channels).
    static Bytes Encode(const PcmData& pcm, float quality, std::string& error);
};

}  // namespace quorin
