#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

// Scenes as data. A scene file holds its root nodes:
//
//   { "nodes": [ { "name": "Canvas", "tag": "", "active": true,
//                  "position": [0, 0, 0], "rotation": 0, "scale": [1, 1, 1],
//                  "behaviours": [ { "type": "FirstScene", "enabled": true } ],
//                  "children": [ ... ] } ] }
//
// Only "name" is required. Behaviour types are the names registered with BehaviourRegistry.
// Nodes are made with SceneNode::Create, so they join the scene being built. On an error the
// message names the source, the node's path and the field; the nodes made so far stay in the
// scene being built, which the scene manager then drops whole.
class SceneData {
public:
    static bool BuildFromFile(const std::filesystem::path& file, std::string& error);
    static bool BuildFromText(std::string_view text, std::string_view sourceName, std::string& error);
};

}  // namespace quorin
