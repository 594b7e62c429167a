#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace quorin::content {

// Renders a sound recipe (JSON) to mono samples at kSampleRate.
//
// A recipe has a tempo ("bpm"), a master "peak" the finished sound is scaled to, and either a
// length in "seconds" (a one-shot, cut with a short fade so it ends in silence) or "bars" with
// "loop": true. A loop is mixed on a circle: whatever rings past the loop's end is added to its
// start, so the last sample runs straight on into the first and the seam cannot click.
//
// Sound comes from "tracks" (16 steps a bar, "x" plays, cycled over the bars from "fromBar"
// to "toBar"; "notes" picks from the bar's chord: "root", "chord" or "arp", or "pitches" gives
// one pitch or "." per step) and from single "notes" ({"at" in beats, "pitch", "length"}).
// Every note names a "voice": kick, snare, hat, bass, pad, pluck, bell or blip.
//
// A "stereo" recipe places tracks and notes by "pan" (-1 left to 1 right); a track's "spread"
// fans a chord's notes across the field and swings an arpeggio from side to side. "attack"
// (seconds) softens the start of every note. "loudness" (LUFS) sets the level the sound is
// brought to, measured as Loudness does as the game's stereo mix plays it (a mono sound in
// both channels; integrated for a loop, the loudest 400 ms for a one-shot), with crests bent smoothly under "peak"; without it the sound is scaled so that its
// loudest sample is "peak".
class Synth {
public:
    static constexpr int kSampleRate = 48000;

    // The samples (interleaved left and right when the recipe is "stereo"), their channel
    // count, or empty and the fault naming the field.
    static std::vector<float> Render(const nlohmann::json& recipe, int& channels, std::string& error);

    // The frequency of a note name such as "C4", "F#3" or "Bb2" (A4 = 440 Hz); 0 when it is not one.
    static double NoteFrequency(const std::string& name);
};

}  // namespace quorin::content
