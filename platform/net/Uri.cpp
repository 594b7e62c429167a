/*
 * Splits URI text into its parts in one pass from left to right, and rebuilds it in a normal form.
 * Parse finds the scheme, then the authority, path, query and fragment, and checks each part's
 * characters before storing it exactly as written. The position in the whole text is carried along
 * so that a reason can name the offset; the first failure ends the parse. Normalized works on the
 * stored parts and returns a new Uri, and ToString joins parts with their delimiters.
 */
#include "platform/net/Uri.h"

#include <arpa/inet.h>

#include <cstdio>

namespace quorin {
namespace {

// These tests compare ASCII ranges and ignore the locale. A byte of 0x80 or above passes none of
// them, so text outside ASCII has to arrive percent-encoded.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool IsSchemeChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Callers test with IsHex first; other characters give a meaningless value.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    return Lower(c) - 'a' + 10;
}

// A character as a reason shows it: printable ones quoted, others as a byte value.
std::string Shown(char c) {
    // Without the cast a byte above 0x7F could be negative where char is signed, and would print
    // as a long sign-extended number instead of, say, 0xC3.
    auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f) return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

enum class Part { UserInfo, Host, Path, QueryOrFragment };

const char* PartName(Part part) {
    switch (part) {
        case Part::UserInfo: return "user info";
        case Part::Host: return "host";
        case Part::Path: return "path";
        case Part::QueryOrFragment: return "query or fragment";
    }
    return "URI";
}

// '%' is refused for every part, because CheckPart handles encodings before it asks here. A host
// gets no ':' since that character starts the port.
bool Allowed(Part part, char c) {
    if (IsUnreserved(c) || IsSubDelim(c)) return true;
    switch (part) {
        case Part::UserInfo: return c == ':';
        case Part::Host: return false;
        case Part::Path: return c == ':' || c == '@' || c == '/';
        case Part::QueryOrFragment: return c == ':' || c == '@' || c == '/' || c == '?';
    }
    return false;
}

// Checks one part's characters and percent-encodings; `offset` is where it starts in the text.
bool CheckPart(std::string_view text, size_t offset, Part part, std::string& error) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside this part: in "a%4" the '%' is at 1 and 1 + 2 reaches
            // the size 3, so it is refused.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) {
                error = "broken percent-encoding in the " + std::string(PartName(part)) + " at offset " +
                        std::to_string(offset + i);
                return false;
            }
            i += 2;
        } else if (!Allowed(part, c)) {
            error = "character " + Shown(c) + " is not allowed in the " + PartName(part) + " (offset " +
                    std::to_string(offset + i) + ")";
            return false;
        }
    }
    return true;
}

// `offset` is the place of the opening bracket, which is what the reason reports.
bool CheckIpLiteral(std::string_view literal, size_t offset, std::string& error) {
    // literal is the text between the brackets
    bool valid = !literal.empty();
    if (valid && Lower(literal[0]) == 'v') {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        size_t dot = literal.find('.');
        // `dot > 1` asks for at least one digit between the 'v' and the dot: "v1.a" passes, "v.a"
        // does not. With no dot at all `valid` turns false, which also keeps both loops from
        // running on the npos value.
        valid = dot != std::string_view::npos && dot > 1 && dot + 1 < literal.size();
        for (size_t i = 1; valid && i < dot; ++i) valid = IsHex(literal[i]);
        for (size_t i = dot + 1; valid && i < literal.size(); ++i) {
            char c = literal[i];
            valid = IsUnreserved(c) || IsSubDelim(c) || c == ':';
        }
    } else {
        // Runs before inet_pton because that takes a C string: a zero byte inside the literal
        // would cut it short and let the rest pass unseen.
        for (char c : literal) valid = valid && (IsHex(c) || c == ':' || c == '.');
        // The system's reader of IPv6 text follows the same grammar (groups, one "::", an IPv4 tail).
        in6_addr address{};
        valid = valid && inet_pton(AF_INET6, std::string(literal).c_str(), &address) == 1;
    }
    if (!valid) error = "the IP literal at offset " + std::to_string(offset) + " is not an address";
    return valid;
}

