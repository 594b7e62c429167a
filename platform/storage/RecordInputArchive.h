#pragma once

#include <bit>
#include <cereal/cereal.hpp>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/runtime/Bytes.h"
#include "platform/storage/RecordOutputArchive.h"

namespace quorin {

// cereal archive that reads what RecordOutputArchive wrote, from bytes in memory. It never
// reads past the end and never believes a count that the remaining bytes cannot hold, so
// damaged data gives a cereal::Exception, not a crash or a huge allocation.
class RecordInputArchive : public cereal::InputArchive<RecordInputArchive, cereal::AllowEmptyClassElision> {
public:
    explicit RecordInputArchive(ByteView bytes) : InputArchive(this), bytes_(bytes) {}

    void LoadBytes(void* data, std::size_t size) {
        if (size > Remaining()) throw cereal::Exception("the data ends early");
        if (size > 0) std::memcpy(data, bytes_.data() + position_, size);
        position_ += size;
    }
    template <class U>
    U LoadUnsigned() {
        std::uint8_t raw[sizeof(U)];
        LoadBytes(raw, sizeof raw);
        U value = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            value |= static_cast<U>(static_cast<U>(raw[i]) << (8 * i));
        }
        return value;
    }
    std::size_t Remaining() const { return bytes_.size() - position_; }

private:
    ByteView bytes_;
    std::size_t position_ = 0;
};

template <record_archive::Arithmetic T>
void CEREAL_LOAD_FUNCTION_NAME(RecordInputArchive& archive, T& value) {
    static_assert(sizeof(T) <= 8, "long double has no portable binary form");
    if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t raw = archive.LoadUnsigned<std::uint8_t>();
        if (raw > 1) throw cereal::Exception("a true/false value holds " + std::to_string(raw));
        value = raw == 1;
    } else {
        value = std::bit_cast<T>(archive.LoadUnsigned<record_archive::SameSizeUnsigned<T>>());
    }
}

template <class T>
void CEREAL_LOAD_FUNCTION_NAME(RecordInputArchive& archive, cereal::SizeTag<T>& tag) {
    archive(tag.size);
    // Every element takes at least one byte, so a larger count is damage.
    if (tag.size > archive.Remaining()) {
        throw cereal::Exception("a count of " + std::to_string(tag.size) + " is more than the data holds");
    }
}

template <record_archive::ByteSized T>
void CEREAL_LOAD_FUNCTION_NAME(RecordInputArchive& archive, cereal::BinaryData<T>& data) {
    archive.LoadBytes(data.data, static_cast<std::size_t>(data.size));
}

}  // namespace quorin
