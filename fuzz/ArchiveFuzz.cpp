// A whole archive as downloaded: opened, every asset of every kind taken out, then unloaded.
#include "fuzz/FuzzInput.h"
#include "platform/assets/AssetArchive.h"
#include "platform/runtime/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::fuzz::SilenceLog();
    std::string error;
    quorin::AssetArchive* archive = quorin::AssetArchive::FromBytes(quorin::Bytes(data, data + size), "fuzz", error);
    if (archive) {
        for (quorin::AssetKind kind :
             {quorin::AssetKind::NodeTemplate, quorin::AssetKind::Sprite, quorin::AssetKind::SpriteSheet,
              quorin::AssetKind::SoundClip, quorin::AssetKind::Text})
            archive->LoadAll(kind);
        archive->Unload(true);
    }
    quorin::Runtime::Reset();
    return 0;
}
