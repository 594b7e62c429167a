#include "platform/assets/AssetSource.h"

#include "platform/runtime/Scene.h"

namespace quorin {

AssetSource::~AssetSource() { SceneManager::ForgetAssetSource(this); }

}  // namespace quorin
