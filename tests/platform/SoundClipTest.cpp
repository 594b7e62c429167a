/*
 * Builds WAV and Ogg Vorbis files in memory, decodes them with SoundClip::Decode and compares the
 * result with what the same tone should be at the mix rate. Tone makes the samples, Wav or
 * EncodeOgg packs them, and WorstError or Correlation judges the decoded clip against a sine
 * computed afresh, so no sound files are needed on disk. Other tests patch bytes at known offsets
 * in good files to forge damage, and resealing must then come after the patch. The refusal tests
 * compare the error text, so rewording a message in the decoder means changing it here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/MixFormat.h"
#include "platform/audio/OggVorbisEncoder.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Random.h"
#include "support/AllocationCounter.h"

namespace quorin {
namespace {

// How a test WAV file stores its samples.
struct WavLayout {
    // Tests fill these fields by position, so their order matters: {3, 3, 32, 1, 96000} is 32-bit
    // float mono at 96 kHz.
    uint16_t formatTag = 1;  // 1 integer PCM, 3 float, 0xFFFE extensible
    uint16_t subFormat = 1;  // for extensible files
    int bits = 16;
    int channels = 2;
    int sampleRate = MixFormat::kSampleRate;
};

// Writes the low 16 bits, low byte first as RIFF requires; higher bits are dropped, so 0x12345
// becomes the bytes 45 23.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
// The low half goes first, which together with PutU16 gives full little-endian order.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
// Chunk tags are exactly four bytes with no terminator, which is why "fmt " carries a trailing
// space.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Returns the whole chunk, its 8-byte header included. Within the body the channels are at offset
// 2, the rate at 4, the block size at 12 and the bits at 14; tests that patch a field index it as
// 8 plus that offset.
std::vector<uint8_t> FmtChunk(const WavLayout& layout) {
    std::vector<uint8_t> fmt;
    bool extensible = layout.formatTag == 0xFFFE;
    PutTag(fmt, "fmt ");
    PutU32(fmt, extensible ? 40 : 16);
    PutU16(fmt, layout.formatTag);
    PutU16(fmt, static_cast<uint32_t>(layout.channels));
    PutU32(fmt, static_cast<uint32_t>(layout.sampleRate));
    // Bytes in one frame. Multiplying before dividing keeps 12-bit stereo at 2 * 12 / 8 = 3, where
    // dividing first would give 2.
    int block = layout.channels * layout.bits / 8;
    PutU32(fmt, static_cast<uint32_t>(layout.sampleRate * block));
    PutU16(fmt, static_cast<uint32_t>(block));
    PutU16(fmt, static_cast<uint32_t>(layout.bits));
    if (extensible) {
        // The extension's length: 2 bytes of valid bits, 4 of speaker mask and 16 of sub-format.
        // With the 16 basic bytes and this 2-byte field it makes the 40 declared above.
        PutU16(fmt, 22);
        PutU16(fmt, static_cast<uint32_t>(layout.bits));
        PutU32(fmt, layout.channels == 2 ? 3 : 4);  // speaker mask
        PutU16(fmt, layout.subFormat);
        // The sub-format is a 16-byte GUID whose first two bytes are the plain format code just
        // written; these fourteen complete it.
        const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guidTail, guidTail + 14);
    }
    return fmt;
}

// Turns samples in -1..1 into the bytes of a data chunk. Float layouts get the four bytes of each
// float whatever layout.bits says, so the 64-bit float case carries a header that its data does
// not match.
std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, const WavLayout& layout) {
    std::vector<uint8_t> data;
    for (float sample : samples) {
        if (layout.formatTag == 3 || (layout.formatTag == 0xFFFE && layout.subFormat == 3)) {
            uint32_t word;
            std::memcpy(&word, &sample, 4);
            PutU32(data, word);
            continue;
        }
        // Full scale is 2^(bits - 1), so at 16 bits 0.8 becomes 26214.4 and rounds to 26214.
        // Double and int64_t are needed for 32 bits, where a sample of 1.0 gives 2147483648, one
        // more than int32_t holds before the clamp.
        double full = std::ldexp(1.0, layout.bits - 1);
        int64_t value = std::llround(sample * full);
        value = std::clamp<int64_t>(value, static_cast<int64_t>(-full), static_cast<int64_t>(full - 1));
        // 8-bit WAV samples are unsigned with silence at 128, so -128..127 moves to 0..255; the
        // wider sizes stay signed.
        if (layout.bits == 8) value += 128;
        // The cast to unsigned keeps the two's complement bits, so -2 at 16 bits is written as FE
        // FF.
        for (int b = 0; b < layout.bits / 8; ++b) data.push_back(uint8_t(static_cast<uint64_t>(value) >> (8 * b)));
    }
    return data;
}

// A whole file of the given chunks.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    PutTag(body, "WAVE");
    for (const auto& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> file;
    PutTag(file, "RIFF");
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes of tag and size before them.
    // Chunks are joined as they come, so one of odd length must bring its own pad byte.
    PutU32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The size is passed apart from the data so that a test can claim more bytes than it supplies.
std::vector<uint8_t> DataChunk(const std::vector<uint8_t>& data, uint32_t claimedSize) {
    std::vector<uint8_t> chunk;
    PutTag(chunk, "data");
    PutU32(chunk, claimedSize);
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

std::vector<uint8_t> Wav(const std::vector<float>& samples, const WavLayout& layout) {
    auto data = EncodeSamples(samples, layout);
    return Riff({FmtChunk(layout), DataChunk(data, static_cast<uint32_t>(data.size()))});
}

// Interleaved frames of a sine (left) and its opposite at half level (right), or only the sine in
// mono.
std::vector<float> Tone(double hertz, int sampleRate, int channels, size_t frames) {
    // The 0.8 peak stays clear of the clamp in EncodeSamples, and the unequal, inverted right side
    // makes swapped or merged channels show up as errors.
    std::vector<float> samples;
    for (size_t i = 0; i < frames; ++i) {
        float value =
            static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / sampleRate));
        samples.push_back(value);
        if (channels == 2) samples.push_back(-0.5f * value);
    }
    return samples;
}

// For files that must decode. It returns null after a reported failure, so callers assert the clip
// before using it.
std::unique_ptr<SoundClip> DecodeOk(const std::vector<uint8_t>& bytes) {
    // Starting from text that is not empty proves that a successful decode clears the error.
    std::string error = "unchanged";
    auto clip = SoundClip::Decode(bytes, "tone", error);
    EXPECT_TRUE(clip) << error;
    if (clip) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(clip->Name(), "tone");
        EXPECT_EQ(clip->Pcm()->sampleRate, MixFormat::kSampleRate);
        EXPECT_EQ(clip->Pcm()->channels, MixFormat::kChannels);
    }
    return clip;
}

// Largest difference between the clip's left and right sides and what the tone should be at 48 kHz,
// away from the first and last `margin` frames where the resampler fades in and out.
double WorstError(const PcmData& pcm, double hertz, int sourceChannels, size_t margin) {
    double worst = 0;
    // The margin is added to i rather than taken from Frames(), which would wrap round for a short
    // clip. A clip of 2 * margin frames or fewer is not compared at all and gives 0, so callers
    // check the length separately.
    for (size_t i = margin; i + margin < pcm.Frames(); ++i) {
        double left = 0.8 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / MixFormat::kSampleRate);
        // A mono source is expected at the same level on both sides of the clip.
        double right = sourceChannels == 2 ? -0.5 * left : left;
        worst = std::max({worst, std::abs(pcm.samples[2 * i] - left), std::abs(pcm.samples[2 * i + 1] - right)});
    }
    return worst;
}

TEST(SoundClipTest, WavLayoutsDecodeToTheMixFormatAtFullPrecision) {
    struct Case {
        const char* name;
        WavLayout layout;
        double tolerance;  // one step of the file's resolution, or of float
    };
    const Case cases[] = {
        {"8-bit mono", {1, 1, 8, 1}, 1.0 / 128},
        {"16-bit stereo", {1, 1, 16, 2}, 1.0 / 32768},
        {"24-bit stereo", {1, 1, 24, 2}, 1.0 / 8388608},
        {"32-bit integer mono", {1, 1, 32, 1}, 1e-7},
        {"32-bit float stereo", {3, 3, 32, 2}, 1e-7},
        {"extensible 24-bit stereo", {0xFFFE, 1, 24, 2}, 1.0 / 8388608},
        {"extensible float mono", {0xFFFE, 3, 32, 1}, 1e-7},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The source is already at the mix rate, so no resampling blurs the comparison and every
        // frame counts, with a margin of 0. 480 frames at 48 kHz are the 0.01 s checked below.
        auto source = Tone(1000, MixFormat::kSampleRate, each.layout.channels, 480);
        auto clip = DecodeOk(Wav(source, each.layout));
        ASSERT_TRUE(clip);
        ASSERT_EQ(clip->Pcm()->Frames(), 480u);
        EXPECT_LE(WorstError(*clip->Pcm(), 1000, each.layout.channels, 0), each.tolerance);
        EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 0.01);
    }
}

TEST(SoundClipTest, WavSkipsOtherChunksAndTheirPadding) {
    WavLayout layout;
    auto source = Tone(440, MixFormat::kSampleRate, 2, 100);
    auto data = EncodeSamples(source, layout);
    // The declared size is 3 but the chunk takes 4 bytes after its header. A reader that steps by
    // the size alone would land on the pad byte and lose the next chunk; the chunk stands before
    // both fmt and data to check each step.
    std::vector<uint8_t> odd;
    PutTag(odd, "LIST");
    PutU32(odd, 3);
    odd.insert(odd.end(), {'a', 'b', 'c', 0});  // three bytes and the pad byte
    auto clip = DecodeOk(Riff({odd, FmtChunk(layout), odd, DataChunk(data, static_cast<uint32_t>(data.size()))}));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Pcm()->Frames(), 100u);
    EXPECT_LE(WorstError(*clip->Pcm(), 440, 2, 0), 1.0 / 32768);
}

TEST(SoundClipTest, OtherRatesAreResampledFaithfully) {
    struct Case {
        int sampleRate;
        int channels;
        double hertz;
        size_t mixFrames;  // a quarter of a second, rounded up to whole frames at 48 kHz
    };
    const Case cases[] = {
        {44100, 2, 440, 12000},  {22050, 1, 1000, 11999}, {8000, 1, 300, 12000}, {96000, 2, 5000, 12000},
        {11025, 2, 3000, 11999}, {44101, 2, 440, 12000}};  // an odd rate: weights worked out per frame
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.sampleRate) + " Hz");
        // The division drops a part frame, which explains the odd lengths in the table: 22050 / 4
        // is 5512 frames, and 5512 * 48000 / 22050 is 11998.9, rounded up to 11999.
        const size_t frames = static_cast<size_t>(each.sampleRate) / 4;  // a quarter of a second
        // Float samples keep rounding in the file out of the error, leaving that of the resampler.
        WavLayout layout{3, 3, 32, each.channels, each.sampleRate};
        auto clip = DecodeOk(Wav(Tone(each.hertz, each.sampleRate, each.channels, frames), layout));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->Pcm()->Frames(), each.mixFrames);
        // About -60 dB of error against the ideal tone: no audible imaging or ripple.
        EXPECT_LT(WorstError(*clip->Pcm(), each.hertz, each.channels, 600), 1e-3);
    }
}

TEST(SoundClipTest, DownsamplingRemovesWhatTheMixRateCannotCarry) {
    // 30 kHz is above the 24 kHz limit of 48 kHz: it must vanish, not fold back as a 18 kHz
    // whistle.
    WavLayout layout{3, 3, 32, 1, 96000};
    auto clip = DecodeOk(Wav(Tone(30000, 96000, 1, 9600), layout));
    ASSERT_TRUE(clip);
    double energy = 0;
    const auto& samples = clip->Pcm()->samples;
    // These are interleaved samples, so 1000 of them are 500 frames left out at each end, where
    // the tone starts and stops abruptly. That leaves size - 2000 terms, the divisor used below.
    for (size_t i = 1000; i + 1000 < samples.size(); ++i) energy += samples[i] * samples[i];
    double rms = std::sqrt(energy / static_cast<double>(samples.size() - 2000));
    // A sine with a peak of 0.8 has an rms of about 0.566, so the limit is about 0.000566.
    EXPECT_LT(rms, 0.8 / std::sqrt(2.0) * 1e-3) << "at least 60 dB down";
}

// Makes a valid Ogg file of the test tone. A failed encoding is reported here and returns empty
// bytes, so tests that index into the result check its page count first or rely on the encoder
// working.
Bytes EncodeOgg(double hertz, int sampleRate, int channels, size_t frames) {
    PcmData pcm{sampleRate, channels, Tone(hertz, sampleRate, channels, frames)};
    std::string error;
    Bytes bytes = OggVorbisEncoder::Encode(pcm, 0.6f, error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

// How closely the clip follows the tone: 1 for a perfect match.
double Correlation(const PcmData& pcm, double hertz, int sourceChannels) {
    // The dot product divided by both energies ignores loudness but not timing: a delay of 10
    // frames at 440 Hz turns the phase by 33 degrees and gives about 0.84. This suits a lossy
    // codec, whose single samples may differ. A silent clip gives 0 / 0, a NaN, which fails the
    // comparison.
    double dot = 0, clipEnergy = 0, toneEnergy = 0;
    for (size_t i = 0; i < pcm.Frames(); ++i) {
        double left = std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / MixFormat::kSampleRate);
        double right = sourceChannels == 2 ? -0.5 * left : left;
        dot += pcm.samples[2 * i] * left + pcm.samples[2 * i + 1] * right;
        clipEnergy += pcm.samples[2 * i] * pcm.samples[2 * i] + pcm.samples[2 * i + 1] * pcm.samples[2 * i + 1];
        toneEnergy += left * left + right * right;
    }
    return dot / std::sqrt(clipEnergy * toneEnergy);
}

TEST(SoundClipTest, OggVorbisDecodesWithItsExactLength) {
    struct Case {
        int sampleRate;
        int channels;
    };
    for (Case each : {Case{44100, 2}, Case{48000, 1}, Case{22050, 2}}) {
        SCOPED_TRACE(std::to_string(each.sampleRate) + " Hz, " + std::to_string(each.channels) + " channels");
        const size_t frames = static_cast<size_t>(each.sampleRate) / 2;
        auto clip = DecodeOk(EncodeOgg(440, each.sampleRate, each.channels, frames));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->Pcm()->Frames(), 24000u) << "half a second at 48 kHz";
        EXPECT_GT(Correlation(*clip->Pcm(), 440, each.channels), 0.99);
        if (each.channels == 1) {
            const auto& samples = clip->Pcm()->samples;
            // A fatal check stops at the first mismatch instead of reporting thousands.
            for (size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << "mono is centred";
        }
    }
}

// Offsets of the Ogg pages in a file.
std::vector<size_t> OggPages(const Bytes& bytes) {
    // Each page has a 27-byte header whose last byte counts the segments, then one length byte per
    // segment, then the body. One segment of 30 bytes makes a page of 27 + 1 + 30 = 58. Pass
    // whole, undamaged files: the segment table is read without a bounds check.
    std::vector<size_t> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        pages.push_back(at);
        size_t segments = bytes[at + 26], length = 27 + segments;
        for (size_t s = 0; s < segments; ++s) length += bytes[at + 27 + s];
        at += length;
    }
    return pages;
}

TEST(SoundClipTest, DamagedAndUnsupportedFilesAreRefusedWithTheReason) {
    const auto tone = Tone(440, MixFormat::kSampleRate, 2, 64);
    const WavLayout stereo;
    const auto data = EncodeSamples(tone, stereo);
    const auto dataChunk = DataChunk(data, static_cast<uint32_t>(data.size()));
    auto cutShortFmt = FmtChunk(stereo);
    cutShortFmt.resize(8 + 10);
    // The declared size must shrink with the chunk, or the file would fail for a chunk running
    // past its end rather than for a short fmt.
    cutShortFmt[4] = 10;

    // Four seconds are long enough to spread the audio over several pages, so that pages[3] exists
    // and can be damaged.
    const Bytes ogg = EncodeOgg(440, 44100, 2, 4 * 44100);
    const auto pages = OggPages(ogg);
    ASSERT_GE(pages.size(), 5u) << "identification, set-up and audio pages";
    Bytes badHeader = ogg;
    // 28 skips the page header and its single segment length. The page is not resealed, so its
    // checksum no longer matches either.
    badHeader[pages[0] + 28 + 10] ^= 0xFF;  // inside the identification header
    // Ends 20 bytes into the second page, before even its 27-byte header is complete.
    Bytes headersCut(ogg.begin(), ogg.begin() + static_cast<long>(pages[1] + 20));
    Bytes audioDamaged = ogg;
    for (size_t i = pages[3] + 40; i < pages[3] + 60; ++i) audioDamaged[i] ^= 0x5A;
    Bytes chained = ogg;
    const Bytes mono = EncodeOgg(440, 48000, 1, 4800);
    chained.insert(chained.end(), mono.begin(), mono.end());
    // The other way round: a short mono link first, read with the stereo layout of the last.
    Bytes monoFirst = mono;
    monoFirst.insert(monoFirst.end(), ogg.begin(), ogg.end());
    // Begins with the Ogg signature, so it is taken for Ogg, but no valid page follows.
    Bytes notVorbis = {'O', 'g', 'g', 'S'};
    notVorbis.resize(200, 7);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // Each row differs from a good file in one respect where possible, so that the reason can be
    // told apart. The first two have no known signature; the length case holds 361 s at 1000 Hz,
    // just over the limit of 360.
    const Case cases[] = {
        {"empty", {}, "not a WAV or Ogg Vorbis sound"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a WAV or Ogg Vorbis sound"},
        {"RIFF header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "damaged WAV: no fmt chunk"},
        {"no data chunk", Riff({FmtChunk(stereo)}), "damaged WAV: no data chunk"},
        {"data before fmt", Riff({dataChunk, FmtChunk(stereo)}), "damaged WAV: data before the fmt chunk"},
        {"fmt cut short", Riff({cutShortFmt, dataChunk}), "damaged WAV: fmt chunk cut short"},
        {"data past the end", Riff({FmtChunk(stereo), DataChunk(data, static_cast<uint32_t>(data.size()) + 4)}),
         "damaged WAV: data chunk runs past the end of the file"},
        {"block size wrong",
         [&] {
             auto fmt = FmtChunk(stereo);
             // The low byte of the block size, which is 4 for 16-bit stereo.
             fmt[8 + 12] = 3;
             return Riff({fmt, dataChunk});
         }(),
         "damaged WAV: block size does not match the format"},
        {"ADPCM", Wav(tone, {2, 2, 16, 2}), "unsupported WAV encoding (format 2, 16 bits)"},
        {"64-bit float", Wav(tone, {3, 3, 64, 2}), "unsupported WAV encoding (format 3, 64 bits)"},
        {"12-bit", Riff({FmtChunk({1, 1, 12, 2}), dataChunk}), "unsupported WAV encoding (format 1, 12 bits)"},
        {"extensible A-law", Wav(tone, {0xFFFE, 6, 16, 2}), "unsupported WAV encoding (format 6, 16 bits)"},
        {"three channels", Wav(Tone(440, 48000, 1, 60), {1, 1, 16, 3}), "unsupported channel count 3"},
        {"no channels", Riff({FmtChunk({1, 1, 16, 0}), dataChunk}), "unsupported channel count 0"},
        {"rate 0", Wav(tone, {1, 1, 16, 2, 0}), "unsupported sample rate 0"},
        {"rate too high", Wav(tone, {1, 1, 16, 2, 1000000}), "unsupported sample rate 1000000"},
        {"longer than six minutes", Wav(std::vector<float>(361 * 1000, 0.1f), {1, 1, 8, 1, 1000}),
         "too long (more than 360 s)"},
        {"Ogg, not Vorbis", notVorbis, "damaged Ogg"},
        {"Ogg header damaged", badHeader, "damaged Ogg"},
        {"Ogg headers cut short", headersCut, "damaged Ogg"},
        {"Ogg audio damaged", audioDamaged, "damaged Ogg Vorbis file: data missing or corrupt"},
        {"Ogg format changes", chained, "unsupported Ogg Vorbis file: the format changes within the file"},
        {"Ogg starts mono, ends stereo", monoFirst, "unsupported Ogg Vorbis file: the format changes within the file"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::string error;
        auto clip = SoundClip::Decode(each.bytes, "jingle", error);
        EXPECT_FALSE(clip);
        // rfind with position 0 matches only at the start, so the message must begin with the
        // clip's name.
        EXPECT_EQ(error.rfind("jingle: ", 0), 0u) << error;
        EXPECT_NE(error.find(each.reason), std::string::npos) << error;
    }
}

// The page checksum Ogg readers verify: CRC-32, polynomial 0x04C11DB7, over the page with its
// checksum field zeroed.
void ResealOggPage(Bytes& bytes, size_t page, size_t end) {
    // The checksum covers its own field as zeros, so it has to be cleared before the sum. Call
    // this after the last change to the page, with `end` at the start of the next page or the end
    // of the file.
    for (size_t i = 22; i < 26; ++i) bytes[page + i] = 0;
    uint32_t crc = 0;
    for (size_t i = page; i < end; ++i) {
        // Bytes enter at the top and bits are taken highest first, from a start of 0 and with no
        // final inversion; the common zip CRC-32 differs in all of this and would not match.
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (size_t i = 0; i < 4; ++i) bytes[page + 22 + i] = uint8_t(crc >> (8 * i));
}

// Found by fuzzing: vorbisfile does not free the serial numbers it has read when the headers
// of a later link of a chain turn out damaged. The file is refused, and nothing leaks.
TEST(SoundClipTest, AChainWhoseLaterLinkHasDamagedHeadersIsRefusedWithoutALeak) {
    const Bytes first = EncodeOgg(440, 48000, 1, 4800);
    const Bytes second = EncodeOgg(440, 44100, 2, 44100);
    const auto pages = OggPages(second);
    ASSERT_GE(pages.size(), 3u);
    Bytes chained = first;
    // The second link's identification page whole, its set-up page cut short, then its audio.
    chained.insert(chained.end(), second.begin(), second.begin() + static_cast<long>(pages[1] + 40));
    chained.insert(chained.end(), second.begin() + static_cast<long>(pages[2]), second.end());
    std::string error;
    // Nothing here measures memory, so a leak shows up only when the tests run under a leak
    // checker.
    EXPECT_EQ(SoundClip::Decode(chained, "chain", error), nullptr);
    EXPECT_EQ(error.rfind("chain: ", 0), 0u) << error;
}

TEST(SoundClipTest, AForgedOggLengthTakesNoMemoryTheSoundDoesNotNeed) {
    // Four seconds of sound whose last page claims the stream runs 350 s, well sealed: the
    // length a reader works out from it is a claim, not the sound.
    Bytes ogg = EncodeOgg(440, MixFormat::kSampleRate, 2, 4 * MixFormat::kSampleRate);
    const size_t last = OggPages(ogg).back();
    const uint64_t claimed = 350ull * MixFormat::kSampleRate;
    // Bytes 6 to 13 of a page header hold the position reached, little-endian; for Vorbis that is
    // a count of frames. The claim of 350 s stays under the 360 s limit, so it is not refused for
    // its length.
    for (size_t i = 0; i < 8; ++i) ogg[last + 6 + i] = uint8_t(claimed >> (8 * i));
    ResealOggPage(ogg, last, ogg.size());

    std::string error;
    testing::AllocationCounter counter;
    auto clip = SoundClip::Decode(ogg, "forged", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_GE(clip->Pcm()->Frames(), 4u * MixFormat::kSampleRate);
    EXPECT_LT(clip->LengthSeconds(), 5);
    const size_t soundBytes = clip->Pcm()->samples.size() * sizeof(float);
    // Four times the final size leaves room for a buffer that grows by doubling: for four seconds,
    // 1.5 MB of samples allow about 6 MB.
    EXPECT_LE(counter.LargestBytes(), 4 * soundBytes) << "no block near the 134 MB that 350 s would take";
}

TEST(SoundClipTest, AnOggClaimingALowRateIsRefusedForWhatItWouldDecodeTo) {
    // Twelve and a half seconds at 48 kHz whose header says 1001 Hz: read at that rate they
    // last ten minutes, 28.8 million frames at the mix rate from a file of a few kilobytes.
    Bytes ogg = EncodeOgg(440, MixFormat::kSampleRate, 1, 12 * MixFormat::kSampleRate + MixFormat::kSampleRate / 2);
    const auto pages = OggPages(ogg);
    const uint32_t claimed = 1001;
    // The sample rate is at byte 12 of the identification header, after the packet type, "vorbis",
    // the version and the channel count. 600000 frames at 1001 Hz last 599.4 s.
    for (size_t i = 0; i < 4; ++i) ogg[pages[0] + 28 + 12 + i] = uint8_t(claimed >> (8 * i));
    ResealOggPage(ogg, pages[0], pages[1]);

    std::string error;
    testing::AllocationCounter counter;
    EXPECT_FALSE(SoundClip::Decode(ogg, "drone", error));
    EXPECT_EQ(error, "drone: too long (more than 360 s)");
    EXPECT_LT(counter.LargestBytes(), 16u << 20) << "refused before the mix-rate samples are made";
}

TEST(SoundClipTest, MangledFilesGiveAClipOrAReasonNeverACrash) {
    // Sounds can come from downloaded archives: no damage may read outside the bytes given.
    const Bytes wav = Wav(Tone(440, 22050, 2, 2000), {1, 1, 16, 2, 22050});
    const Bytes ogg = EncodeOgg(440, 44100, 2, 20000);
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    Random::SetSeed(11);
    for (const Bytes* original : {&wav, &ogg}) {
        for (int round = 0; round < 300; ++round) {
            Bytes mangled = *original;
            // Every third round is also cut to a random length, which may be 0; the loop below
            // then has nothing to flip.
            if (round % 3 == 0) mangled.resize(static_cast<size_t>(Random::Range(0, static_cast<int>(mangled.size()))));
            int flips = Random::Range(1, 8);
            for (int i = 0; i < flips && !mangled.empty(); ++i)
                mangled[static_cast<size_t>(Random::Range(0, static_cast<int>(mangled.size())))] ^=
                    static_cast<uint8_t>(Random::Range(1, 256));
            std::string error;
            auto clip = SoundClip::Decode(mangled, "mangled", error);
            if (clip) {
                // Damage may leave a playable file, so success is accepted, but the clip must
                // still hold whole stereo frames and no infinity or NaN.
                EXPECT_EQ(clip->Pcm()->samples.size() % 2, 0u);
                for (float sample : clip->Pcm()->samples) ASSERT_TRUE(std::isfinite(sample));
            } else {
                EXPECT_NE(error, "");
            }
        }
    }
}

TEST(SoundClipTest, TheEncoderRefusesWhatVorbisCannotHold) {
    std::string error;
    // Empty bytes are how the encoder signals failure, with the refused settings in the error.
    EXPECT_TRUE(OggVorbisEncoder::Encode(PcmData{48000, 0, {}}, 0.5f, error).empty());
    EXPECT_EQ(error, "Vorbis cannot encode 0 channels at 48000 Hz, quality 0.500000");
}

TEST(SoundClipTest, ASilentFileIsAnEmptyClip) {
    // The data chunk is present with a size of 0, which is valid, unlike a file with no data
    // chunk.
    auto clip = DecodeOk(Wav({}, WavLayout{}));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Pcm()->Frames(), 0u);
    EXPECT_EQ(clip->LengthSeconds(), 0);
}

}  // namespace
}  // namespace quorin
