/*
 * Builds asset archives for tests, as zip bytes or as a folder, and alters finished zips in place.
 * The chained calls collect manifest entries and files separately, and nothing is checked for
 * agreement between the two. Build, Open and WriteFolder then turn the collected state into output
 * without changing it, so one builder can serve several times. StateSize and RenameEntry work on
 * the bytes Build returned, patching header fields without moving anything.
 */
#include "support/ArchiveBuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/assets/AssetArchive.h"
#include "platform/assets/Image.h"
#include "platform/assets/ZipWriter.h"

namespace quorin::testing {

namespace {

// Lowest byte first: 0x1234 in two bytes becomes 34 12. Bits above the given number of bytes are
// dropped.
void PutLittleEndian(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Offsets come from the zip itself, so a read past its end throws instead of running off the
// buffer.
uint32_t ReadLittleEndian(const Bytes& in, size_t at, int bytes) {
    if (at + bytes > in.size()) throw std::runtime_error("test zip: header past the end");
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return value;
}

// Overwrites without resizing, so the offsets stored elsewhere in the zip stay valid.
void WriteLittleEndian(Bytes& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Calls edit(header, where its name starts, where its unpacked size sits) for the central and
// the local header of the entry of that name, found through the zip's directory.
template <class Edit>
void EditEntryHeaders(Bytes& zip, std::string_view entryName, Edit edit) {
    if (zip.size() < 22) throw std::runtime_error("test zip: too short");
    // The end-of-directory record is 22 bytes long plus an optional comment, so the search starts
    // at the last place it fits and steps back until the signature matches.
    size_t end = zip.size() - 22;
    while (ReadLittleEndian(zip, end, 4) != 0x06054b50) {
        if (end == 0) throw std::runtime_error("test zip: no end of directory");
        --end;
    }
    // The record holds the number of entries at byte 10 and the offset of the central directory at
    // byte 16.
    uint32_t count = ReadLittleEndian(zip, end + 10, 2);
    size_t central = ReadLittleEndian(zip, end + 16, 4);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameSize = ReadLittleEndian(zip, central + 28, 2);
        // A central header has 46 fixed bytes, then the name, extra field and comment, whose
        // lengths sit at 28, 30 and 32. With a 13-byte name and nothing else, the next header
        // starts 59 bytes on.
        size_t next =
            central + 46 + nameSize + ReadLittleEndian(zip, central + 30, 2) + ReadLittleEndian(zip, central + 32, 2);
        std::string_view name(reinterpret_cast<const char*>(zip.data()) + central + 46, nameSize);
        // The loop goes on after a match, so when several entries share the name, all of them are
        // edited.
        if (name == entryName) {
            size_t local = ReadLittleEndian(zip, central + 42, 4);
            // The unpacked size sits at 24 here but at 22 in the local header, which lacks the
            // two-byte "version made by" field. The local header's name follows 30 fixed bytes.
            edit(central, central + 46, 24);
            edit(local, local + 30, 22);
            found = true;
        }
        central = next;
    }
    if (!found) throw std::runtime_error("test zip: no entry " + std::string(entryName));
}

}  // namespace

Bytes ArchiveBuilder::Png(int width, int height, uint32_t rgba, bool numbered) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        // Only the low byte of the index fits, so numbers repeat after 256 pixels: pixel 256 holds
        // 0 again. Green, blue and alpha come from rgba either way.
        image.rgba[i * 4 + 0] = numbered ? static_cast<uint8_t>(i) : static_cast<uint8_t>(rgba >> 24);
        image.rgba[i * 4 + 1] = static_cast<uint8_t>(rgba >> 16);
        image.rgba[i * 4 + 2] = static_cast<uint8_t>(rgba >> 8);
        image.rgba[i * 4 + 3] = static_cast<uint8_t>(rgba);
    }
    std::string error;
    Bytes png = image.EncodePng(error);
    if (png.empty()) throw std::runtime_error("test PNG: " + error);
    return png;
}

// Writes the 44-byte header and then the samples. The default 480 frames give 960 data bytes and a
// file of 1004 bytes.
Bytes ArchiveBuilder::Wav(int frames, int sampleRate) {
    Bytes wav;
    uint32_t dataBytes = static_cast<uint32_t>(frames) * 2;
    PutText(wav, "RIFF");
    // The RIFF size leaves out its own 8-byte chunk head: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's head make 36.
    PutLittleEndian(wav, 36 + dataBytes, 4);
    PutText(wav, "WAVEfmt ");
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);  // PCM
    PutLittleEndian(wav, 1, 2);  // mono
    PutLittleEndian(wav, static_cast<uint32_t>(sampleRate), 4);
    // Bytes per second, two for each mono frame: 96000 at 48000 Hz. The next two fields are the
    // bytes per frame and the bits per sample.
    PutLittleEndian(wav, static_cast<uint32_t>(sampleRate) * 2, 4);
    PutLittleEndian(wav, 2, 2);
    PutLittleEndian(wav, 16, 2);
    PutText(wav, "data");
    PutLittleEndian(wav, dataBytes, 4);
    for (int i = 0; i < frames; ++i) {
        auto sample = static_cast<int16_t>(3000 * std::sin(i * 0.1));
        PutLittleEndian(wav, static_cast<uint16_t>(sample), 2);
    }
    return wav;
}

