#include "platform/assets/AssetSource.h"

namespace quorin {
namespace {

AssetSource* gSceneSource = nullptr;

}  // namespace

AssetSource::~AssetSource() {
    if (gSceneSource == this) gSceneSource = nullptr;
}

SpriteAsset* AssetSource::ReadSprite(std::string_view name, std::string&) { return FindSprite(name); }

void AssetSource::UseForScenes(AssetSource* source) { gSceneSource = source; }
AssetSource* AssetSource::ForScenes() { return gSceneSource; }

}  // namespace quorin
