#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/Bytes.h"

namespace quorin {
class AssetArchive;
}

namespace quorin::testing {

// Makes asset archives in memory for tests. The convenience calls add a manifest entry and its
// file together; Entry and File add one without the other, and Manifest replaces the generated
// manifest text, so broken archives are as easy to make as good ones.
class ArchiveBuilder {
public:
    // A PNG of that size, every pixel the colour 0xRRGGBBAA, except that pixel (x, y) holds
    // x + y * width in its red channel when numbered is set (to tell rectangles apart).
    static Bytes Png(int width, int height, uint32_t rgba = 0xff8000ff, bool numbered = false);
    // A 16-bit mono PCM WAV file of that many frames of a quiet tone.
    static Bytes Wav(int frames = 480, int sampleRate = 48000);
    static Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
    // Damage a built zip as hostile files do, in its local and central headers alike: an entry
    // that states another unpacked size than its data has, and an entry renamed to a name of
    // the same length (to give two entries one name, which zip writers refuse to do).
    static void StateSize(Bytes& zip, std::string_view entryName, uint32_t size);
    static void RenameEntry(Bytes& zip, std::string_view entryName, std::string_view newName);

    // Each adds "name", "kind", "file" and the extra fields (JSON members, comma-separated,
    // such as "\"rect\": [0, 0, 4, 4]") to the manifest, and the file to the zip.
    ArchiveBuilder& Sprite(const std::string& name, int width = 8, int height = 8, const std::string& extra = "");
    ArchiveBuilder& Sheet(const std::string& name, int width, int height, const std::string& spritesJson);
    ArchiveBuilder& Text(const std::string& name, const std::string& text);
    ArchiveBuilder& Template(const std::string& name, const std::string& json);
    ArchiveBuilder& Sound(const std::string& name, Bytes wav = Wav());

    // A manifest entry alone, and a zip entry alone.
    ArchiveBuilder& Entry(const std::string& name, const std::string& kind, const std::string& file,
                          const std::string& extra = "");
    ArchiveBuilder& File(std::string entryName, Bytes contents);
    // Replaces the generated manifest; NoManifest leaves it out of the zip.
    ArchiveBuilder& Manifest(std::string text);
    ArchiveBuilder& NoManifest();

    std::string ManifestText() const;
    // The zip file's bytes.
    Bytes Build() const;
    // AssetArchive::FromBytes over Build(), named "test_assets".
    AssetArchive* Open(std::string& error) const;
    // The manifest and files as a folder, for the packer.
    void WriteFolder(const std::filesystem::path& folder) const;

private:
    std::vector<std::string> entries_;  // JSON objects
    std::vector<std::pair<std::string, Bytes>> files_;
    std::string manifestOverride_;
    bool withManifest_ = true;
};

}  // namespace quorin::testing
