#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// An absolute URI of any scheme (http, https, file, jar, content, the game's own) split into its
// parts, and its normalised form: the archive manager requests a remote archive by the
// normalised text, so two spellings of one location are one request. Only ASCII URIs are
// accepted; relative references are refused, with the reason.
class Uri {
public:
    std::string scheme;
    bool hasAuthority = false;  // "//" followed the scheme ("file:///a" has one, empty)
    std::optional<std::string> userInfo;
    std::string host;                 // a name, an address or a bracketed IP literal
    std::optional<std::string> port;  // the digits as written; may be empty ("http://a:/")
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The URI in `text`, or nothing with the reason in `error`.
    static std::optional<Uri> Parse(std::string_view text, std::string& error);

    // Scheme and host in lower case, the scheme's default port dropped (80 for http, 443 for
    // https), dot segments removed from paths that start with "/", percent-encoded unreserved
    // characters decoded and every other percent-encoding in upper case. An http or https URI
    // with an empty path gets "/". Paths that do not start with "/" ("jar:file:...!/a") are
    // opaque to their scheme and keep their segments.
    Uri Normalized() const;

    // The parts joined back into text.
    std::string ToString() const;
};

}  // namespace quorin
