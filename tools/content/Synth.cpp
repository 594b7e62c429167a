#include "tools/content/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

#include "platform/audio/Loudness.h"

namespace quorin::content {

namespace {

using nlohmann::json;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kRate = Synth::kSampleRate;
constexpr int kStepsPerBar = 16;

// Noise that is the same on every build, so a regenerated sound is the same file.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so only the top 24 are used: 0 to 2^24
        // - 1 over 2^23, less 1, gives -1 up to just under 1.
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

struct Note {
    std::string voice;
    double start = 0;  // seconds
    double frequency = 0;
    double slideTo = 0;  // 0: no glide
    double length = 0.2;
    double gain = 1;
    double pan = 0;       // -1 left .. 1 right; a mono sound ignores it
    double attack = 0;    // at least this many seconds of fade-in (0: the voice's own)
    uint32_t seed = 1;
};

// Attack, hold for the note's length, then release; all in seconds.
double Envelope(double t, double attack, double length, double release) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    if (t < length) return 1;
    // The release falls as a square, quickly at first and then gently into zero: halfway through
    // it the level is 0.25, not 0.5.
    double r = (t - length) / release;
    return r < 1 ? (1 - r) * (1 - r) : 0;
}

// Weights 1/k^tilt of harmonics 1..kHarmonics: the higher the tilt, the softer the tone.
constexpr int kHarmonics = 8;
struct HarmonicWeights {
    explicit HarmonicWeights(double tilt) {
        for (int k = 1; k <= kHarmonics; ++k) weight[k - 1] = 1 / std::pow(k, tilt);
    }
    double weight[kHarmonics];
};

// Sum of the weighted harmonics, each below the Nyquist limit so nothing folds back.
double Harmonics(double phase, double frequency, const HarmonicWeights& weights) {
    double sum = 0;
    // The limit is 21600 Hz. A note of 440 Hz keeps all eight harmonics, while C8 at about 4186 Hz
    // stops after the fifth, at 20930 Hz.
    for (int k = 1; k <= kHarmonics && k * frequency < kRate * 0.45; ++k)
        sum += std::sin(phase * k) * weights.weight[k - 1];
    return sum;
}

// How long a voice rings after its note's length.
double Tail(const std::string& voice) {
    // Play renders the length plus this tail, so the tail must outlast the release the voice uses
    // there, or the note ends in a click: the pad releases over 0.45 s within 0.5 s.
    if (voice == "kick") return 0.45;
    if (voice == "snare") return 0.3;
    if (voice == "hat") return 0.12;
    if (voice == "pad") return 0.5;
    if (voice == "pluck" || voice == "bell") return 0.6;
    return 0.05;
}

// Adds one note into `left` (and, for a stereo sound, `right`, panned at equal power); `wrap`
// mixes it on the circle of a loop.
bool Play(const Note& note, std::vector<float>& left, std::vector<float>* right, bool wrap, std::string& error) {
    const size_t total = left.size();
    const double angle = (std::clamp(note.pan, -1.0, 1.0) + 1) * std::numbers::pi / 4;
    const double toLeft = right ? std::cos(angle) * std::sqrt(2.0) : 1;
    const double toRight = right ? std::sin(angle) * std::sqrt(2.0) : 0;
    const double seconds = note.length + Tail(note.voice);
    const size_t count = static_cast<size_t>(seconds * kRate);
    const size_t first = static_cast<size_t>(std::llround(note.start * kRate));
    Noise noise(note.seed);
    static const HarmonicWeights kWarm(1.4);
    static const HarmonicWeights kBright(1.6);
    double phase = 0;
    double highpass = 0;
    double previous = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t at = first + i;
        if (at >= total) {
            if (!wrap) break;
            at %= total;
        }
        const double t = static_cast<double>(i) / kRate;
        double frequency = note.frequency;
        if (note.slideTo > 0) frequency *= std::pow(note.slideTo / note.frequency, std::min(t / note.length, 1.0));
        double v = 0;
        double apart = std::nan("");  // the right channel's own sample, where a voice has one
        if (note.voice == "kick") {
            frequency = 48 + 120 * std::exp(-t / 0.03);
            phase += kTwoPi * frequency / kRate;
            // A 3 ms fade-in: the punch comes from the falling pitch, and the loop's first beat
            // starts as smoothly as the bar before it ends.
            v = std::sin(phase) * std::exp(-t / 0.2) * std::min(t / 0.003, 1.0);
        } else if (note.voice == "snare" || note.voice == "hat") {
            // Noise through a one-pole high-pass: the snare keeps some body, the hat only sizzle.
            double white = noise.Next();
            double keep = note.voice == "hat" ? 0.35 : 0.75;
            highpass = keep * (highpass + white - previous);
            previous = white;
            if (note.voice == "hat") {
                v = highpass * std::exp(-t / 0.03);
            } else {
                phase += kTwoPi * 185 / kRate;
                v = highpass * std::exp(-t / 0.08) + 0.5 * std::sin(phase) * std::exp(-t / 0.05);
            }
        } else if (note.voice == "bass") {
            phase += kTwoPi * frequency / kRate;
            v = (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase)) *
                Envelope(t, 0.004, note.length, 0.05) * (0.75 + 0.25 * std::exp(-t / 0.15));
        } else if (note.voice == "pad") {
            // Three detuned soft saws: a warm chord that does not buzz.
            phase += kTwoPi * frequency / kRate;
            const double detune = std::pow(2.0, 7.0 / 1200);
            const double centre = Harmonics(phase, frequency, kWarm);
            const double sharp = Harmonics(phase * detune, frequency * detune, kWarm);
            const double flat = Harmonics(phase / detune, frequency / detune, kWarm);
            const double envelope = Envelope(t, 0.08, note.length, 0.45);
            v = (centre + sharp + flat) / 3 * envelope;
            // In stereo the detuned saws go to either side: a chorus as wide as the room.
            if (right) {
                v = (centre + 2 * sharp) / 3 * envelope;
                apart = (centre + 2 * flat) / 3 * envelope;
            }
        } else if (note.voice == "pluck") {
            phase += kTwoPi * frequency / kRate;
            for (int k = 1; k <= 6 && k * frequency < kRate * 0.45; ++k)
                v += std::sin(phase * k) / k * std::exp(-t * (6.0 + 5.0 * k));
            v *= Envelope(t, 0.002, note.length, 0.3);
        } else if (note.voice == "bell") {
            // Two-operator FM with a falling index: a bright sparkle that mellows.
            phase += kTwoPi * frequency / kRate;
            double index = 2.2 * std::exp(-t / 0.08);
            v = std::sin(phase + index * std::sin(3.5 * phase)) * std::exp(-t / 0.18) *
                Envelope(t, 0.002, note.length, 0.25);
        } else if (note.voice == "blip") {
            phase += kTwoPi * frequency / kRate;
            v = Harmonics(phase, frequency, kBright) * Envelope(t, 0.002, note.length, 0.04);
        } else {
            error = "unknown voice \"" + note.voice + "\"";
            return false;
        }
        // A softer start where the recipe asks for one: no click across the whole band.
        if (std::isnan(apart)) apart = v;
        if (note.attack > 0 && t < note.attack) {
            v *= t / note.attack;
            apart *= t / note.attack;
        }
        left[at] += static_cast<float>(v * note.gain * toLeft);
        if (right) (*right)[at] += static_cast<float>(apart * note.gain * toRight);
    }
    return true;
}