// Takes the text after "//" and fills userInfo, host and port. On failure `uri` may be half
// filled; Parse then discards it.
bool ParseAuthority(std::string_view authority, size_t offset, Uri& uri, std::string& error) {
    // The first '@' ends the user info. In "a@b@c" the host becomes "b@c", and the second '@' is
    // refused there.
    size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (!CheckPart(authority.substr(0, at), offset, Part::UserInfo, error)) return false;
        uri.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
        offset += at + 1;
    }
    size_t hostEnd;
    // The bracketed form is tried first because its address holds colons that would be taken for
    // the port's. In "[::1]:80" the bracket closes at 4, so the host is the first 5 characters,
    // brackets included, and the port is "80".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "the IP literal at offset " + std::to_string(offset) + " has no closing ']'";
            return false;
        }
        if (!CheckIpLiteral(authority.substr(1, close - 1), offset, error)) return false;
        hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != ':') {
            error = "character " + Shown(authority[hostEnd]) + " follows the IP literal (offset " +
                    std::to_string(offset + hostEnd) + ")";
            return false;
        }
    } else {
        hostEnd = authority.find(':');
        // Without a colon the port stays unset; "a:" gives a port that is present but empty.
        if (hostEnd == std::string_view::npos) hostEnd = authority.size();
        if (!CheckPart(authority.substr(0, hostEnd), offset, Part::Host, error)) return false;
    }
    uri.host = std::string(authority.substr(0, hostEnd));
    if (hostEnd < authority.size()) {
        std::string_view digits = authority.substr(hostEnd + 1);
        unsigned long value = 0;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (!IsDigit(digits[i])) {
                error =
                    "the port holds " + Shown(digits[i]) + " (offset " + std::to_string(offset + hostEnd + 1 + i) + ")";
                return false;
            }
            value = value * 10 + static_cast<unsigned long>(digits[i] - '0');
            // Testing after each digit keeps the sum small: it is at most 65535 * 10 + 9 before
            // the check, so a long run of digits cannot overflow it.
            if (value > 65535) {
                error = "the port " + std::string(digits) + " is out of range";
                return false;
            }
        }
        uri.port = std::string(digits);
    }
    return true;
}

// Percent-encoded unreserved characters decoded, the rest of the encodings in upper case.
std::string NormalizeEncoding(std::string_view text, bool lowerCase) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An encoding that is broken, possible when the public fields were set by hand, is copied
        // as it stands.
        if (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            char decoded = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // "%7e" is 7 * 16 + 14 = 126, '~', and is decoded. "%2f" is '/', which would split a
            // segment if decoded, so it stays encoded as "%2F". An encoded percent sign stays too,
            // so "%2541" is not decoded twice.
            if (IsUnreserved(decoded)) {
                result += lowerCase ? Lower(decoded) : decoded;
            } else {
                static constexpr char digits[] = "0123456789ABCDEF";
                auto byte = static_cast<unsigned char>(decoded);
                result += '%';
                result += digits[byte >> 4];
                result += digits[byte & 15];
            }
            i += 2;
        } else {
            result += lowerCase ? Lower(c) : c;
        }
    }
    return result;
}

// The dot-segment removal of RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    // Turns "/a/b" into "/a". With nothing left to drop the output stays empty, so "/../a" ends as
    // "/a" and does not climb above the root.
    auto dropLastSegment = [&output] {
        size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            // Leaves the second slash in the input to start the next segment. For "/a/b/../c" the
            // output is "/a/b" when "/../c" is met; it shrinks to "/a", the input becomes "/c",
            // and the result is "/a/c".
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from 1 keeps the leading slash with its segment. In "//a" it moves a lone
            // "/" first, so empty segments survive.
            size_t next = input.find('/', 1);
            if (next == std::string_view::npos) next = input.size();
            output += input.substr(0, next);
            input.remove_prefix(next);
        }
    }
    return output;
}

// Compares in lower case, so the scheme must be lowered before it is passed. Schemes without an
// entry give an empty text.
std::string_view DefaultPort(std::string_view scheme) {
    if (scheme == "http") return "80";
    if (scheme == "https") return "443";
    return {};
}

}  // namespace

