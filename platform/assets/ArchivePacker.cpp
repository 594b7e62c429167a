#include "platform/assets/ArchivePacker.h"

#include <set>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/ZipWriter.h"
#include "platform/runtime/Log.h"
#include "platform/storage/FileContents.h"

namespace quorin {

namespace {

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
bool ReadsBack(Bytes zip, const std::string& name, const ArchiveManifest& manifest, std::string& error) {
    FirstError logged;
    AssetArchive* archive = AssetArchive::FromBytes(std::move(zip), name, error);
    if (!archive) return false;
    for (const ArchiveEntry& entry : manifest.entries) {
        if (!archive->Load(entry.name, entry.kind)) {
            error = logged.Text().empty() ? "asset \"" + entry.name + "\" does not load" : logged.Text();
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
    if (!FileContents::ReadBytes(folder / ArchiveManifest::kFileName, manifestBytes, error)) {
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
        if (!FileContents::ReadBytes(folder / entry.file, bytes, error)) return result;
        zip.Add(entry.file, std::move(bytes));
    }
    Bytes bytes = zip.Finish(error);
    if (bytes.empty() || !ReadsBack(bytes, folder.filename().string(), *manifest, error)) return result;
    result.zip = std::move(bytes);
    result.assets = manifest->entries.size();
    result.files = written.size();
    return result;
}

}  // namespace quorin
