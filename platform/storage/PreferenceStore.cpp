/*
 * Keeps the preferences in one in-memory map from key to an int, float or string, and writes them
 * out as one JSON file. Every access goes through Loaded, which reads the file on first use.
 * Setters and deletes change only the map, and nothing reaches the disk until Save writes all of
 * it. A world reset drops the map with any unsaved changes, and the next access reads the file
 * again.
 */
#include "platform/storage/PreferenceStore.h"

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/runtime/Log.h"
#include "platform/runtime/World.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/JsonText.h"

namespace quorin {
namespace {

using Value = std::variant<int, float, std::string>;
using Values = std::map<std::string, Value, std::less<>>;

// File form: {"ints": {key: int}, "floats": {key: number}, "strings": {key: text}}.
// A float that JSON cannot hold as a number is kept as text: "NaN", "Infinity", "-Infinity".
constexpr std::string_view kInts = "ints";
constexpr std::string_view kFloats = "floats";
constexpr std::string_view kStrings = "strings";

// NaN has to be tested first: it compares false with 0 and would otherwise come out as
// "-Infinity".
std::string NonFiniteText(float value) {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "Infinity" : "-Infinity";
}

// Only the three exact spellings match; for any other text `value` is left alone.
bool NonFiniteFromText(const std::string& text, float& value) {
    if (text == "NaN") {
        value = std::numeric_limits<float>::quiet_NaN();
    } else if (text == "Infinity") {
        value = std::numeric_limits<float>::infinity();
    } else if (text == "-Infinity") {
        value = -std::numeric_limits<float>::infinity();
    } else {
        return false;
    }
    return true;
}

struct StoreState {
    bool loaded = false;
    Values values;
};

// A function-local static is built on first call, so it is ready whichever static initialiser asks
// for it first.
StoreState& State() {
    static StoreState state;
    return state;
}

// The comma expression gives the registration a variable to initialise, so it runs during static
// initialisation. The reset also clears `loaded`, which is what makes the next access read the
// file again.
[[maybe_unused]] const bool forgottenWithTheWorld = (World::Attach(WorldPart::Preferences, [] { State() = {}; }), true);

bool Damaged(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

// Reads one section into `values`; false with the reason for anything that is not as written.
bool ReadSection(const nlohmann::json& root, std::string_view section, Values& values, std::string& error) {
    auto found = root.find(section);
    // A missing section counts as empty.
    if (found == root.end()) return true;
    if (!found->is_object()) return Damaged(error, "\"" + std::string(section) + "\" is not an object");
    for (const auto& [key, item] : found->items()) {
        Value value;
        if (section == kInts) {
            // The number must be written as an integer: 4.0 parses as a float and is refused here,
            // though JsonRecord would take it.
            if (!item.is_number_integer()) return Damaged(error, "the int \"" + key + "\" is not an integer");
            // Non-negative numbers parse as unsigned; read them so, or 2^64 - 1 would pass as -1.
            const bool inRange = item.is_number_unsigned()
                                     ? item.get<std::uint64_t>() <= INT32_MAX
                                     : item.get<std::int64_t>() >= INT32_MIN && item.get<std::int64_t>() <= INT32_MAX;
            auto number = item.get<std::int64_t>();
            if (!inRange) {
                return Damaged(error, "the int \"" + key + "\" is out of range");
            }
            value = static_cast<int>(number);
        } else if (section == kFloats) {
            float special = 0;
            // Any other text falls through to the number check and is refused there.
            if (item.is_string() && NonFiniteFromText(item.get<std::string>(), special)) {
                value = special;
            } else {
                if (!item.is_number()) return Damaged(error, "the float \"" + key + "\" is not a number");
                double number = item.get<double>();
                // The limit is halfway between the largest float and 2^128. A double below it
                // rounds to a finite float; from the limit on it would become infinite.
                if (!std::isfinite(number) || std::abs(number) >= 0x1.ffffffp127) {
                    return Damaged(error, "the float \"" + key + "\" is out of range");
                }
                value = static_cast<float>(number);
            }
        } else {
            if (!item.is_string()) return Damaged(error, "the string \"" + key + "\" is not a string");
            value = item.get<std::string>();
        }
        // All sections share one map, so a key may stand in only one of them: {"ints": {"a": 1},
        // "floats": {"a": 2}} is refused. A key repeated within one section does not get here
        // twice, as the parser has already kept its last value.
        if (!values.emplace(key, std::move(value)).second) {
            return Damaged(error, "the key \"" + key + "\" holds two values");
        }
    }
    return true;
}

bool Parse(const std::string& text, Values& values, std::string& error) {
    nlohmann::json root;
    try {
        root = JsonText::Parse(text);
    } catch (const nlohmann::json::exception& failure) {
        return Damaged(error, failure.what());
    }
    if (!root.is_object()) return Damaged(error, "the text is not a JSON object");
    return ReadSection(root, kInts, values, error) && ReadSection(root, kFloats, values, error) &&
           ReadSection(root, kStrings, values, error);
}

Values& Loaded() {
    StoreState& state = State();
    if (state.loaded) return state.values;
    // Set before reading, so a missing or damaged file is tried and reported once, and later calls
    // go on with the empty map.
    state.loaded = true;
    const std::filesystem::path path = DataFolders::Writable() / std::string(PreferenceStore::kFileName);
    // What saves killed half way left beside the file goes at the first use.
    RemoveAtomicWriteLeftovers(path);
    std::string text;
    std::string error;
    bool missing = false;
    if (!FileContents::ReadText(path, text, error, &missing)) {
        if (!missing) Log::Error("Preferences could not be read, starting empty: " + error);
        return state.values;
    }
    // Parsed into a local map, because a failure in a later section leaves the earlier ones
    // already filled in.
    Values values;
    if (!Parse(text, values, error)) {
        Log::Error("Preferences in " + path.string() + " are damaged, starting empty: " + error);
        return state.values;
    }
    state.values = std::move(values);
    return state.values;
}

// Null means either no such key or a value of another type. After SetInt("volume", 3),
// GetFloat("volume", 0.5f) gives 0.5 although HasKey says true. The pointer goes into the map, so
// use it before the entry is changed or erased.
template <class T>
const T* Find(std::string_view key) {
    Values& values = Loaded();
    auto found = values.find(key);
    return found == values.end() ? nullptr : std::get_if<T>(&found->second);
}

void Set(std::string_view key, Value value) {
    Values& values = Loaded();
    auto found = values.find(key);
    if (found == values.end()) {
        values.emplace(std::string(key), std::move(value));
    } else {
        // The new value replaces the old one whatever its type, so a key never holds two types.
        found->second = std::move(value);
    }
}

}  // namespace

void PreferenceStore::SetInt(std::string_view key, int value) { Set(key, value); }

void PreferenceStore::SetFloat(std::string_view key, float value) { Set(key, value); }

void PreferenceStore::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

int PreferenceStore::GetInt(std::string_view key, int defaultValue) {
    const int* value = Find<int>(key);
    return value ? *value : defaultValue;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) {
    const float* value = Find<float>(key);
    return value ? *value : defaultValue;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* value = Find<std::string>(key);
    return value ? *value : std::string(defaultValue);
}

bool PreferenceStore::HasKey(std::string_view key) { return Loaded().contains(key); }

void PreferenceStore::DeleteKey(std::string_view key) {
    Values& values = Loaded();
    auto found = values.find(key);
    if (found != values.end()) values.erase(found);
}

// `loaded` stays true, so the old values are not read back from the file.
void PreferenceStore::DeleteAll() { Loaded().clear(); }

bool PreferenceStore::Save() {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    // Creating the sections first fixes their order and writes the empty ones too.
    for (std::string_view section : {kInts, kFloats, kStrings}) root[section] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : Loaded()) {
        if (const int* number = std::get_if<int>(&value)) {
            root[kInts][key] = *number;
        } else if (const float* real = std::get_if<float>(&value)) {
            // A non-finite number would be dumped as null, which ReadSection refuses, and the
            // whole file would then count as damaged.
            if (std::isfinite(*real)) {
                // Written this way 0.1f appears as 0.1, not as 0.10000000149011612.
                root[kFloats][key] = JsonRecord::FloatAsDouble(*real);
            } else {
                root[kFloats][key] = NonFiniteText(*real);
            }
        } else {
            root[kStrings][key] = std::get<std::string>(value);
        }
    }
    // With `replace`, a string that is not valid UTF-8 gets U+FFFD for its bad bytes; the default
    // handler would throw.
    const std::string text = root.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::filesystem::path path;
    std::string error;
    // WritableFile goes first, since it fills `path` and creates the folder; `error` comes from
    // whichever step failed.
    if (!DataFolders::WritableFile(kFileName, path, error) || !WriteFileAtomically(path, text, error)) {
        Log::Error("Preferences could not be saved: " + error);
        return false;
    }
    return true;
}

}  // namespace quorin