// The recipe's chord for each bar, as frequencies.
std::vector<std::vector<double>> Chords(const json& recipe, std::string& error) {
    std::vector<std::vector<double>> chords;
    for (const json& chord : recipe.value("chords", json::array())) {
        std::istringstream names(chord.get<std::string>());
        std::vector<double> notes;
        for (std::string name; names >> name;) {
            double f = Synth::NoteFrequency(name);
            // The loop runs on after a bad name, but Render stops on the error before the 0 can
            // reach a note.
            if (f <= 0) error = "chord note \"" + name + "\" is not a note";
            notes.push_back(f);
        }
        chords.push_back(notes);
    }
    return chords;
}

bool TrackNotes(const json& track, size_t index, int bars, double secondsPerStep,
                const std::vector<std::vector<double>>& chords, std::vector<Note>& notes, std::string& error) {
    const std::string steps = track.value("steps", std::string());
    const std::string mode = track.value("notes", std::string());
    const double octave = std::pow(2.0, track.value("octave", 0));
    std::vector<std::string> pitches;
    if (track.contains("pitches")) {
        std::istringstream words(track["pitches"].get<std::string>());
        for (std::string word; words >> word;) pitches.push_back(word);
    }
    if (steps.empty() && pitches.empty()) {
        error = "track " + std::to_string(index) + " needs \"steps\" or \"pitches\"";
        return false;
    }
    const int fromBar = track.value("fromBar", 0);
    const int toBar = track.value("toBar", bars);
    Note base;
    base.voice = track.value("voice", std::string());
    base.length = track.value("length", 0.2);
    base.gain = track.value("gain", 1.0);
    base.pan = track.value("pan", 0.0);
    // Chords spread their notes across the field; an arpeggio swings from side to side.
    const double spread = track.value("spread", 0.0);
    int arp = 0;
    for (int step = fromBar * kStepsPerBar; step < toBar * kStepsPerBar; ++step) {
        const int bar = step / kStepsPerBar;
        std::vector<double> frequencies;
        if (!pitches.empty()) {
            const std::string& word = pitches[static_cast<size_t>(step - fromBar * kStepsPerBar) % pitches.size()];
            if (word == ".") continue;
            double f = Synth::NoteFrequency(word);
            if (f <= 0) {
                error = "track " + std::to_string(index) + ": \"" + word + "\" is not a note";
                return false;
            }
            frequencies.push_back(f * octave);
        } else {
            if (steps[static_cast<size_t>(step) % steps.size()] != 'x') continue;
            const std::vector<double>* chord = chords.empty() ? nullptr : &chords[bar % chords.size()];
            if (mode.empty()) {
                frequencies.push_back(track.value("frequency", 100.0));
            } else if (!chord || chord->empty()) {
                error = "track " + std::to_string(index) + " plays chords, but the recipe has none";
                return false;
            } else if (mode == "root") {
                frequencies.push_back(chord->front() * octave);
            } else if (mode == "chord") {
                for (double f : *chord) frequencies.push_back(f * octave);
            } else if (mode == "arp") {
                frequencies.push_back((*chord)[static_cast<size_t>(arp++) % chord->size()] * octave);
            } else {
                error = "track " + std::to_string(index) + ": unknown notes \"" + mode + "\"";
                return false;
            }
        }
        for (size_t n = 0; n < frequencies.size(); ++n) {
            const double f = frequencies[n];
            Note note = base;
            note.start = step * secondsPerStep;
            note.frequency = f;
            if (frequencies.size() > 1) {
                note.pan += spread * (2.0 * static_cast<double>(n) / static_cast<double>(frequencies.size() - 1) - 1);
            } else if (mode == "arp") {
                note.pan += (arp % 2 == 0 ? spread : -spread);
            }
            note.seed = static_cast<uint32_t>(index * 100003 + static_cast<size_t>(step));
            notes.push_back(note);
        }
    }
    return true;
}

}  // namespace

