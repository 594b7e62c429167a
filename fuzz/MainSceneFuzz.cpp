// The main scene file as the launcher boots it: "Scenes/Main.json" of the data folder, its
// sprites found by path in the resource folder beside it, run for a few frames of the game.
// The resource folder holds a small picture for every sprite the real scene names, so a
// mutation of the real scene builds as far as the real one does.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/FuzzInput.h"
#include "gameplay/MainSceneBoot.h"
#include "platform/assets/Image.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"

namespace {

std::filesystem::path DataFolder() { return quorin::fuzz::ScratchFolder() / "data"; }

// A 4 x 4 picture for each "Sprites/<name>" of the real scene.
void WriteSprites() {
    std::ifstream in(QUORIN_MAIN_SCENE);
    std::stringstream text;
    text << in.rdbuf();
    const std::string scene = text.str();
    std::set<std::string> names;
    const std::regex sprite("\"(Sprites/[A-Za-z0-9_]+)\"");
    for (auto it = std::sregex_iterator(scene.begin(), scene.end(), sprite); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    quorin::Image image;
    image.width = image.height = 4;
    image.rgba.assign(4 * 4 * 4, 200);
    std::string error;
    const quorin::Bytes png = image.EncodePng(error);
    for (const std::string& name : names)
        quorin::fuzz::WriteFile(DataFolder() / "Resources" / (name + ".png"), png.data(), png.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSprites();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorin;
    fuzz::SilenceLog();
    Runtime::Reset();
    fuzz::WriteFile(DataFolder() / "Scenes" / "Main.json", data, size);
    DataFolders::SetReadOnly(DataFolder());
    DataFolders::SetWritable(fuzz::ScratchFolder() / "save");
    {
        MainSceneBoot boot;
        HeadlessAudio audio;
        HeadlessRunner runner;
        runner.RunFrames(3);
        Runtime::Reset();
    }
    return 0;
}
