// synth-sound <recipe.json> <out.ogg>: synthesises a sound recipe and writes it as Ogg Vorbis.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/audio/OggVorbisEncoder.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileContents.h"
#include "tools/content/Synth.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: synth-sound <recipe.json> <out.ogg>\n");
        return 2;
    }
    std::string error;
    std::string text;
    // Every failure past the argument check exits with 1, keeping 2 for wrong usage.
    if (!quorin::FileContents::ReadText(argv[1], text, error)) {
        std::fprintf(stderr, "synth-sound: %s\n", error.c_str());
        return 1;
    }
    // With exceptions off, text that is not JSON gives a discarded value instead of a throw, and
    // Render receives it as it is.
    nlohmann::json recipe = nlohmann::json::parse(text, nullptr, false);
    quorin::PcmData pcm;
    pcm.sampleRate = quorin::content::Synth::kSampleRate;
    pcm.samples = quorin::content::Synth::Render(recipe, pcm.channels, error);
    // An empty sample list is the only sign of failure tested here.
    if (pcm.samples.empty()) {
        std::fprintf(stderr, "synth-sound: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    quorin::Bytes ogg = quorin::OggVorbisEncoder::Encode(pcm, recipe.value("quality", 0.4f), error);
    // An empty encoding short-circuits the write, so a failed encode leaves the file at the output
    // path untouched.
    if (ogg.empty() || !quorin::WriteFileAtomically(argv[2], ogg, error)) {
        std::fprintf(stderr, "synth-sound: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
