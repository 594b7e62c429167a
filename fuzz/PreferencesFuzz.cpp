// The preference file, read as the game reads it at its first question.
#include "fuzz/FuzzInput.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/PreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::fuzz::SilenceLog();
    const auto save = quorin::fuzz::ScratchFolder() / "save";
    quorin::fuzz::WriteFile(save / std::string(quorin::PreferenceStore::kFileName), data, size);
    quorin::DataFolders::SetWritable(save);
    quorin::PreferenceStore::GetInt("highestLevel");
    quorin::PreferenceStore::GetString("name");
    quorin::Runtime::Reset();
    return 0;
}
