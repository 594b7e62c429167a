#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

Canvas::Fit Canvas::FitTo(float windowWidth, float windowHeight) const {
    Fit fit;
    fit.canvasWidth = referenceWidth;
    fit.canvasHeight = referenceHeight;
    if (referenceWidth <= 0 || referenceHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return fit;
    fit.scale = std::min(windowWidth / referenceWidth, windowHeight / referenceHeight);
    fit.offsetX = (windowWidth - referenceWidth * fit.scale) * 0.5f;
    fit.offsetY = (windowHeight - referenceHeight * fit.scale) * 0.5f;
    return fit;
}

const Canvas* Canvas::Above(const SceneNode& node) {
    for (const SceneNode* each = &node; each; each = each->Parent()) {
        if (const Canvas* canvas = each->GetComponent<Canvas>()) return canvas;
    }
    return nullptr;
}

Canvas* Canvas::Main() {
    Canvas* found = nullptr;
    SceneManager::ForEachLoadedRoot([&](SceneNode& root) {
        if (!found) found = root.GetComponent<Canvas>();
    });
    return found;
}

}  // namespace quorin
