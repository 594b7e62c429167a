#pragma once

#include <type_traits>

#include "platform/assets/Asset.h"
#include "platform/assets/NodeTemplate.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/assets/SpriteSheet.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/SoundClip.h"

namespace quorin {

// The kind of the asset class T, for the typed loads (Load<SpriteAsset>("game0")).
template <class T>
constexpr AssetKind AssetKindOf() {
    if constexpr (std::is_same_v<T, NodeTemplate>)
        return AssetKind::NodeTemplate;
    else if constexpr (std::is_same_v<T, SpriteAsset>)
        return AssetKind::Sprite;
    else if constexpr (std::is_same_v<T, SpriteSheet>)
        return AssetKind::SpriteSheet;
    else if constexpr (std::is_same_v<T, SoundClip>)
        return AssetKind::SoundClip;
    else {
        static_assert(std::is_same_v<T, TextResource>, "not an asset class");
        return AssetKind::Text;
    }
}

}  // namespace quorin
