#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/ArchivePacker.h"
#include "platform/runtime/Bytes.h"
#include "support/TemporaryFolder.h"

namespace quorin::testing {

// A copy of the UI archive's files as the build stages them (manifest.json and the files it
// names), to change before packing it with the game's packer: an asset left out, or a file of
// other contents. What the packer refuses fails the test that asked for it.
class StagedArchive {
public:
    StagedArchive() {
        std::filesystem::copy(QUORIN_CONTENT_STAGE_DIR, folder_.Path(), std::filesystem::copy_options::recursive);
    }

    // The asset's manifest entry and its file go.
    void Drop(std::string_view asset) {
        nlohmann::json manifest = ReadManifest();
        nlohmann::json& entries = manifest["assets"];
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if ((*entry)["name"] == asset) {
                std::filesystem::remove(folder_.Path() / (*entry)["file"].get<std::string>());
                entries.erase(entry);
                WriteManifest(manifest);
                return;
            }
        }
        ADD_FAILURE() << "the staged archive holds no asset " << asset;
    }

    // The asset's file holds `contents` instead.
    void Replace(std::string_view asset, std::string_view contents) {
        const nlohmann::json manifest = ReadManifest();
        for (const nlohmann::json& entry : manifest["assets"]) {
            if (entry["name"] == asset) {
                std::ofstream(folder_.Path() / entry["file"].get<std::string>(), std::ios::binary | std::ios::trunc)
                    << contents;
                return;
            }
        }
        ADD_FAILURE() << "the staged archive holds no asset " << asset;
    }

    // The text of the asset's file.
    std::string Contents(std::string_view asset) const {
        const nlohmann::json manifest = ReadManifest();
        for (const nlohmann::json& entry : manifest["assets"]) {
            if (entry["name"] == asset) return folder_.Read(entry["file"].get<std::string>());
        }
        ADD_FAILURE() << "the staged archive holds no asset " << asset;
        return {};
    }

    // The zip's bytes; empty, and a failure, when the packer refuses the folder.
    Bytes Pack() const {
        std::string error;
        ArchivePacker::Result packed = ArchivePacker::Pack(folder_.Path(), error);
        EXPECT_FALSE(packed.zip.empty()) << error;
        return packed.zip;
    }

private:
    nlohmann::json ReadManifest() const {
        return nlohmann::json::parse(folder_.Read(std::string(ArchiveManifest::kFileName)));
    }
    void WriteManifest(const nlohmann::json& manifest) const {
        folder_.Write(std::string(ArchiveManifest::kFileName), manifest.dump(2));
    }

    TemporaryFolder folder_;
};

}  // namespace quorin::testing
