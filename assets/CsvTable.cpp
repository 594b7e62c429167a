/*
 * Turns the text of a configuration table into rows and sorts those rows into one group per
 * configuration. ParseRows cuts the text into lines and passes each to RowOf, which splits and
 * trims it or rejects it; GroupByConfig then works on the finished rows. The functions keep no
 * state between calls and log nothing, so a skipped line leaves no trace.
 */
#include "assets/CsvTable.h"

#include <unordered_map>

namespace quorin {
namespace {

constexpr std::string_view kWhiteSpace = " \t\v\f\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A piece of nothing but white space gives an empty string, so its row is kept with an empty
// value.
std::string Trimmed(std::string_view piece) {
    const size_t first = piece.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const size_t last = piece.find_last_not_of(kWhiteSpace);
    return std::string(piece.substr(first, last - first + 1));
}

// The row of one line, or false for a line of fewer than three pieces.
bool RowOf(std::string_view line, AssetBundleInfo& row) {
    std::string_view pieces[3];
    size_t count = 0;
    size_t start = 0;
    while (count < 3) {
        // "a,b" stops at two pieces and is rejected, while "a,b,c,d" gives a, b and c. For "a,,"
        // the last search starts at the end of the line, which is allowed and gives an empty third
        // piece.
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            pieces[count++] = line.substr(start);
            break;
        }
        pieces[count++] = line.substr(start, comma - start);
        start = comma + 1;
    }
    if (count < 3) return false;
    // The third piece ends at the next comma; what follows it is ignored.
    row.ConfigName = Trimmed(pieces[0]);
    row.AssetName = Trimmed(pieces[1]);
    row.AssetPath = Trimmed(pieces[2]);
    return true;
}

}  // namespace

std::vector<AssetBundleInfo> CsvTable::ParseRows(std::string_view text) {
    // Trimming does not remove the mark, so left in place it would become part of the first
    // configuration name.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<AssetBundleInfo> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        size_t next;
        if (end == std::string_view::npos) {
            end = next = text.size();
        } else {
            // At the last character the compare sees only one character and is unequal, so it
            // never reads past the end.
            next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        }
        AssetBundleInfo row;
        if (RowOf(text.substr(start, end - start), row)) rows.push_back(std::move(row));
        start = next;
    }
    return rows;
}

std::vector<std::vector<AssetBundleInfo>> CsvTable::GroupByConfig(const std::vector<AssetBundleInfo>& rows) {
    std::vector<std::vector<AssetBundleInfo>> groups;
    std::unordered_map<std::string_view, size_t> groupOfName;
    for (const AssetBundleInfo& row : rows) {
        // The names are views of `rows`, which outlives the map.
        auto [entry, added] = groupOfName.try_emplace(row.ConfigName, groups.size());
        if (added) groups.emplace_back();
        // The map holds positions, not pointers, because `groups` moves its elements as it grows.
        // Rows named a, b, a go to positions 0, 1, 0.
        groups[entry->second].push_back(row);
    }
    return groups;
}

bool CsvTable::IsUsableConfigName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace quorin
