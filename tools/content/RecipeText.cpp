/*
 * Expands the tokens in a recipe from three tables, and reads a name-to-string table from a JSON
 * file. Parts go in first, then parameters, then palette colours, each pass working on the text
 * the last one produced, so a part may itself use parameters and colours. Failures return false
 * with a message in `error`.
 */
#include "tools/content/RecipeText.h"

#include <nlohmann/json.hpp>

#include "platform/storage/FileContents.h"

namespace quorin::content {

namespace {

// Replaces every `open name close` in `text` through `lookup`.
bool ReplaceTokens(const std::string& text, const std::string& open, const std::string& close,
                   const std::map<std::string, std::string>& values, const char* what, std::string& out,
                   std::string& error) {
    out.clear();
    size_t at = 0;
    while (true) {
        // Only the source text is searched, so an inserted value is not scanned again in the same
        // pass. In "a${x}b" start is 1 and end is 4, the name is "x", and the search resumes at 5.
        size_t start = text.find(open, at);
        if (start == std::string::npos) break;
        size_t end = text.find(close, start + open.size());
        if (end == std::string::npos) {
            error = std::string("unclosed ") + what + " token at byte " + std::to_string(start);
            return false;
        }
        std::string name = text.substr(start + open.size(), end - start - open.size());
        auto found = values.find(name);
        if (found == values.end()) {
            error = std::string("unknown ") + what + " \"" + name + "\"";
            return false;
        }
        out.append(text, at, start - at);
        out += found->second;
        at = end + close.size();
    }
    out.append(text, at);
    return true;
}

}  // namespace

bool RecipeText::Expand(const std::string& recipe, std::string& out, std::string& error) const {
    std::string withParts;
    if (!ReplaceTokens(recipe, "<!--#part ", "-->", parts, "part", withParts, error)) return false;
    std::string withParams;
    if (!ReplaceTokens(withParts, "${", "}", params, "parameter", withParams, error)) return false;
    return ReplaceTokens(withParams, "@", "@", palette, "palette colour", out, error);
}

bool ReadStringMap(const std::string& path, std::map<std::string, std::string>& out, std::string& error) {
    std::string text;
    if (!FileContents::ReadText(path, text, error)) return false;
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    // Parsing without exceptions turns bad syntax into a discarded value, which is no object
    // either and ends here.
    if (!root.is_object()) {
        error = path + ": not a JSON object";
        return false;
    }
    for (auto& [key, value] : root.items()) {
        if (!value.is_string()) {
            error = path + ": \"" + key + "\" should be a string";
            return false;
        }
        // Adds to what `out` already holds and overwrites equal keys.
        out[key] = value.get<std::string>();
    }
    return true;
}

}  // namespace quorin::content
