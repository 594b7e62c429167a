// Writes the seed corpus of every fuzz target: small good inputs of each reader, made with the
// game's own writers, so the fuzzer starts from files the readers accept. Run by
// scripts/fuzz-corpus: fuzz-seeds <folder>, one subfolder per target.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "assets/AssetBundleConfig.h"
#include "gameplay/LevelConfig.h"
#include "persistence/PlayerProgress.h"
#include "platform/assets/Image.h"
#include "platform/assets/ZipWriter.h"
#include "platform/audio/OggVorbisEncoder.h"
#include "platform/crypto/CipherStream.h"
#include "platform/storage/BinaryRecord.h"
#include "platform/storage/JsonRecord.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// The bytes are exactly the characters of the view: no terminator is added, so a seed file ends
// where its text ends.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A file that cannot be opened reads as empty Bytes, because the iterators meet the end of the
// stream at once.
Bytes ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes seeds as root/target/name and counts them. The first argument of Add is therefore a
// folder name and has to be the one the target's corpus is read from.
class Seeds {
public:
    explicit Seeds(fs::path root) : root_(std::move(root)) {}
    // Folders are made on demand; an existing one is left as it is, and a failure to make one
    // throws. A name used twice under one target replaces the earlier file, since the stream
    // truncates. The temporary stream closes at the end of its statement, before the count goes
    // up.
    void Add(const std::string& target, const std::string& name, const Bytes& bytes) {
        fs::create_directories(root_ / target);
        std::ofstream(root_ / target / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++written_;
    }
    // Text goes through the byte overload, so both kinds are written and counted in one place.
    void Add(const std::string& target, const std::string& name, std::string_view text) {
        Add(target, name, BytesOf(text));
    }
    int Written() const { return written_; }

private:
    fs::path root_;
    // Counts calls of the byte overload, not distinct files: a replaced seed counts twice.
    int written_ = 0;
};

Bytes Png(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    // The cast comes first so that the whole product, four bytes for each pixel, is computed in
    // size_t rather than int.
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    // Wraps at 256: the first pixel is 0, 37, 74, 111, and byte 7 is 259 - 256 = 3. Alpha varies
    // along with the colours.
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 37);
    std::string error;
    return image.EncodePng(error);
}

// A 440 Hz sine with a peak of 0.5, samples interleaved by channel. The index runs over all
// channels, so it is divided by sampleRate * channels to keep the pitch: in 44100 Hz stereo, one
// second is index 88200. 300 stereo frames give 600 samples.
std::vector<float> Tone(int sampleRate, int channels, size_t frames) {
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.5f *
            static_cast<float>(std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / (sampleRate * channels)));
    return samples;
}

