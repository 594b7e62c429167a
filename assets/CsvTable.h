#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleConfig.h"

namespace quorin {

// The archive configuration tables as their authors write them: comma-separated text, one
// row per line, three columns (configuration name, asset name, asset path).
//
//   - There is no header line: a header written into the table is read as a row like any other.
//   - Lines end at "\n", "\r\n" or a lone "\r"; a UTF-8 byte order mark at the very start (as
//     spreadsheet programs save it) is not part of the first line.
//   - A line is split at every ","; nothing quotes or escapes a comma, and quote characters
//     stay part of a value.
//   - A line of fewer than three pieces (an empty line, a line with one comma) is skipped.
//   - The first three pieces, with leading and trailing ASCII white space (space, tab,
//     vertical tab, form feed, carriage return, line feed) removed, are the row; pieces after
//     the third are ignored. A piece may be empty.
struct CsvTable {
    // Tables larger than this are refused rather than read: real tables are a few kilobytes.
    static constexpr std::size_t kMaxTableBytes = 1u << 20;

    // The rows of a table's text, in line order.
    static std::vector<AssetBundleInfo> ParseRows(std::string_view text);

    // The rows grouped by configuration name (exact comparison): groups in the order in which
    // their names first occur, rows of a group in their table order.
    static std::vector<std::vector<AssetBundleInfo>> GroupByConfig(const std::vector<AssetBundleInfo>& rows);

    // Whether a configuration name may become part of a file name inside the configuration
    // folder: it must hold no "/", no "\\", no ".." and no NUL byte, so that
    // "<name>_config.json" names a file in that folder and no other. The empty name is usable
    // ("_config.json").
    static bool IsUsableConfigName(std::string_view name);
};

}  // namespace quorin
