#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/runtime/Bytes.h"
#include "platform/runtime/Log.h"

namespace quorin::fuzz {

// What the fuzzer hands a target, as the readers take it.
inline std::string_view TextOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }
inline ByteView BytesOf(const uint8_t* data, size_t size) { return {data, size}; }

// Readers log what they refuse; at thousands of inputs a second the lines would only slow the
// run and bury the fuzzer's own report.
inline void SilenceLog() {
    static const int sink = Log::AddSink([](LogLevel, std::string_view) {});
    (void)sink;
}

// A folder of this run's own for readers that take their input from a file, made once and
// left for the system to clear (libFuzzer ends the process without running destructors).
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "quorin-fuzz-XXXXXX").string();
        return std::filesystem::path(mkdtemp(name.data()) ? name : std::string("."));
    }();
    return folder;
}

// Writes the input as that file.
inline void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace quorin::fuzz
