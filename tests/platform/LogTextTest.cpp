#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/runtime/Log.h"

namespace quorin {
namespace {

using namespace std::string_view_literals;

// What reaches the terminal of a log line: text as it is, whatever is not text escaped byte by
// byte, so that garbage read from a damaged save file shows as what it is.
TEST(LogTextTest, OnlyWhatIsNotTextIsEscaped) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"Progress saved to: /home/a/playerProgress.json", "Progress saved to: /home/a/playerProgress.json"},
        {"关卡 1 胜利!", "关卡 1 胜利!"},
        {"tabs\tand\nlines", "tabs\tand\nlines"},
        {"", ""},
        {"a bell \x07 and an escape \x1b[2J", "a bell \\x07 and an escape \\x1B[2J"},
        {"delete \x7f", "delete \\x7F"},
        {"last read: '\xfd}'", "last read: '\\xFD}'"},
        {"a stray continuation \x80 byte", "a stray continuation \\x80 byte"},
        {"cut short \xe5\x85", "cut short \\xE5\\x85"},
        {"overlong \xc0\xaf slash", "overlong \\xC0\\xAF slash"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"past the last code point \xf4\x90\x80\x80", "past the last code point \\xF4\\x90\\x80\\x80"},
        {"nul \0 inside"sv, "nul \\x00 inside"},
        {"\xe5\x85\xb3 then \x01 then \xe5\x8d\xa1", "\xe5\x85\xb3 then \\x01 then \xe5\x8d\xa1"},
    };
    for (const Case& c : cases) {
        std::string buffer;
        EXPECT_EQ(PrintableLogText(c.text, buffer), c.shown) << c.text;
    }
}

TEST(LogTextTest, CleanTextIsGivenBackWithoutACopy) {
    const std::string_view text = "关卡配置为空或无效！";
    std::string buffer;
    const std::string_view shown = PrintableLogText(text, buffer);
    EXPECT_EQ(shown.data(), text.data());
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace quorin
