#pragma once

#include "platform/runtime/Math.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

// The one walk of the UI in drawing order, shared by drawing and hit testing so that what is
// drawn on top is what the pointer reaches first. It visits the active nodes of the loaded
// scenes (current scene, then kept nodes) depth first, parents before children, siblings in
// order: later is on top. Each visited node with a RectLayout comes with its parts, its
// rectangle, its placement on the canvas, the alpha of the fade groups above it, whether they
// let the pointer in and the cut of the clip rectangles above it. Inactive subtrees are skipped
// whole.
class UIWalk {
public:
    // A node's UI parts, found in one pass by exact class: no casts, as the walk visits every
    // node of the screen.
    struct Parts {
        const RectLayout* layout = nullptr;
        const Canvas* canvas = nullptr;
        const FadeGroup* group = nullptr;
        const Button* button = nullptr;
        const ImageView* image = nullptr;
        const TextLabel* text = nullptr;
        const ClipRect* clip = nullptr;
    };

    struct Visit {
        SceneNode& node;
        const Parts& parts;
        const Affine2& world;  // local units to canvas units
        const UIRect& rect;    // in the node's local units
        float alpha;           // product of the fade groups on the node and above it
        bool interactable;     // no fade group on the node or above it shuts the pointer out
        const UIRect* clip;    // canvas units: the node shows only inside it; nullptr: no cut
    };

    template <class Visitor>
    static void Run(Visitor&& visitor) {
        SceneManager::ForEachLoadedRoot(
            [&](SceneNode& root) { Walk(root, Affine2{}, UIRect{}, false, 1, true, nullptr, visitor); });
    }

    static Parts PartsOf(const SceneNode& node) {
        Parts parts;
        for (size_t i = 0; i < node.ComponentCount(); ++i) {
            const Component* part = node.ComponentAt(i);
            const ComponentType* type = &part->Type();
            Take(part, type, parts.layout) || Take(part, type, parts.canvas) || Take(part, type, parts.group) ||
                Take(part, type, parts.button) || Take(part, type, parts.image) || Take(part, type, parts.text) ||
                Take(part, type, parts.clip);
        }
        return parts;
    }

private:
    template <class T>
    static bool Take(const Component* part, const ComponentType* type, const T*& slot) {
        if (type != &detail::ComponentTypeOf<T>()) return false;
        if (!slot) slot = static_cast<const T*>(part);
        return true;
    }

    template <class Visitor>
    static void Walk(SceneNode& node, const Affine2& parentWorld, const UIRect& parentRect, bool hasParentLayout,
                     float alpha, bool interactable, const UIRect* clip, Visitor& visitor) {
        if (!node.ActiveSelf()) return;
        Affine2 world = parentWorld * node.LocalMatrix();
        Parts parts = PartsOf(node);
        if (parts.group) {
            alpha *= parts.group->alpha;
            interactable = interactable && parts.group->interactable;
        }
        UIRect rect;
        if (parts.layout) {
            UIRect outer = hasParentLayout ? parentRect : (parts.canvas ? parts.canvas->CanvasRect() : UIRect{});
            rect = parts.layout->RectIn(outer);
            visitor(Visit{node, parts, world, rect, alpha, interactable, clip});
        }
        // The children's cut lives on this frame of the walk, as long as they are visited.
        UIRect childClip;
        if (parts.clip && parts.layout) {
            childClip = ClipRect::BoundsOf(WorldQuad::FromRect(world, rect));
            if (clip) childClip = ClipRect::Intersect(childClip, *clip);
            clip = &childClip;
        }
        for (size_t i = 0; i < node.ChildCount(); ++i)
            Walk(*node.Child(i), world, rect, parts.layout != nullptr, alpha, interactable, clip, visitor);
    }
};

}  // namespace quorin
