#pragma once

#include <bit>
#include <cereal/cereal.hpp>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/runtime/Bytes.h"

namespace quorin {

// cereal archive that writes little-endian bytes whatever the machine, so a save moves
// between machines. Used by BinaryRecord, which reads it back with RecordInputArchive.
class RecordOutputArchive : public cereal::OutputArchive<RecordOutputArchive, cereal::AllowEmptyClassElision> {
public:
    explicit RecordOutputArchive(Bytes& bytes) : OutputArchive(this), bytes_(bytes) {}

    void SaveBytes(const void* data, std::size_t size) {
        auto begin = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), begin, begin + size);
    }
    template <class U>
    void SaveUnsigned(U value) {
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

private:
    Bytes& bytes_;
};

namespace record_archive {

template <class T>
using SameSizeUnsigned =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <class T>
concept Arithmetic = std::is_arithmetic_v<T>;

template <class T>
concept ByteSized = sizeof(std::remove_cv_t<std::remove_pointer_t<T>>) == 1;

}  // namespace record_archive

template <record_archive::Arithmetic T>
void CEREAL_SAVE_FUNCTION_NAME(RecordOutputArchive& archive, const T& value) {
    static_assert(sizeof(T) <= 8, "long double has no portable binary form");
    if constexpr (std::is_same_v<T, bool>) {
        archive.SaveUnsigned<std::uint8_t>(value ? 1 : 0);
    } else {
        archive.SaveUnsigned(std::bit_cast<record_archive::SameSizeUnsigned<T>>(value));
    }
}

template <class T>
void CEREAL_SAVE_FUNCTION_NAME(RecordOutputArchive& archive, const cereal::SizeTag<T>& tag) {
    archive(tag.size);
}

// Raw runs only for bytes (text); wider numbers go one by one so their byte order is fixed.
template <record_archive::ByteSized T>
void CEREAL_SAVE_FUNCTION_NAME(RecordOutputArchive& archive, const cereal::BinaryData<T>& data) {
    archive.SaveBytes(data.data, static_cast<std::size_t>(data.size));
}

}  // namespace quorin
