#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"

namespace quorin {
namespace {

using ::testing::StartsWith;

struct LocalRecord {};

template <class T>
struct Outer {
    struct Inner {};
};

TEST(TypeNameTest, NamesTheClassWithoutItsQualifiersButKeepsItsTemplateArguments) {
    EXPECT_EQ(TypeName<SceneNode>(), "SceneNode");
    EXPECT_EQ(TypeName<LocalRecord>(), "LocalRecord");
    EXPECT_EQ(TypeName<double>(), "double");
    EXPECT_EQ(TypeName<std::vector<int>>(), "vector<int>");
    // The last "::" inside the arguments is not the class's own: the name is still the map's.
    using Table = std::map<int, std::vector<int>>;
    EXPECT_THAT(std::string(TypeName<Table>()), StartsWith("map<int, std::vector<int>"));
    // A class inside a class template is named by its own name.
    EXPECT_EQ(TypeName<Outer<int>::Inner>(), "Inner");
}

TEST(TypeNameTest, TheQualifiedNameKeepsEveryQualifier) {
    EXPECT_EQ(QualifiedTypeName<SceneNode>(), "quorin::SceneNode");
    // Compilers spell the anonymous namespace each their own way.
    EXPECT_THAT(std::string(QualifiedTypeName<Outer<int>::Inner>()),
                ::testing::AllOf(StartsWith("quorin::"), ::testing::EndsWith("::Outer<int>::Inner")));
}

}  // namespace
}  // namespace quorin
