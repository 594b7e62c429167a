#pragma once

#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace quorin {

// A record lists its public fields once, in order, and both record serializers walk that list:
//
//   struct PlayerProgress {
//       int highestLevel = 0;
//       std::map<int, float> levelScores;
//       template <class Fields>
//       void DescribeFields(Fields& f) {
//           f("highestLevel", highestLevel);
//           f("levelScores", levelScores);
//       }
//   };
//
// Field kinds: integers, enums, bool, float, double, std::string, nested records,
// std::vector and std::optional of any of these, and std::map / std::unordered_map (which
// only the binary serializer keeps). Records are default-constructible and copyable; the
// serializers only read the fields when writing, though DescribeFields is not const.
struct RecordFieldProbe {
    template <class Value>
    void operator()(const char*, Value&) {}
};

template <class T>
concept FieldRecord = requires(T& record, RecordFieldProbe& probe) {
    record.DescribeFields(probe);
};

namespace record_kinds {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class>
inline constexpr bool kUnsupported = false;

}  // namespace record_kinds
}  // namespace quorin
