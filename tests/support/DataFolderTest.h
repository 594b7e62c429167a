#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/Bytes.h"
#include "platform/storage/DataFolders.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin::testing {

// A world whose read-only data folder is a fresh temporary folder, for whatever the game loads
// by path there: archives, the archive list, the settings, the resource folder.
class DataFolderTest : public WorldTest {
protected:
    TemporaryFolder data;

    void Boot() override { DataFolders::SetReadOnly(data.Path()); }

    // Writes a file below the data folder, making its folders.
    void WriteFile(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path path = data.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void WriteArchive(const std::string& name, const ArchiveBuilder& archive) const {
        WriteFile(name, archive.Build());
    }
};

}  // namespace quorin::testing
