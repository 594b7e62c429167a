// The browser page's command line, which comes from its address (a link anyone can write): one
// word a line.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "web/PageOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"quorin"};
    std::string word;
    for (char c : quorin::fuzz::TextOf(data, size)) {
        if (c == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& each : words) argv.push_back(each.data());
    std::string error;
    const auto options = quorin::PageOptions::Parse(static_cast<int>(argv.size()), argv.data(), error);
    // Whatever is taken is a number the game can run with; whatever is refused says why.
    if (options) {
        if ((options->frames && *options->frames < 1) || (options->level && *options->level < 1)) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
