// WAV and Ogg Vorbis decoding into the mixer's format.
#include <vorbis/vorbisfile.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORIN_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORIN_LEAK_CHECKS 1
#endif
#endif
#ifdef QUORIN_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/audio/MixFormat.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/SoundClip.h"

namespace quorin {
namespace {

constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 384000;
constexpr size_t kMostSamplesPerOggByte = 32;

// Samples as the file holds them, before conversion to the mixer's format.
struct SourcePcm {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};

bool StartsWith(ByteView bytes, size_t at, const char* tag) {
    size_t length = std::strlen(tag);
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, tag, length) == 0;
}

uint32_t ReadU32(ByteView bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}
uint16_t ReadU16(ByteView bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

std::string TooLong() {
    return "too long (more than " + std::to_string(static_cast<int>(MixFormat::kMaxSeconds)) + " s)";
}
std::string TooLarge() { return "too large (more than " + std::to_string(MixFormat::kMaxSourceSamples) + " samples)"; }

// The most frames a file of that layout may hold: both its length and its samples stay within
// the limits (channels and rate checked already).
double MostFrames(int channels, long long sampleRate) {
    return std::min(MixFormat::kMaxSeconds * static_cast<double>(sampleRate),
                    static_cast<double>(MixFormat::kMaxSourceSamples / static_cast<size_t>(channels)));
}

// Checks what every decoder shares: a layout the mixer can take and a length it will hold.
bool CheckLayout(int channels, long long sampleRate, double frames, std::string& reason) {
    if (channels != 1 && channels != 2) {
        reason = "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)";
        return false;
    }
    if (sampleRate < kLowestRate || sampleRate > kHighestRate) {
        reason = "unsupported sample rate " + std::to_string(sampleRate);
        return false;
    }
    if (frames > MostFrames(channels, sampleRate)) {
        reason = frames / static_cast<double>(sampleRate) > MixFormat::kMaxSeconds ? TooLong() : TooLarge();
        return false;
    }
    return true;
}

// RIFF WAVE: integer PCM of 8, 16, 24 or 32 bits, or 32-bit float, plain or extensible. The
// caller has seen the 12-byte RIFF header.
bool DecodeWav(ByteView bytes, SourcePcm& pcm, std::string& reason) {
    enum class Encoding { Integer, Float } encoding = Encoding::Integer;
    int bits = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (true) {
        if (at + 8 > bytes.size()) {
            reason = haveFormat ? "damaged WAV: no data chunk" : "damaged WAV: no fmt chunk";
            return false;
        }
        const size_t size = ReadU32(bytes, at + 4);
        const size_t body = at + 8;
        if (StartsWith(bytes, at, "fmt ")) {
            if (size < 16 || body + size > bytes.size()) {
                reason = "damaged WAV: fmt chunk cut short";
                return false;
            }
            uint16_t tag = ReadU16(bytes, body);
            pcm.channels = ReadU16(bytes, body + 2);
            pcm.sampleRate = static_cast<int>(std::min<uint32_t>(ReadU32(bytes, body + 4), INT32_MAX));
            uint16_t blockAlign = ReadU16(bytes, body + 12);
            bits = ReadU16(bytes, body + 14);
            if (tag == 0xFFFE && size >= 40) tag = ReadU16(bytes, body + 24);  // extensible: sub-format
            if (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
                encoding = Encoding::Integer;
            } else if (tag == 3 && bits == 32) {
                encoding = Encoding::Float;
            } else {
                reason =
                    "unsupported WAV encoding (format " + std::to_string(tag) + ", " + std::to_string(bits) + " bits)";
                return false;
            }
            if (pcm.channels > 0 && blockAlign != pcm.channels * bits / 8) {
                reason = "damaged WAV: block size does not match the format";
                return false;
            }
            haveFormat = true;
        } else if (StartsWith(bytes, at, "data")) {
            if (!haveFormat) {
                reason = "damaged WAV: data before the fmt chunk";
                return false;
            }
            if (body + size > bytes.size()) {
                reason = "damaged WAV: data chunk runs past the end of the file";
                return false;
            }
            const size_t width = static_cast<size_t>(bits / 8);
            const size_t frames = size / (width * std::max(pcm.channels, 1));
            if (!CheckLayout(pcm.channels, pcm.sampleRate, static_cast<double>(frames), reason)) return false;
            const size_t count = frames * static_cast<size_t>(pcm.channels);
            pcm.samples.resize(count);
            const uint8_t* p = bytes.data() + body;
            for (size_t i = 0; i < count; ++i, p += width) {
                uint32_t word = 0;
                for (size_t b = 0; b < width; ++b) word |= uint32_t(p[b]) << (8 * b);
                float value = 0;
                if (encoding == Encoding::Float) {
                    value = std::bit_cast<float>(word);
                    if (!std::isfinite(value)) value = 0;
                } else if (bits == 8) {
                    value = (static_cast<int>(word) - 128) / 128.0f;
                } else {
                    // Left-justify into 32 bits so that one scale serves 16, 24 and 32 bits.
                    value = static_cast<float>(static_cast<int32_t>(word << (32 - bits))) / 2147483648.0f;
                }
                pcm.samples[i] = value;
            }
            return true;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
}

// Reads an Ogg file straight from memory for vorbisfile.
struct MemoryStream {
    ByteView bytes;
    size_t at = 0;

    static size_t Read(void* into, size_t size, size_t count, void* self) {
        auto& stream = *static_cast<MemoryStream*>(self);
        if (size == 0) return 0;
        size_t wanted = std::min(count, (stream.bytes.size() - stream.at) / size);
        std::memcpy(into, stream.bytes.data() + stream.at, wanted * size);
        stream.at += wanted * size;
        return wanted;
    }
    static int Seek(void* self, ogg_int64_t offset, int whence) {
        auto& stream = *static_cast<MemoryStream*>(self);
        ogg_int64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<ogg_int64_t>(stream.at)
                                                : static_cast<ogg_int64_t>(stream.bytes.size());
        ogg_int64_t target = base + offset;
        if (target < 0 || target > static_cast<ogg_int64_t>(stream.bytes.size())) return -1;
        stream.at = static_cast<size_t>(target);
        return 0;
    }
    static long Tell(void* self) { return static_cast<long>(static_cast<MemoryStream*>(self)->at); }
};

const char* VorbisOpenFailure(int code) {
    switch (code) {
        case OV_ENOTVORBIS: return "damaged Ogg file: not Vorbis audio";
        case OV_EVERSION: return "unsupported Vorbis version";
        case OV_EBADHEADER: return "damaged Ogg Vorbis file: bad header";
        case OV_EREAD: return "damaged Ogg Vorbis file: cut short";
        default: return "damaged Ogg Vorbis file";
    }
}

// vorbisfile (1.3.7) does not free the list of serial numbers it has read when the headers of
// a later link of a chain are damaged: a few bytes per refused file, which nothing of ours can
// reach. The leak checks of the sanitizer builds look away from what the open allocates, and
// only from that, so that they still watch everything else the decoder does.
struct VorbisOpenLeakAllowance {
#ifdef QUORIN_LEAK_CHECKS
    VorbisOpenLeakAllowance() { __lsan_disable(); }
    ~VorbisOpenLeakAllowance() { __lsan_enable(); }
    VorbisOpenLeakAllowance(const VorbisOpenLeakAllowance&) = delete;
    VorbisOpenLeakAllowance& operator=(const VorbisOpenLeakAllowance&) = delete;
#endif
};

int OpenVorbis(MemoryStream& stream, OggVorbis_File& file) {
    ov_callbacks callbacks{&MemoryStream::Read, &MemoryStream::Seek, nullptr, &MemoryStream::Tell};
    [[maybe_unused]] VorbisOpenLeakAllowance allowance;
    return ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
}

bool DecodeOggVorbis(ByteView bytes, SourcePcm& pcm, std::string& reason) {
    MemoryStream stream{bytes};
    OggVorbis_File file;
    if (int code = OpenVorbis(stream, file); code != 0) {
        reason = VorbisOpenFailure(code);
        return false;
    }
    struct Closer {
        OggVorbis_File* file;
        ~Closer() { ov_clear(file); }
    } closer{&file};

    const vorbis_info* info = ov_info(&file, -1);
    if (!info) {
        reason = "damaged Ogg Vorbis file: no stream information";
        return false;
    }
    pcm.channels = info->channels;
    pcm.sampleRate = static_cast<int>(std::clamp<long>(info->rate, 0, INT32_MAX));
    ogg_int64_t total = ov_pcm_total(&file, -1);
    if (!CheckLayout(pcm.channels, info->rate, static_cast<double>(std::max<ogg_int64_t>(total, 0)), reason))
        return false;
    // The length comes from the last page's position, which a damaged or forged file can set
    // to anything up to the limit: reserve only what bytes of this many could plausibly hold
    // (Vorbis gives a few to twenty samples a byte), and let the rest grow as it decodes.
    const size_t plausible = bytes.size() * kMostSamplesPerOggByte;
    if (total > 0)
        pcm.samples.reserve(std::min(static_cast<size_t>(total) * static_cast<size_t>(pcm.channels), plausible));

    const double maxFrames = MostFrames(pcm.channels, pcm.sampleRate);
    while (true) {
        float** channels = nullptr;
        int link = 0;
        long frames = ov_read_float(&file, &channels, 4096, &link);
        if (frames == 0) break;
        if (frames < 0) {
            reason = frames == OV_HOLE ? "damaged Ogg Vorbis file: data missing or corrupt"
                                       : "damaged Ogg Vorbis file: unreadable stream";
            return false;
        }
        // The layout above is the last link's; a chain may start with another one, and the
        // frames just read have the layout of their own link.
        const vorbis_info* linkInfo = ov_info(&file, link);
        if (!linkInfo || linkInfo->channels != pcm.channels || linkInfo->rate != info->rate) {
            reason = "unsupported Ogg Vorbis file: the format changes within the file";
            return false;
        }
        if (static_cast<double>(pcm.samples.size() / pcm.channels + frames) > maxFrames) {
            const bool tooLong = maxFrames == MixFormat::kMaxSeconds * pcm.sampleRate;
            reason = tooLong ? TooLong() : TooLarge();
            return false;
        }
        const size_t at = pcm.samples.size(), stride = static_cast<size_t>(pcm.channels);
        pcm.samples.resize(at + static_cast<size_t>(frames) * stride);
        float* into = pcm.samples.data() + at;
        for (int c = 0; c < pcm.channels; ++c)
            for (long i = 0; i < frames; ++i)
                into[static_cast<size_t>(i) * stride + static_cast<size_t>(c)] = channels[c][i];
    }
    return true;
}

}  // namespace

std::unique_ptr<SoundClip> SoundClip::Decode(ByteView bytes, std::string name, std::string& error) {
    SourcePcm source;
    std::string reason;
    bool decoded = false;
    if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WAVE")) {
        decoded = DecodeWav(bytes, source, reason);
    } else if (StartsWith(bytes, 0, "OggS")) {
        decoded = DecodeOggVorbis(bytes, source, reason);
    } else {
        reason = "not a WAV or Ogg Vorbis sound";
    }
    if (!decoded) {
        error = name + ": " + reason;
        return nullptr;
    }
    auto pcm = std::make_shared<PcmData>();
    pcm->sampleRate = MixFormat::kSampleRate;
    pcm->channels = MixFormat::kChannels;
    pcm->samples = Resampler::ToMixFormat(std::move(source.samples), source.channels, source.sampleRate);
    error.clear();
    return std::make_unique<SoundClip>(std::move(name), std::move(pcm));
}

}  // namespace quorin