// Changes only the stated number; the packed data and its checksum stay as they were.
void ArchiveBuilder::StateSize(Bytes& zip, std::string_view entryName, uint32_t size) {
    EditEntryHeaders(zip, entryName,
                     [&](size_t header, size_t, size_t sizeAt) { WriteLittleEndian(zip, header + sizeAt, size, 4); });
}

void ArchiveBuilder::RenameEntry(Bytes& zip, std::string_view entryName, std::string_view newName) {
    // A longer or shorter name would shift everything behind it and break the stored offsets.
    if (newName.size() != entryName.size()) throw std::runtime_error("test zip: a new name of another length");
    EditEntryHeaders(zip, entryName, [&](size_t, size_t nameAt, size_t) {
        std::copy(newName.begin(), newName.end(), zip.begin() + nameAt);
    });
}

// dump() quotes and escapes the three strings, so a name may hold quotes or backslashes. The extra
// text is pasted in as it is and must be valid JSON members without a leading comma.
ArchiveBuilder& ArchiveBuilder::Entry(const std::string& name, const std::string& kind, const std::string& file,
                                      const std::string& extra) {
    std::string entry = "{\"name\": " + nlohmann::json(name).dump() + ", \"kind\": " + nlohmann::json(kind).dump() +
                        ", \"file\": " + nlohmann::json(file).dump();
    if (!extra.empty()) entry += ", " + extra;
    entries_.push_back(entry + "}");
    return *this;
}

ArchiveBuilder& ArchiveBuilder::File(std::string entryName, Bytes contents) {
    files_.emplace_back(std::move(entryName), std::move(contents));
    return *this;
}

// The pixels are numbered, so a test can tell from the red channel which part of the image it got.
ArchiveBuilder& ArchiveBuilder::Sprite(const std::string& name, int width, int height, const std::string& extra) {
    std::string file = "sprites/" + name + ".png";
    return Entry(name, "sprite", file, extra).File(file, Png(width, height, 0xff8000ff, true));
}

ArchiveBuilder& ArchiveBuilder::Sheet(const std::string& name, int width, int height, const std::string& spritesJson) {
    std::string file = "sprites/" + name + ".png";
    return Entry(name, "spritesheet", file, "\"sprites\": " + spritesJson)
        .File(file, Png(width, height, 0xff8000ff, true));
}

ArchiveBuilder& ArchiveBuilder::Text(const std::string& name, const std::string& text) {
    std::string file = "config/" + name + ".txt";
    return Entry(name, "text", file).File(file, BytesOf(text));
}

ArchiveBuilder& ArchiveBuilder::Template(const std::string& name, const std::string& json) {
    std::string file = "templates/" + name + ".json";
    return Entry(name, "template", file).File(file, BytesOf(json));
}

ArchiveBuilder& ArchiveBuilder::Sound(const std::string& name, Bytes wav) {
    std::string file = "sounds/" + name + ".wav";
    return Entry(name, "sound", file).File(file, std::move(wav));
}

ArchiveBuilder& ArchiveBuilder::Manifest(std::string text) {
    manifestOverride_ = std::move(text);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::NoManifest() {
    withManifest_ = false;
    return *this;
}

// An empty override counts as none, and the text is then generated from the entries in the order
// they were added. It gives a text even after NoManifest, which only Build and WriteFolder heed.
std::string ArchiveBuilder::ManifestText() const {
    if (!manifestOverride_.empty()) return manifestOverride_;
    std::string text = "{\"assets\": [";
    for (size_t i = 0; i < entries_.size(); ++i) text += (i ? ",\n  " : "\n  ") + entries_[i];
    return text + "\n]}\n";
}

Bytes ArchiveBuilder::Build() const {
    ZipWriter zip;
    if (withManifest_) zip.Add("manifest.json", BytesOf(ManifestText()));
    for (const auto& [name, contents] : files_) zip.Add(name, contents);
    std::string error;
    Bytes bytes = zip.Finish(error);
    // A zip that cannot be made is a mistake in the test itself, so it throws, also out of Open.
    // Open's error parameter is left to what FromBytes reports.
    if (bytes.empty()) throw std::runtime_error("test archive: " + error);
    return bytes;
}

AssetArchive* ArchiveBuilder::Open(std::string& error) const {
    return AssetArchive::FromBytes(Build(), "test_assets", error);
}

void ArchiveBuilder::WriteFolder(const std::filesystem::path& folder) const {
    auto write = [&](const std::string& name, const Bytes& contents) {
        std::filesystem::path file = folder / name;
        // Entry names such as "sprites/a.png" hold folders, which must exist before the stream can
        // create the file.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
    };
    if (withManifest_) write("manifest.json", BytesOf(ManifestText()));
    for (const auto& [name, contents] : files_) write(name, contents);
}

}  // namespace quorin::testing
