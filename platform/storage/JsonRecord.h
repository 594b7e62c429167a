#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/storage/FieldRecord.h"
#include "platform/storage/JsonText.h"

namespace quorin {

enum class JsonLayout {
    OneLine,   // {"highestLevel":1,"highestScore":42}
    Indented,  // one member per line, four spaces per level
};

// Records as JSON text, by field name, in field order (see FieldRecord.h). Maps are
// neither written nor read. Reading starts from the record it is given (as constructed, as a
// rule): a key that is missing leaves the field alone, keys the record does not know are
// ignored, and so is null (what a NaN or infinite number is written as). A float is written
// as its shortest decimal form ("0.1" for 0.1f) and reads back bit for bit. Strings are
// UTF-8; an invalid byte sequence is written as U+FFFD.
class JsonRecord {
public:
    template <FieldRecord T>
    static std::string Write(const T& record, JsonLayout layout = JsonLayout::OneLine) {
        const nlohmann::ordered_json object = ObjectOf(record);
        return object.dump(layout == JsonLayout::Indented ? 4 : -1, ' ', false,
                           nlohmann::ordered_json::error_handler_t::replace);
    }

    // Fills `record` from `text`, which must be one JSON object. On failure `record` is left
    // as it was and `error` says what is wrong and where ("levels[1].targetScore should be
    // a number").
    template <FieldRecord T>
    static bool Read(std::string_view text, T& record, std::string& error) {
        nlohmann::json root;
        try {
            root = JsonText::Parse(text);
        } catch (const nlohmann::json::exception& failure) {
            error = failure.what();
            return false;
        }
        if (!root.is_object()) {
            error = "the text is not a JSON object";
            return false;
        }
        T scratch = record;
        std::string where;
        if (!ReadObject(root, scratch, where, error)) {
            error = where + " " + error;
            return false;
        }
        record = std::move(scratch);
        return true;
    }

    // The double whose shortest form is the float's shortest form (0.1f -> 0.1), so the text
    // is short and converting it back to float gives the same bits. For two floats (of all
    // four billion) the shortest digits read as a double lie so close to a midpoint between
    // floats that the double rounds to the neighbour (7.038531e-26); those are written as
    // their exact value instead.
    static double FloatAsDouble(float value) {
        if (!std::isfinite(value)) return value;
        char digits[32];
        auto written = std::to_chars(digits, digits + sizeof digits, value);
        double wide = value;
        std::from_chars(digits, written.ptr, wide);
        if (static_cast<float>(wide) != value) return static_cast<double>(value);
        return wide;
    }

private:
    template <FieldRecord T>
    static nlohmann::ordered_json ObjectOf(const T& record) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        auto writeField = [&object](const char* name, const auto& field) {
            using Field = std::remove_cvref_t<decltype(field)>;
            if constexpr (!record_kinds::IsMap<Field>::value) object[name] = ValueOf(field);
        };
        // The walk only reads the fields.
        const_cast<T&>(record).DescribeFields(writeField);
        return object;
    }

    template <class V>
    static nlohmann::ordered_json ValueOf(const V& value) {
        if constexpr (std::is_same_v<V, bool>) {
            return value;
        } else if constexpr (std::is_enum_v<V>) {
            return static_cast<std::underlying_type_t<V>>(value);
        } else if constexpr (std::is_integral_v<V>) {
            return value;
        } else if constexpr (std::is_same_v<V, float>) {
            return FloatAsDouble(value);
        } else if constexpr (std::is_same_v<V, double>) {
            return value;
        } else if constexpr (std::is_same_v<V, std::string>) {
            return value;
        } else if constexpr (FieldRecord<V>) {
            return ObjectOf(value);
        } else if constexpr (record_kinds::IsOptional<V>::value) {
            return value ? ValueOf(*value) : nlohmann::ordered_json(nullptr);
        } else if constexpr (record_kinds::IsVector<V>::value) {
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            for (const typename V::value_type& element : value) array.push_back(ValueOf(element));
            return array;
        } else {
            static_assert(record_kinds::kUnsupported<V>, "this field kind cannot be written as JSON");
        }
    }

    // Joins a failing child's place to its parent's: "levels" + "[1]" + "targetScore".
    static void Prefix(std::string& where, const std::string& part) {
        if (where.empty()) {
            where = part;
        } else {
            where = part + (where.front() == '[' ? "" : ".") + where;
        }
    }

