#pragma once

#include "platform/assets/Asset.h"

namespace quorin {

// A text asset, such as the level table.
class TextResource : public Asset {
public:
    TextResource(std::string name, std::string contents) : Asset(std::move(name)), text(std::move(contents)) {}
    static constexpr AssetKind kKind = AssetKind::Text;
    AssetKind Kind() const override { return kKind; }

    std::string text;
};

}  // namespace quorin
