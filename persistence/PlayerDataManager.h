#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Singleton.h"
#include "persistence/PlayerDataError.h"
#include "persistence/PlayerProgress.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/TypeName.h"
#include "platform/storage/FieldRecord.h"
#include "platform/storage/PreferenceStore.h"

namespace quorin {

// A second store for player data, beside the JSON progress file: the whole progress record
// (maps included) in the binary file "playerProgress.dat" of the writable data folder, and
// small named values in the PreferenceStore. Nothing in the game calls it yet.
//
// Binary file failures are not swallowed: SavePlayerProgress and LoadPlayerProgress throw
// PlayerDataError (after the file is closed) when the file cannot be written, or holds damaged
// data or another record. A missing file is no failure: it loads as a fresh record. The file
// is replaced atomically, so a failed save leaves the previous one whole.
//
// Typed values: int, float, std::string and bool (kept as the int 1 or 0; only 1 reads as
// true). Texts may also be given as std::string_view or const char*. A value that can be
// nothing (a null pointer of any type, an empty std::optional) is refused with "Cannot save
// null data.", before its type is looked at. Other types are refused with an error naming the
// type. Type names in messages are the C++ ones: "int", "float", "string", "bool", and for
// other types the compiler's name ("double"). A text read from a missing key is empty text: a
// std::string cannot be nothing.
//
// Overloads: SavePlayerData("Mia", 120) is the player score (stored under "Mia_Score"); to
// store an int under the name itself, say the type: SavePlayerData<int>("lives", 3).
class PlayerDataManager : public Singleton<PlayerDataManager> {
public:
    static constexpr std::string_view kProgressFileName = "playerProgress.dat";

    // Logs "Player progress saved." when the file is written; throws PlayerDataError if not.
    void SavePlayerProgress(const PlayerProgress& progress);
    // The record in the file; a fresh one (with a warning) when there is no file. Throws
    // PlayerDataError when the file cannot be read or is not a progress record.
    PlayerProgress LoadPlayerProgress();

    // Player name + "_Score" and + "_Name"; both saves write the store out, clearing does not.
    void SavePlayerData(std::string_view playerName, int score);
    void SavePlayerData(std::string_view playerName);
    int LoadPlayerScore(std::string_view playerName);
    std::string LoadPlayerName(std::string_view playerName);
    void ClearPlayerScore(std::string_view playerName);
    void ClearPlayerName(std::string_view playerName);

    template <class T>
    void SavePlayerData(std::string_view dataName, const T& data);
    template <class T>
    T GetPlayerData(std::string_view dataName);
    // 0, 0.0f, false, empty text (a text that is nothing cannot be returned by value).
    template <class T>
    static T GetDefaultValue() {
        return T{};
    }

    // The name a message gives a type ("int", "string", "double").
    template <class T>
    static std::string TypeNameOf();

private:
    static void LogUnsupported(std::string_view typeName);
    static void WriteOut();
    // Once per manager: clears what killed saves of the binary file left beside it.
    void FirstUse();
    bool used_ = false;
};

template <class T>
std::string PlayerDataManager::TypeNameOf() {
    if constexpr (std::is_same_v<T, int>) return "int";
    if constexpr (std::is_same_v<T, float>) return "float";
    if constexpr (std::is_same_v<T, bool>) return "bool";
    if constexpr (std::is_same_v<T, std::string>) return "string";
    return std::string(TypeName<T>());
}

template <class T>
void PlayerDataManager::SavePlayerData(std::string_view dataName, const T& data) {
    using Value = std::decay_t<T>;
    if constexpr (record_kinds::IsOptional<Value>::value) {
        if (!data) {
            Log::Error("Cannot save null data.");
            return;
        }
        SavePlayerData<typename Value::value_type>(dataName, *data);
        return;
    } else if constexpr (std::is_pointer_v<Value> || std::is_null_pointer_v<Value>) {
        // Nothing is refused as nothing, whatever it would point at; a text array is never null.
        if constexpr (!std::is_array_v<T>) {
            if (data == nullptr) {
                Log::Error("Cannot save null data.");
                return;
            }
        }
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Value>>, char>) {
            PreferenceStore::SetString(dataName, std::string(data));
        } else {
            LogUnsupported(TypeNameOf<Value>());
            return;
        }
    } else if constexpr (std::is_same_v<Value, bool>) {
        PreferenceStore::SetInt(dataName, data ? 1 : 0);
    } else if constexpr (std::is_same_v<Value, int>) {
        PreferenceStore::SetInt(dataName, data);
    } else if constexpr (std::is_same_v<Value, float>) {
        PreferenceStore::SetFloat(dataName, data);
    } else if constexpr (std::is_same_v<Value, std::string> || std::is_same_v<Value, std::string_view>) {
        PreferenceStore::SetString(dataName, std::string(data));
    } else {
        LogUnsupported(TypeNameOf<Value>());
        return;
    }
    WriteOut();
}

template <class T>
T PlayerDataManager::GetPlayerData(std::string_view dataName) {
    if (!PreferenceStore::HasKey(dataName)) {
        Log::Warning("No data found for " + std::string(dataName) + " of type " + TypeNameOf<T>() + ".");
        return GetDefaultValue<T>();
    }
    if constexpr (std::is_same_v<T, bool>) {
        return PreferenceStore::GetInt(dataName) == 1;
    } else if constexpr (std::is_same_v<T, int>) {
        return PreferenceStore::GetInt(dataName);
    } else if constexpr (std::is_same_v<T, float>) {
        return PreferenceStore::GetFloat(dataName);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return PreferenceStore::GetString(dataName);
    } else {
        LogUnsupported(TypeNameOf<T>());
        return GetDefaultValue<T>();
    }
}

}  // namespace quorin
