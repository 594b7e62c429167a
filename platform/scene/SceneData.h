#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quorin {

class AssetSource;
class SceneNode;

// Scenes and node templates as data: one JSON form for both. A document holds its root
// nodes (a template exactly one):
//
//   { "nodes": [ {
//       "name": "btn_start", "tag": "", "active": true,
//       "position": [0, 0, 0], "rotation": 0, "scale": [1, 1, 1],
//       "layout": { "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0.5],
//                   "sizeDelta": [400, 140], "anchoredPosition": [0, 300] },
//       "image": { "sprite": "button", "colour": [1, 1, 1, 1], "fillFraction": 1,
//                  "blocksPointer": false, "nativeSize": false },
//       "button": { "interactable": true, "onClick": [
//           { "node": "..", "type": "PanelLoad", "method": "OnBtnClick" },
//           { "node": "/Game", "type": "GameManager", "method": "UpdateItem",
//             "arguments": ["Jelly", 3] } ] },
//       "behaviours": [ { "type": "UIBtnScaleEffect", "enabled": true,
//                         "settings": { "_downScale": 0.85 } } ],
//       "children": [ ... ] } ] }
//
// A node's own fields are "name" (the only one required), "tag", "active", "position",
// "rotation", "scale", "behaviours" and "children". Every other field is the part of a
// component, declared with its fields where the component is defined
// (QUORIN_REGISTER_COMPONENT: "layout", "image", "text", "fade", "button", "collider",
// "canvas", ...). Behaviour types, their settings and the methods that bindings call are the
// names registered with BehaviourRegistry. A binding's "arguments" fit the method's
// parameters, in order: a number, a whole number (also a state of an enum such as
// GameState) or a text. A method of one text may take it as "argument" instead. Sprites are
// named and found through the asset source given at parsing.
//
// Parsing checks everything before a node exists: malformed data gives an error naming the
// source, the node's path and the field, and nothing is made.
class SceneData {
public:
    // The most nodes one file (a scene or a template) may hold, counted as the text is read,
    // so a file of a million nodes is refused before it is built; the game's own scene has a
    // few dozen. Keys and digits are cloned from templates in play and do not count.
    static constexpr size_t kMaxNodes = 10000;
    // The largest scene file read; the game's own is a few kilobytes.
    static constexpr size_t kMaxFileBytes = size_t{4} << 20;

    ~SceneData();

    // nullptr and the error when the data is malformed. The asset source must outlive the
    // parsed data's use (nullptr: the data may name no sprites).
    static std::unique_ptr<SceneData> Parse(std::string_view text, std::string_view sourceName, AssetSource* assets,
                                            std::string& error);

    size_t RootCount() const;
    // Makes the live nodes of one root under `parent` (nullptr: a root of the scene being
    // built), the root's name followed by `rootNameSuffix`. Behaviours are added with their
    // settings; their created hooks run once the whole tree stands (or when an enclosing build
    // scope closes), then their enabled hooks where active. nullptr when those hooks
    // destroyed the root.
    SceneNode* BuildRoot(size_t index, SceneNode* parent, std::string_view rootNameSuffix = {}) const;
    // Every root, in order, as roots of the scene being built; hooks as for BuildRoot.
    void BuildAll() const;

    // Parse and build, for scene loads and scene builders.
    static bool BuildFromText(std::string_view text, std::string_view sourceName, std::string& error,
                              AssetSource* assets = nullptr);
    static bool BuildFromFile(const std::filesystem::path& file, std::string& error, AssetSource* assets = nullptr);

private:
    struct Document;
    explicit SceneData(std::unique_ptr<Document> document);
    std::unique_ptr<Document> document_;
};

}  // namespace quorin
