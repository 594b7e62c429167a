// An archive configuration table (CSV), as the generator reads and groups it before writing.
#include <cstdlib>

#include "assets/CsvTable.h"
#include "fuzz/FuzzInput.h"
#include "platform/storage/JsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorin::AssetBundleInfo;
    const std::vector<AssetBundleInfo> rows = quorin::CsvTable::ParseRows(quorin::fuzz::TextOf(data, size));
    size_t grouped = 0;
    for (const std::vector<AssetBundleInfo>& group : quorin::CsvTable::GroupByConfig(rows)) {
        // Every group holds rows of one name, and never an empty group.
        if (group.empty()) std::abort();
        for (const AssetBundleInfo& row : group)
            if (row.ConfigName != group.front().ConfigName) std::abort();
        grouped += group.size();
        if (!quorin::CsvTable::IsUsableConfigName(group.front().ConfigName)) continue;
        // What would be written reads back with as many rows.
        quorin::AssetBundleConfig config;
        config.bundles = group;
        quorin::AssetBundleConfig back;
        std::string error;
        if (!quorin::JsonRecord::Read(quorin::JsonRecord::Write(config, quorin::JsonLayout::Indented), back, error) ||
            !back.bundles || back.bundles->size() != group.size())
            std::abort();
    }
    if (grouped != rows.size()) std::abort();
    return 0;
}