std::optional<Uri> Uri::Parse(std::string_view text, std::string& error) {
    if (text.empty()) {
        error = "the text is empty";
        return std::nullopt;
    }
    // The colon must come before any of the other delimiters: "a/b:c" stops at the slash and
    // counts as relative.
    size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd == std::string_view::npos || text[schemeEnd] != ':') {
        error = "there is no scheme: a relative reference, not an absolute URI";
        return std::nullopt;
    }
    if (schemeEnd == 0) {
        error = "the scheme is empty";
        return std::nullopt;
    }
    if (!IsAlpha(text[0])) {
        error = "the scheme must begin with a letter";
        return std::nullopt;
    }
    for (size_t i = 1; i < schemeEnd; ++i) {
        if (!IsSchemeChar(text[i])) {
            error = "character " + Shown(text[i]) + " is not allowed in the scheme (offset " + std::to_string(i) + ")";
            return std::nullopt;
        }
    }

    Uri uri;
    uri.scheme = std::string(text.substr(0, schemeEnd));
    size_t position = schemeEnd + 1;
    std::string_view rest = text.substr(position);

    if (rest.starts_with("//")) {
        uri.hasAuthority = true;
        size_t length = rest.find_first_of("/?#", 2);
        if (length == std::string_view::npos) length = rest.size();
        if (!ParseAuthority(rest.substr(2, length - 2), position + 2, uri, error)) return std::nullopt;
        rest.remove_prefix(length);
        position += length;
    }

    // After an authority the path is empty or starts with '/', since the authority ended at a
    // delimiter or at the end of the text.
    size_t pathEnd = rest.find_first_of("?#");
    if (pathEnd == std::string_view::npos) pathEnd = rest.size();
    if (!CheckPart(rest.substr(0, pathEnd), position, Part::Path, error)) return std::nullopt;
    uri.path = std::string(rest.substr(0, pathEnd));
    rest.remove_prefix(pathEnd);
    position += pathEnd;

    // A lone '?' gives a query that is present but empty, which ToString writes back, unlike an
    // absent one.
    if (rest.starts_with('?')) {
        size_t queryEnd = rest.find('#');
        if (queryEnd == std::string_view::npos) queryEnd = rest.size();
        if (!CheckPart(rest.substr(1, queryEnd - 1), position + 1, Part::QueryOrFragment, error)) return std::nullopt;
        uri.query = std::string(rest.substr(1, queryEnd - 1));
        rest.remove_prefix(queryEnd);
        position += queryEnd;
    }
    if (rest.starts_with('#')) {
        if (!CheckPart(rest.substr(1), position + 1, Part::QueryOrFragment, error)) return std::nullopt;
        uri.fragment = std::string(rest.substr(1));
    }
    return uri;
}

Uri Uri::Normalized() const {
    Uri normal;
    // Comes first because the port and empty-path rules below look the scheme up in lower case.
    for (char c : scheme) normal.scheme += Lower(c);
    normal.hasAuthority = hasAuthority;
    if (userInfo) normal.userInfo = NormalizeEncoding(*userInfo, false);
    normal.host = NormalizeEncoding(host, true);
    if (port && !port->empty()) {
        // Leading zeros go before the comparison, so "0080" becomes "80" and is dropped for http,
        // while "000" becomes "0". An empty port is dropped as well.
        size_t firstDigit = port->find_first_not_of('0');
        std::string digits = firstDigit == std::string::npos ? "0" : port->substr(firstDigit);
        if (digits != DefaultPort(normal.scheme)) normal.port = std::move(digits);
    }
    // Decoding has to precede the dot-segment removal: "/a/%2e%2e/b" first becomes "/a/../b" and
    // then "/b".
    normal.path = NormalizeEncoding(path, false);
    if (normal.path.starts_with('/')) normal.path = RemoveDotSegments(normal.path);
    // Without an authority a path may not start with "//", or it would read as one.
    if (!hasAuthority && normal.path.starts_with("//")) normal.path.insert(0, "/.");
    if (normal.path.empty() && hasAuthority && !DefaultPort(normal.scheme).empty()) normal.path = "/";
    if (query) normal.query = NormalizeEncoding(*query, false);
    if (fragment) normal.fragment = NormalizeEncoding(*fragment, false);
    return normal;
}

// Delimiters follow from whether a part is present, not whether it is empty, so a parsed URI comes
// back exactly as it was written.
std::string Uri::ToString() const {
    std::string text = scheme + ":";
    if (hasAuthority) {
        text += "//";
        if (userInfo) text += *userInfo + "@";
        text += host;
        if (port) text += ":" + *port;
    }
    text += path;
    if (query) text += "?" + *query;
    if (fragment) text += "#" + *fragment;
    return text;
}

}  // namespace quorin