double Synth::NoteFrequency(const std::string& name) {
    static constexpr int kOffsets[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
    int semitone = kOffsets[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#')
        semitone += 1, ++at;
    else if (name[at] == 'b')
        semitone -= 1, ++at;
    // One octave digit must end the name. The length is tested first, so "F#" is refused before a
    // digit past its end is read.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return 0;
    // Numbers semitones so that A4 is 12 * 5 + 9 = 69, the 440 Hz reference; "Bb2" gives 46, about
    // 116.5 Hz.
    int midi = 12 * (name[at] - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

std::vector<float> Synth::Render(const json& recipe, int& channels, std::string& error) {
    std::vector<float> out;
    channels = recipe.is_object() && recipe.value("stereo", false) ? 2 : 1;
    if (!recipe.is_object()) {
        error = "a recipe is a JSON object";
        return out;
    }
    const double bpm = recipe.value("bpm", 120.0);
    const bool loop = recipe.value("loop", false);
    const int bars = recipe.value("bars", 1);
    const double secondsPerBeat = 60.0 / bpm;
    const double secondsPerStep = secondsPerBeat / 4;
    double seconds = loop ? bars * 4 * secondsPerBeat : recipe.value("seconds", 0.0);
    if (bpm <= 0 || bars < 1 || seconds <= 0 || seconds > 120) {
        error = "needs \"bpm\" above 0 and a length (\"bars\" with \"loop\", or \"seconds\") up to 120 s";
        return out;
    }
    // A loop is a whole number of bars of whole samples, or its beat would drift at the seam.
    double samples = seconds * kRate;
    if (loop && std::abs(samples - std::round(samples)) > 1e-6) {
        error = "a loop of " + std::to_string(bars) + " bars at " + std::to_string(bpm) +
                " bpm is not a whole number of samples";
        return out;
    }
    std::vector<float> left(static_cast<size_t>(std::llround(samples)), 0.0f);
    std::vector<float> right(channels == 2 ? left.size() : 0, 0.0f);
    const double attack = recipe.value("attack", 0.0);

    std::vector<std::vector<double>> chords = Chords(recipe, error);
    if (!error.empty()) return {};
    std::vector<Note> notes;
    size_t index = 0;
    for (const json& track : recipe.value("tracks", json::array())) {
        if (!TrackNotes(track, index++, bars, secondsPerStep, chords, notes, error)) return {};
    }
    for (const json& item : recipe.value("notes", json::array())) {
        Note note;
        note.voice = item.value("voice", std::string());
        note.start = item.value("at", 0.0) * secondsPerBeat;
        note.frequency = NoteFrequency(item.value("pitch", std::string("A4")));
        note.slideTo = item.contains("slide") ? NoteFrequency(item["slide"].get<std::string>()) : 0;
        note.length = item.value("length", 0.2);
        note.gain = item.value("gain", 1.0);
        note.pan = item.value("pan", 0.0);
        note.seed = static_cast<uint32_t>(index++);
        if (note.frequency <= 0) {
            error = "note " + std::to_string(index) + " has no pitch";
            return {};
        }
        notes.push_back(note);
    }
    for (Note& note : notes) {
        note.attack = std::max(note.attack, attack);
        if (!Play(note, left, channels == 2 ? &right : nullptr, loop, error)) return {};
    }

    if (!loop) {
        // A one-shot ends in silence even where a tail is cut.
        const size_t fade = std::min(left.size(), static_cast<size_t>(0.008 * kRate));
        for (size_t i = 0; i < fade; ++i) {
            const float keep = static_cast<float>(i) / fade;
            left[left.size() - 1 - i] *= keep;
            if (channels == 2) right[right.size() - 1 - i] *= keep;
        }
    }
    out.resize(left.size() * static_cast<size_t>(channels));
    for (size_t i = 0; i < left.size(); ++i) {
        out[i * channels] = left[i];
        if (channels == 2) out[i * 2 + 1] = right[i];
    }
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    const double target = recipe.value("peak", 0.8);
    if (peak <= 0 || target <= 0 || target >= 1) {
        error = peak <= 0 ? "the recipe makes no sound" : "\"peak\" must be between 0 and 1";
        return {};
    }
    if (!recipe.contains("loudness")) {
        const float scale = static_cast<float>(target / peak);
        for (float& s : out) s *= scale;
        return out;
    }
    // Brought to a loudness (LUFS: integrated for a loop, its loudest 400 ms for a one-shot),
    // its crests bent under "peak" as the mixer bends loud sums; the bend takes a little
    // loudness, so the gain is found again a few times.
    const double wanted = recipe["loudness"].get<double>();
    const size_t frames = left.size();
    std::vector<float> shaped(out.size());
    double gain = 1;
    const float knee = static_cast<float>(target * 0.7);
    const float room = static_cast<float>(target) - knee;
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < out.size(); ++i) {
            const float v = static_cast<float>(out[i] * gain);
            const float size = std::fabs(v);
            shaped[i] = size <= knee ? v : std::copysign(knee + room * std::tanh((size - knee) / room), v);
        }
        const Loudness measured = Loudness::Measure(shaped.data(), frames, channels, kSampleRate);
        // A mono sound plays in both channels of the game's stereo mix: 3 dB louder than alone.
        const double both = channels == 1 ? 10 * std::log10(2.0) : 0;
        const double got = (loop ? measured.integrated : measured.momentaryMax) + both;
        if (got <= -200) break;
        if (std::abs(got - wanted) < 0.05) break;
        gain *= std::pow(10.0, (wanted - got) / 20);
    }
    return shaped;
}

}  // namespace quorin::content
