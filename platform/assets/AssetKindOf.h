#pragma once

#include <concepts>

#include "platform/assets/Asset.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/assets/SpriteSheet.h"
#include "platform/assets/TextResource.h"

namespace quorin {

// The kind of the asset class T, for the typed loads (Load<SpriteAsset>("game0")). Each asset
// class names its kind itself, so the asset folder needs no header of the folders above it:
// loads of sounds and node templates include SoundClip.h or NodeTemplate.h themselves.
template <class T>
constexpr AssetKind AssetKindOf() {
    static_assert(std::derived_from<T, Asset>, "not an asset class");
    return T::kKind;
}

}  // namespace quorin
