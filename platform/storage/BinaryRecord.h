#pragma once

#include <cereal/cereal.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/unordered_map.hpp>
#include <cereal/types/vector.hpp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#include "platform/runtime/Bytes.h"
#include "platform/storage/FieldRecord.h"
#include "platform/storage/RecordInputArchive.h"
#include "platform/storage/RecordOutputArchive.h"

namespace quorin {

template <class A>
concept RecordArchive = std::same_as<A, RecordOutputArchive> || std::same_as<A, RecordInputArchive>;

namespace record_archive {

template <class Archive>
struct EachField {
    Archive& archive;
    template <class Value>
    void operator()(const char*, Value& field) {
        archive(field);
    }
};

}  // namespace record_archive

template <RecordArchive Archive, class T>
void CEREAL_SERIALIZE_FUNCTION_NAME(Archive& archive, cereal::NameValuePair<T>& pair) {
    archive(pair.value);
}

// A record's fields in their listed order; found by cereal through the archive's namespace,
// wherever the record itself is declared.
template <RecordArchive Archive, FieldRecord T>
void CEREAL_SERIALIZE_FUNCTION_NAME(Archive& archive, T& record) {
    record_archive::EachField<Archive> each{archive};
    record.DescribeFields(each);
}

// Whole records as bytes, maps included (see FieldRecord.h), for the player's binary files.
//
// File form: "QDRB", format version (u32), payload length (u64), FNV-1a checksum of the
// payload (u64), then the payload: the record's layout (its field names and kinds, so a file
// of another record, or of an older layout, is told apart) and the fields, all little-endian.
// Reading fails with a reason for any damage: a wrong or missing header, a truncated or
// longer file, a checksum that does not match, a layout that differs, a count the data
// cannot hold. Records must not contain themselves.
class BinaryRecord {
public:
    static constexpr char kMagic[4] = {'Q', 'D', 'R', 'B'};
    static constexpr std::uint32_t kFormatVersion = 1;
    static constexpr std::size_t kHeaderSize = 4 + 4 + 8 + 8;

    template <FieldRecord T>
    static Bytes Write(const T& record) {
        Bytes payload;
        {
            RecordOutputArchive archive(payload);
            archive(LayoutOf<T>(), const_cast<T&>(record));
        }
        Bytes bytes;
        bytes.reserve(kHeaderSize + payload.size());
        RecordOutputArchive header(bytes);
        header.SaveBytes(kMagic, sizeof kMagic);
        header.SaveUnsigned(kFormatVersion);
        header.SaveUnsigned(static_cast<std::uint64_t>(payload.size()));
        header.SaveUnsigned(Checksum(payload));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    // Fills `record` from `bytes`; on failure it is left as it was and `error` says why.
    template <FieldRecord T>
    static bool Read(ByteView bytes, T& record, std::string& error) {
        ByteView payload;
        if (!CheckHeader(bytes, payload, error)) return false;
        T scratch = record;
        try {
            RecordInputArchive archive(payload);
            std::string layout;
            archive(layout);
            if (layout != LayoutOf<T>()) {
                error = "the data holds another kind of record";
                return false;
            }
            archive(scratch);
            if (archive.Remaining() != 0) {
                error = "the data goes on after the record";
                return false;
            }
        } catch (const std::exception& failure) {
            error = std::string("the data is damaged: ") + failure.what();
            return false;
        }
        record = std::move(scratch);
        return true;
    }

    // Written with WriteFileAtomically: the old file stays whole if the write fails.
    template <FieldRecord T>
    static bool WriteFile(const std::filesystem::path& path, const T& record, std::string& error) {
        return WriteBytes(path, Write(record), error);
    }
    // `missing`, when given, tells a file that is not there from one that is damaged.
    template <FieldRecord T>
    static bool ReadFile(const std::filesystem::path& path, T& record, std::string& error, bool* missing = nullptr) {
        Bytes bytes;
        if (!ReadBytes(path, bytes, error, missing)) return false;
        if (Read(bytes, record, error)) return true;
        error = path.string() + ": " + error;
        return false;
    }

    // The record's field names and kinds, as stored at the start of the payload:
    // "(highestLevel:i32,levelScores:{i32:f32})".
    template <class V>
    static const std::string& LayoutOf() {
        static const std::string layout = [] {
            std::string text;
            AppendLayout<V>(text);
            return text;
        }();
        return layout;
    }

    static std::uint64_t Checksum(ByteView bytes);

private:
    static bool CheckHeader(ByteView bytes, ByteView& payload, std::string& error);
    static bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes, std::string& error);
    static bool ReadBytes(const std::filesystem::path& path, Bytes& bytes, std::string& error, bool* missing);

    struct LayoutOfFields {
        std::string& text;
        bool first = true;
        template <class Value>
        void operator()(const char* name, Value&) {
            text += first ? "" : ",";
            first = false;
            text += name;
            text += ":";
            AppendLayout<Value>(text);
        }
    };

    template <class V>
    static void AppendLayout(std::string& text) {
        if constexpr (std::is_same_v<V, bool>) {
            text += "b";
        } else if constexpr (std::is_enum_v<V>) {
            text += "e" + std::to_string(8 * sizeof(V));
        } else if constexpr (std::is_integral_v<V>) {
            text += (std::is_signed_v<V> ? "i" : "u") + std::to_string(8 * sizeof(V));
        } else if constexpr (std::is_floating_point_v<V>) {
            text += "f" + std::to_string(8 * sizeof(V));
        } else if constexpr (std::is_same_v<V, std::string>) {
            text += "s";
        } else if constexpr (FieldRecord<V>) {
            LayoutOfFields each{text};
            V probe{};
            text += "(";
            probe.DescribeFields(each);
            text += ")";
        } else if constexpr (record_kinds::IsOptional<V>::value) {
            text += "?";
            AppendLayout<typename V::value_type>(text);
        } else if constexpr (record_kinds::IsVector<V>::value) {
            text += "[";
            AppendLayout<typename V::value_type>(text);
            text += "]";
        } else if constexpr (record_kinds::IsMap<V>::value) {
            text += "{";
            AppendLayout<typename V::key_type>(text);
            text += ":";
            AppendLayout<typename V::mapped_type>(text);
            text += "}";
        } else {
            static_assert(record_kinds::kUnsupported<V>, "this field kind has no binary form");
        }
    }
};

}  // namespace quorin

CEREAL_SETUP_ARCHIVE_TRAITS(quorin::RecordInputArchive, quorin::RecordOutputArchive)
