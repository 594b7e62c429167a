#pragma once

#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/ui/UIRect.h"

namespace quorin {

class SceneNode;

// The root of the UI: a portrait reference resolution in canvas units, scaled to whatever
// window shows it, with bars (letterboxing) where the shapes differ. Canvas units are the
// world units of the UI: the canvas rectangle spans (0, 0) at the lower left to
// (referenceWidth, referenceHeight), y up. The node that carries the canvas lays its
// RectLayout out against that rectangle; stretched over it, the node covers the canvas.
class Canvas final : public Component {
public:
    // Where the canvas sits in a window of a given size, in window pixels (origin at the
    // upper left, y down, as windows count).
    struct Fit {
        float scale = 1;    // window pixels per canvas unit
        float offsetX = 0;  // left bar width
        float offsetY = 0;  // top bar height
        float canvasWidth = 0;
        float canvasHeight = 0;

        Vec2 WindowToCanvas(Vec2 pixel) const {
            return {(pixel.x - offsetX) / scale, canvasHeight - (pixel.y - offsetY) / scale};
        }
        Vec2 CanvasToWindow(Vec2 point) const {
            return {offsetX + point.x * scale, offsetY + (canvasHeight - point.y) * scale};
        }
        // The canvas's part of the window; the rest are bars.
        UIRect Viewport() const { return {offsetX, offsetY, canvasWidth * scale, canvasHeight * scale}; }
    };

    float referenceWidth = 1080;
    float referenceHeight = 1920;
    // Canvas units per unit of sprite size: a sprite's native size is its pixel size over its
    // pixels per unit, times this.
    float referencePixelsPerUnit = 100;

    UIRect CanvasRect() const { return {0, 0, referenceWidth, referenceHeight}; }
    // The largest uniform scale that shows the whole canvas, centred.
    Fit FitTo(float windowWidth, float windowHeight) const;

    // The canvas on the node or its nearest ancestor; nullptr outside any canvas.
    static const Canvas* Above(const SceneNode& node);
    // The first canvas on a root of the loaded scenes (current scene first).
    static Canvas* Main();
};

}  // namespace quorin
