/*
 * Fits the reference rectangle into a window, finds the canvas for a node or for the loaded
 * scenes, and registers the component with its data checks.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

Canvas::Fit Canvas::FitTo(float windowWidth, float windowHeight) const {
    Fit fit;
    fit.canvasWidth = referenceWidth;
    fit.canvasHeight = referenceHeight;
    // Without a usable size the fit keeps scale 1 and no bars, so WindowToCanvas still has a
    // nonzero divisor.
    if (referenceWidth <= 0 || referenceHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return fit;
    // The smaller ratio keeps both sides inside. A 1080 x 1920 canvas in a 1000 x 960 window gets
    // min(0.93, 0.5) = 0.5, is 540 wide and 960 high, and has side bars of 230.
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
        // The callback cannot end the visit, so this test keeps a later root from replacing the
        // first match.
        if (!found) found = root.GetComponent<Canvas>();
    });
    return found;
}

// First of a node's parts: the layout of its node is laid out against it.
QUORIN_REGISTER_COMPONENT(
    Canvas, "canvas", 10,
    .Field("referenceSize", ComponentRegistry::Kind::Vector2,
           [](const ComponentRegistry::Value& value) {
               Vec2 size = std::get<Vec2>(value);
               return size.x > 0 && size.y > 0 ? std::string() : "expected a width and height above 0";
           })
        .Field("pixelsPerUnit", &Canvas::referencePixelsPerUnit, ComponentRegistry::AboveZero)
        .Finish([](Canvas& canvas, const ComponentRegistry::Values& data) {
            // Without a size in the data the canvas keeps its current one.
            Vec2 size = data.Get("referenceSize", Vec2{canvas.referenceWidth, canvas.referenceHeight});
            canvas.referenceWidth = size.x;
            canvas.referenceHeight = size.y;
        }));

}  // namespace quorin
