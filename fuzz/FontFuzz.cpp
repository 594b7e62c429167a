// The font file, read as the window and the screenshots read it and asked for texts at two
// sizes, drawn on SDL's software renderer.
#include <memory>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlTextCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorin;
    fuzz::SilenceLog();
    static std::unique_ptr<SdlOffscreen> offscreen = [] {
        std::string error;
        return SdlOffscreen::Create(64, 64, error);
    }();
    if (!offscreen) return 0;
    const std::filesystem::path file = fuzz::ScratchFolder() / "fonts" / "Comfortaa-Bold.ttf";
    fuzz::WriteFile(file, data, size);
    SdlTextCache texts(offscreen->Renderer(), file);
    texts.Find("Score 1280", 24, TextLabel::Alignment::Center);
    texts.Find("关卡 12 胜利!\nPlay", 60, TextLabel::Alignment::Left);
    texts.EndFrame();
    return 0;
}
