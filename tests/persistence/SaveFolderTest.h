#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage/DataFolders.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin::testing {

// A fresh world whose writable data folder is a fresh temporary one ("<temp>/save", made on
// the first write), set before any store reads it, in every world the test starts.
class SaveFolderTest : public WorldTest {
protected:
    TemporaryFolder player;

    void Boot() override { DataFolders::SetWritable(SaveFolder()); }

    std::filesystem::path SaveFolder() const { return player.Path() / "save"; }
    // The text the stores log for a file of the save folder: the folder, "/" and the name.
    std::string SavedFilePath(const std::string& name) const { return SaveFolder().string() + "/" + name; }

    void WriteSaved(const std::string& name, const std::string& text) const { player.Write("save/" + name, text); }
    std::string ReadSaved(const std::string& name) const { return player.Read("save/" + name); }
    bool SavedExists(const std::string& name) const { return std::filesystem::exists(SaveFolder() / name); }

    // The names in the save folder, sorted; shows a temporary file left behind.
    std::vector<std::string> SavedNames() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(SaveFolder(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace quorin::testing
