#pragma once

#include <map>
#include <string>

namespace quorin::content {

// An SVG recipe becomes a document in two passes: "${name}" takes a value given for this sprite
// (so one recipe can draw a family), then "@name@" takes a colour of the shared palette, so
// every sprite and the palette test read the same colours. "<!--#part file-->" is replaced by
// a shared piece of art. An unknown name is an error, so a typo never renders as black.
class RecipeText {
public:
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> palette;
    std::map<std::string, std::string> parts;  // file name -> its text

    // The finished document, or false and the fault naming the token.
    bool Expand(const std::string& recipe, std::string& out, std::string& error) const;
};

// Reads a JSON object of names to strings (the palette file).
bool ReadStringMap(const std::string& path, std::map<std::string, std::string>& out, std::string& error);

}  // namespace quorin::content
