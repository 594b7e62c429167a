#include <gtest/gtest.h>

#include "platform/net/Uri.h"

namespace quorin {
namespace {

struct NormalCase {
    const char* text;
    const char* normalized;
};

class UriNormalizationTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(UriNormalizationTest, GivesTheNormalForm) {
    std::string error;
    std::optional<Uri> uri = Uri::Parse(GetParam().text, error);
    ASSERT_TRUE(uri) << error;
    EXPECT_EQ(uri->Normalized().ToString(), GetParam().normalized);
    // The normal form is a fixed point.
    std::optional<Uri> again = Uri::Parse(GetParam().normalized, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Normalized().ToString(), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Uris, UriNormalizationTest,
    ::testing::Values(
        NormalCase{"HTTP://Example.COM/AssetBundles/ui_assets", "http://example.com/AssetBundles/ui_assets"},
        NormalCase{"http://example.com:80/a", "http://example.com/a"},
        NormalCase{"https://example.com:443/a", "https://example.com/a"},
        NormalCase{"https://example.com:80/a", "https://example.com:80/a"},
        NormalCase{"http://example.com:8080/a", "http://example.com:8080/a"},
        NormalCase{"http://example.com:/a", "http://example.com/a"},
        NormalCase{"http://example.com:0080/a", "http://example.com/a"},
        NormalCase{"http://example.com", "http://example.com/"},
        NormalCase{"http://example.com?q", "http://example.com/?q"}, NormalCase{"http://a/b/c/./../../g", "http://a/g"},
        NormalCase{"http://a/b/c/../../../../g", "http://a/g"}, NormalCase{"http://a/b/./c/.", "http://a/b/c/"},
        NormalCase{"http://a/b/..", "http://a/"}, NormalCase{"http://a/b/c/%2E%2E/d", "http://a/b/d"},
        NormalCase{"http://a/%7Euser/%41%62%2d", "http://a/~user/Ab-"},
        NormalCase{"http://a/x%2fy%3a%c3%a9", "http://a/x%2Fy%3A%C3%A9"},
        NormalCase{"http://User%3a@EX%41MPLE.com/", "http://User%3A@example.com/"},
        NormalCase{"http://[2001:DB8::1]:80/", "http://[2001:db8::1]/"},
        NormalCase{"http://[::1]:8080", "http://[::1]:8080/"},
        NormalCase{"http://[::FFFF:192.0.2.1]/a", "http://[::ffff:192.0.2.1]/a"},
        NormalCase{"http://[V1.Quorin:x]/", "http://[v1.quorin:x]/"},
        NormalCase{"http://a/p?Q=%7e%2f#Frag%2e", "http://a/p?Q=~%2F#Frag."},
        NormalCase{"http://a/p?#", "http://a/p?#"}, NormalCase{"http://a/../b/?x=../y", "http://a/b/?x=../y"},
        NormalCase{"FILE:///data/Assets/./ui_assets", "file:///data/Assets/ui_assets"},
        NormalCase{"file:/data/../ui_assets", "file:/ui_assets"},
        NormalCase{"jar:file:///data/app/base.apk!/assets/../ui_assets",
                   "jar:file:///data/app/base.apk!/assets/../ui_assets"},
        NormalCase{"content://com.Quorin.Provider/Bundles/A%2fb", "content://com.quorin.provider/Bundles/A%2Fb"},
        NormalCase{"quorin-Dance+x.1:level/3", "quorin-dance+x.1:level/3"},
        NormalCase{"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
        NormalCase{"custom:/..//x", "custom:/.//x"}, NormalCase{"urn:isbn:0451450523", "urn:isbn:0451450523"},
        NormalCase{"c:/games/ui_assets", "c:/games/ui_assets"}));

TEST(UriTest, SplitsEveryPart) {
    std::string error;
    std::optional<Uri> uri = Uri::Parse("https://player:secret@cdn.example.com:8443/bundles/ui_assets?v=2#top", error);
    ASSERT_TRUE(uri) << error;
    EXPECT_EQ(uri->scheme, "https");
    EXPECT_TRUE(uri->hasAuthority);
    EXPECT_EQ(uri->userInfo, "player:secret");
    EXPECT_EQ(uri->host, "cdn.example.com");
    EXPECT_EQ(uri->port, "8443");
    EXPECT_EQ(uri->path, "/bundles/ui_assets");
    EXPECT_EQ(uri->query, "v=2");
    EXPECT_EQ(uri->fragment, "top");

    // Absent and empty parts are told apart.
    uri = Uri::Parse("file:///a", error);
    ASSERT_TRUE(uri) << error;
    EXPECT_TRUE(uri->hasAuthority);
    EXPECT_EQ(uri->host, "");
    EXPECT_FALSE(uri->userInfo);
    EXPECT_FALSE(uri->port);
    EXPECT_FALSE(uri->query);
    EXPECT_FALSE(uri->fragment);
    uri = Uri::Parse("jar:file:///base.apk!/assets/a", error);
    ASSERT_TRUE(uri) << error;
    EXPECT_FALSE(uri->hasAuthority);
    EXPECT_EQ(uri->path, "file:///base.apk!/assets/a");
}

TEST(UriTest, AZeroByteEndsNoIpLiteralEarly) {
    std::string error;
    EXPECT_FALSE(Uri::Parse(std::string_view("http://[::1\0]/", 14), error));
    EXPECT_NE(error.find("not an address"), std::string::npos) << error;
}

struct RejectedCase {
    const char* text;
    const char* reason;  // a piece of the reason
};

class UriRejectionTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(UriRejectionTest, RefusesWithTheReason) {
    std::string error;
    EXPECT_FALSE(Uri::Parse(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << "reason: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Uris, UriRejectionTest,
    ::testing::Values(
        RejectedCase{"", "empty"}, RejectedCase{"ui_assets", "relative reference"},
        RejectedCase{"plain words", "relative reference"}, RejectedCase{"AssetBundles/ui_assets", "relative reference"},
        RejectedCase{"/data/AssetBundles/ui_assets", "relative reference"},
        RejectedCase{"//example.com/a", "relative reference"}, RejectedCase{"?a:b", "relative reference"},
        RejectedCase{":nothing", "scheme is empty"}, RejectedCase{"1http://a/", "begin with a letter"},
        RejectedCase{"ht_tp://a/", "'_' is not allowed in the scheme"},
        RejectedCase{"http://a/b c", "0x20 is not allowed in the path (offset 10)"},
        RejectedCase{"http://a/b\\c", "'\\' is not allowed in the path"},
        RejectedCase{"http://a/\xc3\xa9", "0xC3 is not allowed in the path"},
        RejectedCase{"http://a/%4", "broken percent-encoding in the path"},
        RejectedCase{"http://a/%zz", "broken percent-encoding in the path"},
        RejectedCase{"http://a/?%", "broken percent-encoding in the query"},
        RejectedCase{"http://a/#x#y", "'#' is not allowed in the query or fragment"},
        RejectedCase{"http://a:8o/", "port holds 'o'"}, RejectedCase{"http://a:65536/", "out of range"},
        RejectedCase{"http://a b/", "0x20 is not allowed in the host"},
        RejectedCase{"http://x@y@z/", "'@' is not allowed in the host"},
        RejectedCase{"http://u[s@h/", "'[' is not allowed in the user info"},
        RejectedCase{"http://[::1/", "no closing ']'"}, RejectedCase{"http://[example]/", "not an address"},
        RejectedCase{"http://[::::]/", "not an address"}, RejectedCase{"http://[12345::1]/", "not an address"},
        RejectedCase{"http://[1:2:3:4:5:6:7:8:9]/", "not an address"},
        RejectedCase{"http://[1::2::3]/", "not an address"}, RejectedCase{"http://[::1.2.3]/", "not an address"},
        RejectedCase{"http://[::1]x/", "'x' follows the IP literal"}));

}  // namespace
}  // namespace quorin