// 16-bit PCM WAV.
Bytes Wav(int sampleRate, int channels, size_t frames) {
    Bytes out;
    // WAV numbers are little-endian, so the low byte goes first: 0x0157 is written as 57 01. Bits
    // above the sixteenth are dropped.
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Copies exactly four characters, so the space in "fmt " belongs to the tag and a shorter
    // string would be read past its end.
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    // Two bytes a sample: 200 mono frames make 400 bytes. The count is always even, so the chunk
    // needs no padding byte.
    const uint32_t dataBytes = static_cast<uint32_t>(frames * static_cast<size_t>(channels) * 2);
    tag("RIFF");
    // The size of all that follows this field: 4 for "WAVE", 8 + 16 for the format chunk, 8 for
    // the data header, then the samples. With 400 sample bytes it is 436.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format 1 is plain PCM. The fields after it are channels, sample rate, bytes a second, bytes
    // a frame and bits a sample; 48000 Hz stereo gives 192000 bytes a second and 4 a frame.
    u16(1);
    u16(static_cast<uint32_t>(channels));
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate * channels * 2));
    u16(static_cast<uint32_t>(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    // Scaled to the 16-bit range and cut towards zero, then recast unsigned to keep the two's
    // complement bits: -0.5 becomes -16383, written as 0xC001.
    for (float sample : Tone(sampleRate, channels, frames))
        u16(static_cast<uint16_t>(static_cast<int16_t>(sample * 32767)));
    return out;
}

Bytes Ogg(int sampleRate, int channels, size_t frames) {
    std::string error;
    return OggVorbisEncoder::Encode(PcmData{sampleRate, channels, Tone(sampleRate, channels, frames)}, 0.1f, error);
}

// Covers the box, polygon and circle colliders once each, and both ways of placing a node:
// "btn_start" by a layout, "ring" by position, rotation and scale.
constexpr std::string_view kScene = R"({"nodes": [
  {"name": "Canvas", "canvas": {"referenceSize": [1080, 1920], "pixelsPerUnit": 100},
   "children": [
     {"name": "btn_start", "tag": "button", "active": true,
      "layout": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0.5],
                 "sizeDelta": [400, 140], "anchoredPosition": [0, 300]},
      "image": {"colour": [1, 1, 1, 1], "fillFraction": 1, "blocksPointer": false},
      "text": {"text": "Start", "fontSize": 64, "colour": [1, 1, 1], "alignment": "center"},
      "fade": {"alpha": 1, "interactable": true},
      "button": {"interactable": true},
      "collider": {"shape": "box", "size": [400, 140], "offset": [0, 0]}},
     {"name": "ring", "position": [1, 2, 0], "rotation": 45, "scale": [2, 2, 1],
      "collider": {"shape": "polygon", "paths": [[[0, 0], [1, 0], [0, 1]]]}}]},
  {"name": "Key", "collider": {"shape": "circle", "radius": 0.5}}]})";

constexpr std::string_view kTemplate = R"({"nodes": [{"name": "Key", "tag": "key",
  "image": {"colour": [1, 0.5, 0, 1]}, "collider": {"shape": "circle", "radius": 0.4},
  "children": [{"name": "Arrow", "rotation": 90, "fade": {"alpha": 0.5}}]}]})";

// Each "file" here must match a name that Archive() adds, and each rect must fit its picture: the
// two 8-wide sprites of "keys" fill a sheet 16 wide.
constexpr std::string_view kManifest = R"({"assets": [
  {"name": "Key", "kind": "template", "file": "templates/Key.json"},
  {"name": "game0", "kind": "sprite", "file": "sprites/game0.png", "rect": [0, 0, 8, 8],
   "pixelsPerUnit": 50, "pivot": [0, 1]},
  {"name": "keys", "kind": "spritesheet", "file": "sprites/keys.png",
   "sprites": [{"name": "key_up", "rect": [0, 0, 8, 8]}, {"name": "key_down", "rect": [8, 0, 8, 8]}]},
  {"name": "click", "kind": "sound", "file": "sounds/click.wav"},
  {"name": "music", "kind": "sound", "file": "sounds/music.ogg"},
  {"name": "LevelConfig", "kind": "text", "file": "config/LevelConfig.txt"}]})";

// The template's sprite, "key_up", is an entry inside the "keys" sheet and not an asset of its
// own, so building it involves a second asset of the same archive.
Bytes Archive() {
    ZipWriter zip;
    zip.Add("manifest.json", BytesOf(kManifest));
    zip.Add("templates/Key.json", BytesOf(R"({"nodes": [{"name": "Key", "image": {"sprite": "key_up"}}]})"));
    zip.Add("sprites/game0.png", Png(16, 16));
    zip.Add("sprites/keys.png", Png(16, 8));
    zip.Add("sounds/click.wav", Wav(22050, 1, 200));
    zip.Add("sounds/music.ogg", Ogg(44100, 2, 2000));
    zip.Add("config/LevelConfig.txt", BytesOf(R"({"levels": [{"targetScore": 60}]})"));
    std::string error;
    return zip.Finish(error);
}

