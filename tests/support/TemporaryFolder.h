#pragma once

#include <filesystem>
#include <string>

namespace quorin::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the test ends.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes a file (relative to the folder) with the given text, for fixtures.
    void Write(const std::string& name, const std::string& text) const;
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace quorin::testing
