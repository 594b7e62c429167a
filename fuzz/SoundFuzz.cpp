// A sound file, WAV or Ogg Vorbis.
#include "fuzz/FuzzInput.h"
#include "platform/audio/SoundClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    quorin::SoundClip::Decode(quorin::fuzz::BytesOf(data, size), "fuzz", error);
    return 0;
}
