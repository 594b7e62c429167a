/*
 * Turns a node's "collider" scene data into one of three collider components. The check knows the
 * three shape names; the creation step tests for two of them and takes whatever is left as a
 * polygon, so it counts on the check to have turned other names away.
 */
#include "platform/ui/Collider2D.h"

#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/BoxCollider2D.h"
#include "platform/ui/CircleCollider2D.h"
#include "platform/ui/PolygonCollider2D.h"

namespace quorin {

// One part for the three shapes: its "shape" picks the class; the sizes of the other shapes
// are read and left unused.
QUORIN_REGISTER_COMPONENT(
    Collider2D, "collider", 70,
    .Field("shape", ComponentRegistry::Kind::Text)
        .Field("offset", &Collider2D::offset)
        .Field("size", ComponentRegistry::Kind::Vector2)
        .Field("radius", ComponentRegistry::Kind::Number)
        .Field("paths", ComponentRegistry::Kind::Paths)
        .Check([](const ComponentRegistry::Values& data) -> std::optional<ComponentRegistry::Refusal> {
            // A missing shape reads as an empty string, matches no name and is refused, so the
            // field has to be given.
            std::string shape = data.Get("shape", std::string());
            if (shape == "box" || shape == "circle" || shape == "polygon") return std::nullopt;
            return ComponentRegistry::Refusal{"collider.shape", "expected \"box\", \"circle\" or \"polygon\""};
        })
        .AddWith([](SceneNode& node, const ComponentRegistry::Values& data) -> Collider2D* {
            std::string shape = data.Get("shape", std::string());
            if (shape == "box") {
                auto* box = node.AddComponent<BoxCollider2D>();
                // The new component's own value is the fallback, so the default size is written in
                // its class alone.
                if (box) box->size = data.Get("size", box->size);
                return box;
            }
            if (shape == "circle") {
                auto* circle = node.AddComponent<CircleCollider2D>();
                if (circle) circle->radius = data.Get("radius", circle->radius);
                return circle;
            }
            auto* polygon = node.AddComponent<PolygonCollider2D>();
            // Data without paths gives a polygon with an empty list, not a refusal.
            if (polygon) polygon->paths = data.Get("paths", std::vector<std::vector<Vec2>>());
            return polygon;
        }));

}  // namespace quorin