    template <FieldRecord T>
    static bool ReadObject(const nlohmann::json& object, T& record, std::string& where, std::string& error) {
        bool ok = true;
        auto readField = [&](const char* name, auto& field) {
            using Field = std::remove_cvref_t<decltype(field)>;
            if constexpr (!record_kinds::IsMap<Field>::value) {
                if (!ok) return;
                auto found = object.find(name);
                if (found == object.end()) return;
                if (found->is_null() && !record_kinds::IsOptional<Field>::value) return;
                if (!ReadValue(*found, field, where, error)) {
                    Prefix(where, name);
                    ok = false;
                }
            }
        };
        record.DescribeFields(readField);
        return ok;
    }

    template <class V>
    static bool ReadInteger(const nlohmann::json& value, V& out, std::string& error) {
        using Limits = std::numeric_limits<V>;
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(Limits::max())) return OutOfRange(error);
            out = static_cast<V>(number);
            return true;
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<V>) {
                if (number < 0 || static_cast<std::uint64_t>(number) > Limits::max()) return OutOfRange(error);
            } else {
                if (number < Limits::min() || number > Limits::max()) return OutOfRange(error);
            }
            out = static_cast<V>(number);
            return true;
        }
        if (value.is_number_float()) {
            // 4.0 is accepted for 4; 4.5 is not an integer.
            double number = value.get<double>();
            if (std::trunc(number) != number) {
                error = "should be an integer";
                return false;
            }
            if constexpr (std::is_unsigned_v<V>) {
                if (!(number >= 0 && number < 0x1p64)) return OutOfRange(error);
                auto wide = static_cast<std::uint64_t>(number);
                if (wide > Limits::max()) return OutOfRange(error);
                out = static_cast<V>(wide);
            } else {
                if (!(number >= -0x1p63 && number < 0x1p63)) return OutOfRange(error);
                auto wide = static_cast<std::int64_t>(number);
                if (wide < Limits::min() || wide > Limits::max()) return OutOfRange(error);
                out = static_cast<V>(wide);
            }
            return true;
        }
        error = "should be an integer";
        return false;
    }

    static bool OutOfRange(std::string& error) {
        error = "is out of range";
        return false;
    }

    template <class V>
    static bool ReadValue(const nlohmann::json& value, V& out, std::string& where, std::string& error) {
        if constexpr (std::is_same_v<V, bool>) {
            if (!value.is_boolean()) {
                error = "should be true or false";
                return false;
            }
            out = value.get<bool>();
            return true;
        } else if constexpr (std::is_enum_v<V>) {
            std::underlying_type_t<V> number{};
            if (!ReadInteger(value, number, error)) return false;
            out = static_cast<V>(number);
            return true;
        } else if constexpr (std::is_integral_v<V>) {
            return ReadInteger(value, out, error);
        } else if constexpr (std::is_floating_point_v<V>) {
            if (!value.is_number()) {
                error = "should be a number";
                return false;
            }
            double number = value.get<double>();
            if constexpr (std::is_same_v<V, float>) {
                // Beyond this a double no longer rounds to a finite float.
                if (!std::isfinite(number) || std::abs(number) >= 0x1.ffffffp127) return OutOfRange(error);
            } else if (!std::isfinite(number)) {
                return OutOfRange(error);
            }
            out = static_cast<V>(number);
            return true;
        } else if constexpr (std::is_same_v<V, std::string>) {
            if (!value.is_string()) {
                error = "should be a string";
                return false;
            }
            out = value.get<std::string>();
            return true;
        } else if constexpr (FieldRecord<V>) {
            if (!value.is_object()) {
                error = "should be an object";
                return false;
            }
            return ReadObject(value, out, where, error);
        } else if constexpr (record_kinds::IsOptional<V>::value) {
            if (value.is_null()) {
                out.reset();
                return true;
            }
            typename V::value_type inner = out ? *out : typename V::value_type{};
            if (!ReadValue(value, inner, where, error)) return false;
            out = std::move(inner);
            return true;
        } else if constexpr (record_kinds::IsVector<V>::value) {
            if (!value.is_array()) {
                error = "should be an array";
                return false;
            }
            V elements;
            elements.reserve(value.size());
            for (size_t index = 0; index < value.size(); ++index) {
                typename V::value_type element{};
                if (!value[index].is_null() && !ReadValue(value[index], element, where, error)) {
                    Prefix(where, "[" + std::to_string(index) + "]");
                    return false;
                }
                elements.push_back(std::move(element));
            }
            out = std::move(elements);
            return true;
        } else {
            static_assert(record_kinds::kUnsupported<V>, "this field kind cannot be read from JSON");
        }
    }
};

}  // namespace quorin
