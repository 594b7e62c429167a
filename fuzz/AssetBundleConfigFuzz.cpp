// An archive configuration as JSON: a "<name>_config.json" file as the configuration loader
// reads it from its folder, and the record itself, which the archive manager also reads from
// its archive list ("assetBundleConfig.json").
#include <cstdlib>

#include "assets/AssetBundleConfig.h"
#include "assets/AssetBundleConfigLoader.h"
#include "fuzz/FuzzInput.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/JsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::fuzz::SilenceLog();
    quorin::AssetBundleConfig config;
    std::string error;
    if (quorin::JsonRecord::Read(quorin::fuzz::TextOf(data, size), config, error)) {
        // A record that was read is written and read back the same.
        quorin::AssetBundleConfig back;
        if (!quorin::JsonRecord::Read(quorin::JsonRecord::Write(config, quorin::JsonLayout::Indented), back, error) ||
            !(back == config))
            std::abort();
    }

    const auto folder = quorin::fuzz::ScratchFolder() / "configs";
    quorin::fuzz::WriteFile(folder / "fuzz_config.json", data, size);
    auto loader = quorin::AssetBundleConfigLoader::Instance();
    loader->SetConfigDirectory(folder.string());
    loader->LoadConfigByName("fuzz");
    loader->LoadAllConfigs();
    quorin::Runtime::Reset();
    return 0;
}
