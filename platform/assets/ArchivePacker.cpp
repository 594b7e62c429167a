#include "platform/assets/ArchivePacker.h"

#include <fstream>
#include <iterator>
#include <set>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/ZipWriter.h"
#include "platform/runtime/Log.h"

namespace quorin {

namespace {

// A folder or an unreadable file reads as absent. libstdc++'s file buffer throws on a failed
// read (a folder opens, then fails), which would end the packer without its message.
bool ReadFile(const std::filesystem::path& file, Bytes& bytes) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(file, code)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return !in.bad();
}

// Keeps the first error logged while it lives, off the log: the packer reports it as its own.
class FirstError {
public:
    FirstError()
        : sinkId_(Log::AddSink([this](LogLevel level, std::string_view text) {
              if (level == LogLevel::Error && text_.empty()) text_ = text;
          })) {}
    ~FirstError() { Log::RemoveSink(sinkId_); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    int sinkId_;
};

// Opens the finished zip as the game will and takes every asset out: images decode with their
// rectangles inside, sounds decode, templates parse with their sprites found in the archive
// and their behaviours known.
bool ReadsBack(Bytes zip, const std::string& name, std::string& error) {
    FirstError logged;
    AssetArchive* archive = AssetArchive::FromBytes(std::move(zip), name, error);
    if (!archive) return false;
    for (const std::string& asset : archive->AllAssetNames()) {
        bool loaded = false;
        for (AssetKind kind : {AssetKind::NodeTemplate, AssetKind::Sprite, AssetKind::SpriteSheet, AssetKind::SoundClip,
                               AssetKind::Text})
            loaded = loaded || archive->Load(asset, kind) != nullptr;
        if (!loaded) {
            error = logged.Text().empty() ? "asset \"" + asset + "\" does not load" : logged.Text();
            archive->Unload(true);
            return false;
        }
    }
    archive->Unload(true);
    return true;
}

}  // namespace

ArchivePacker::Result ArchivePacker::Pack(const std::filesystem::path& folder, std::string& error) {
    Result result;
    Bytes manifestBytes;
    if (!ReadFile(folder / ArchiveManifest::kFileName, manifestBytes)) {
        error = "no manifest.json in " + folder.string();
        return result;
    }
    std::optional<ArchiveManifest> manifest = ArchiveManifest::Parse(
        std::string_view(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()), error);
    if (!manifest) return result;
    bool present = manifest->CheckFilesPresent(
        [&](const std::string& file) { return std::filesystem::is_regular_file(folder / file); }, error);
    if (!present) return result;

    ZipWriter zip;
    zip.Add(std::string(ArchiveManifest::kFileName), std::move(manifestBytes));
    std::set<std::string> written;
    for (const ArchiveEntry& entry : manifest->entries) {
        // Several entries may share one file (sprites cut from one image).
        if (!written.insert(entry.file).second) continue;
        Bytes bytes;
        if (!ReadFile(folder / entry.file, bytes)) {
            error = "cannot read " + entry.file;
            return result;
        }
        zip.Add(entry.file, std::move(bytes));
    }
    Bytes bytes = zip.Finish(error);
    if (bytes.empty() || !ReadsBack(bytes, folder.filename().string(), error)) return result;
    result.zip = std::move(bytes);
    result.assets = manifest->entries.size();
    result.files = written.size();
    return result;
}

}  // namespace quorin