// The layout CipherFuzz expects: its first byte chooses the piece size as 1 + byte % 64, so 7
// means pieces of 8 and 40 pieces of 41. The ciphertext follows. Key and iv must equal the ones in
// that target, or the seeds no longer decrypt to their plain text.
Bytes Encrypted(uint8_t piece, const Bytes& plain) {
    const Bytes key(16, 0x5A), iv(16, 0xA5);
    Bytes out{piece};
    CipherStream stream = CipherStream::AesCbcEncrypt(key, iv, out);
    stream.Write(plain);
    // Needed before out is returned: "level 1" is shorter than one 16-byte AES block, so its block
    // can only be completed here.
    stream.Finish();
    return out;
}

void WriteAll(Seeds& seeds) {
    seeds.Add("preferences", "full", R"({"ints":{"highestLevel":3},"floats":{"volume":0.5},"strings":{"name":"Ann"}})");
    seeds.Add("preferences", "empty", "{}");
    seeds.Add("settings", "shipped",
              R"({"adClassName": "com.quorin.dance.QuorinAdManager", "archiveKey": "0123456789abcdef"})");
    seeds.Add("settings", "empty", "{}");

    PlayerProgress progress;
    progress.highestLevel = 7;
    progress.highestScore = 126.5f;
    progress.levelScores = {{1, 60}, {2, 90.25f}};
    seeds.Add("json_record", "progress", JsonRecord::Write(progress));
    seeds.Add("json_record", "indented", JsonRecord::Write(progress, JsonLayout::Indented));
    seeds.Add("binary_record", "progress", BinaryRecord::Write(progress));
    seeds.Add("binary_record", "fresh", BinaryRecord::Write(PlayerProgress{}));

    seeds.Add("archive_manifest", "manifest", kManifest);
    // The other shape of input for this target: a sprite list at the top level, with no "assets".
    seeds.Add("archive_manifest", "sidecar",
              R"({"pixelsPerUnit": 50, "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})");
    // Built once and used twice, whole for "archive" and cut short for "cipher".
    const Bytes archive = Archive();
    seeds.Add("archive", "ui", archive);

    seeds.Add("scene_data", "menu", kScene);
    seeds.Add("node_template", "key", kTemplate);

    seeds.Add("uri", "https", "https://user@cdn.example.com:8443/assets/ui_assets?v=3#top");
    seeds.Add("uri", "file", "file:///usr/share/quorin/data/ui_assets");
    seeds.Add("uri", "ipv6", "http://[::1]:8080/a%20b/c");
    seeds.Add("uri", "relative", "assets/ui_assets");
    // One word a line with no newline after the last: PageOptionsFuzz pushes what remains after
    // its loop, so a trailing newline would add an empty word.
    seeds.Add("page_options", "autoplay", "--autoplay\n--seed\n1\n--frames\n36000");
    seeds.Add("page_options", "player", "--mute\n--stats\n--level\n40");
    seeds.Add("page_options", "refused", "--seed\n-3\n--frames");

    seeds.Add("sound", "mono.wav", Wav(22050, 1, 400));
    seeds.Add("sound", "stereo.wav", Wav(48000, 2, 300));
    seeds.Add("sound", "stereo.ogg", Ogg(44100, 2, 3000));
    seeds.Add("sound", "mono.ogg", Ogg(8000, 1, 1000));

    seeds.Add("image", "rgba.png", Png(8, 8));
    seeds.Add("image", "wide.png", Png(33, 3));

    seeds.Add("cipher", "short", Encrypted(7, BytesOf("level 1")));
    // The archive has to be at least 300 bytes long for this range to be valid. 300 is 18 blocks
    // of 16 and 12 bytes over, so the last block is a partial one.
    seeds.Add("cipher", "archive", Encrypted(40, Bytes(archive.begin(), archive.begin() + 300)));

    // Mixes a byte-order mark, both line endings, padded and quoted fields, an extra field, an
    // empty name, a short row, a blank line and non-ASCII names, and ends without a newline. The
    // mark needs its own literal: a hex escape runs on through hex digits and would swallow the C
    // of "ConfigName".
    seeds.Add("config_table", "ui.csv",
              "\xEF\xBB\xBF"
              "ConfigName,AssetName,AssetPath\r\n"
              "ui_main, btn_start , Assets/UI/btn_start.png\r\n"
              "ui_main,btn_stop,Assets/UI/btn_stop.png,extra\n"
              "sounds,click,\"Assets/Sounds/click.wav\"\n"
              ",empty name,x\n"
              "short,line\n"
              "\n"
              "界面,开始,Assets/界面/开始.png");
    seeds.Add("config_table", "unsafe.csv", "../escape,a,b\nsub\\dir,c,d\nok,e,f\n");

    AssetBundleConfig config;
    config.bundles = {{"ui_main", "btn_start", "Assets/UI/btn_start.png"}, {"ui_main", "bg", "Assets/UI/bg.png"}};
    seeds.Add("asset_bundle_config", "ui_main_config.json", JsonRecord::Write(config, JsonLayout::Indented));
    seeds.Add("asset_bundle_config", "assetBundleConfig.json", JsonRecord::Write(config));
    seeds.Add("asset_bundle_config", "no-bundles.json", "{}");

    LevelConfig levels;
    // The level numbers jump from 2 to 7, so a row's number is not always its place in the list.
    levels.levels = {{1, 30, 60}, {2, 60.5f, 45}, {7, 120, 0}};
    seeds.Add("level_config", "three-levels.json", JsonRecord::Write(levels, JsonLayout::Indented));
    // Rows lacking one key, then both, then a null in place of a row.
    seeds.Add("level_config", "rows-missing-keys.json", R"({"levels": [{"targetScore": 60}, {"level": 3}, {}, null]})");
    seeds.Add("level_config", "empty-levels.json", R"({"levels": []})");
    seeds.Add("level_config", "no-levels.json", R"({"name": "table", "levels": null})");
    // Plain JSON, not a zip: LevelManagerFuzz packs its input into an archive itself.
    seeds.Add("level_manager", "three-levels.json", JsonRecord::Write(levels, JsonLayout::Indented));
    // 2147483647 is the largest int, a level LevelManagerFuzz asks for by number, so this row can
    // match it.
    seeds.Add("level_manager", "largest-level.json", R"({"levels": [{"level": 2147483647, "targetScore": 6}]})");

    // The real content: the main scene, the panel and key templates, the font, and the
    // archive configuration tables the packer's tests use.
    const fs::path content = QUORIN_CONTENT_DIR;
    seeds.Add("main_scene", "Main.json", ReadFile(content / "scenes" / "Main.json"));
    seeds.Add("scene_data", "Main.json", ReadFile(content / "scenes" / "Main.json"));
    // Iterating a folder that does not exist throws, which would end the run before the seeds
    // below are written.
    for (const auto& entry : fs::directory_iterator(content / "templates"))
        if (entry.path().extension() == ".json")
            seeds.Add("node_template", entry.path().filename().string(), ReadFile(entry.path()));
    seeds.Add("font", "Comfortaa-Bold.ttf", ReadFile(QUORIN_FONT_FILE));
    seeds.Add("main_scene", "empty.json", R"({"nodes": []})");
    // The tests folder is a sibling of the content folder, so QUORIN_CONTENT_DIR must not end in a
    // slash: parent_path would then strip only the slash. The "real-" prefix keeps these files
    // from replacing the seeds named above.
    for (const auto& entry : fs::directory_iterator(content.parent_path() / "tests" / "data" / "csv-configs-good"))
        seeds.Add("config_table", "real-" + entry.path().filename().string(), ReadFile(entry.path()));
}

}  // namespace
}  // namespace quorin

// Returns 2 when the folder argument is missing or there are too many, and 0 once everything is
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz-seeds <folder>\n";
        return 2;
    }
    quorin::Seeds seeds{argv[1]};
    quorin::WriteAll(seeds);
    std::cout << seeds.Written() << " seeds in " << argv[1] << "\n";
    return 0;
}
