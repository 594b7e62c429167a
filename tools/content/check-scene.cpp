// check-scene <scene.json> <resources folder>: reads a scene file as the game's scene load
// does, with its sprites found by path in the resources folder ("Sprites/bg"), and fails with
// the reason when the game would refuse it: malformed data, a component field, a behaviour
// type or setting, a sprite, a button binding's method, node or behaviour that is not there.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/assets/ResourceFolder.h"
#include "platform/runtime/Runtime.h"
#include "platform/scene/SceneData.h"
#include "platform/storage/FileContents.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: check-scene <scene.json> <resources folder>\n");
        return 2;
    }
    std::string error;
    std::string text;
    if (!quorin::FileContents::ReadText(argv[1], text, error)) {
        std::fprintf(stderr, "check-scene: %s\n", error.c_str());
        return 1;
    }
    bool parsed = false;
    {
        quorin::ResourceFolder resources(argv[2]);
        parsed = quorin::SceneData::Parse(text, argv[1], &resources, error) != nullptr;
    }
    quorin::Runtime::Shutdown();
    if (!parsed) {
        std::fprintf(stderr, "check-scene: %s\n", error.c_str());
        return 1;
    }
    std::printf("check-scene: %s reads with the sprites of %s\n", argv[1], argv[2]);
    return 0;
}
