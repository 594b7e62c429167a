// The shipped settings file, read as the game reads it at its first question.
#include "fuzz/FuzzInput.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::fuzz::SilenceLog();
    const auto folder = quorin::fuzz::ScratchFolder();
    quorin::fuzz::WriteFile(folder / "data" / std::string(quorin::Settings::kFileName), data, size);
    quorin::DataFolders::SetReadOnly(folder / "data");
    quorin::DataFolders::SetWritable(folder / "save");
    quorin::Settings::ArchiveKey();
    quorin::Runtime::Reset();
    return 0;
}
