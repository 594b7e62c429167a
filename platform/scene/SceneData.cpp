/*
 * Turns the JSON text of a scene into a checked tree of NodeData, and makes live nodes from that
 * tree on request. Parse watches the JSON reader for repeated keys and the node count, has Parser
 * check the fields against the component and behaviour registries, then follows the bindings
 * through the finished tree. A fault is thrown as ParseError and leaves Parse as an error text and
 * nullptr, before any node is made. BuildRoot and BuildAll walk the tree with BuildNode and check
 * nothing again. The tree points into both registries, so their entries must stay in place while a
 * SceneData lives.
 */
#include "platform/scene/SceneData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/assets/AssetSource.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonText.h"

namespace quorin {
namespace {

using nlohmann::json;

// One component part of a node, read and checked.
struct PartData {
    // Points into ComponentRegistry. Parser::Part sets it for each part it returns, so sorting,
    // checking and building follow it without a null test.
    const ComponentRegistry::Part* part = nullptr;
    // Holds the fields the text gave, as pairs of registered field and value, and the names of the
    // node's own fields, by which a check can tell a field left out from one given its default.
    ComponentRegistry::Values values;
};

// A behaviour whose type and setting names were found in BehaviourRegistry. Each setting pairs the
// registered field with a value of the kind that field declares, so BuildNode can pass it to the
// field's set as it is.
struct BehaviourData {
    const BehaviourRegistry::TypeEntry* type = nullptr;
    bool enabled = true;
    std::vector<std::pair<const BehaviourRegistry::Field*, BehaviourRegistry::FieldValue>> settings;
};

// The initial values are what a field left out of the text means: an active node, unturned, at
// scale 1, with an empty tag. Children are held by value, so a root owns its whole subtree.
struct NodeData {
    std::string name;
    std::string tag;
    bool active = true;
    Vec3 position;
    float rotation = 0;
    Vec3 scale{1, 1, 1};
    std::vector<std::string> fields;  // the node's own fields that the data gave
    std::vector<PartData> parts;      // in the order they are added
    std::vector<BehaviourData> behaviours;
    std::vector<NodeData> children;
};

// Carries the finished message from Parser::Fail to the catch in SceneData::Parse, which copies it
// into the caller's error text.
struct ParseError {
    std::string message;
};

// Far more than any screen needs, and little enough that reading, checking and building a
// tree (all recursive) stay well inside the stack whatever a file holds.
constexpr int kMaxNodeDepth = 100;

// Reads a document into NodeData, checking every field; the first fault throws ParseError.
class Parser {
public:
    Parser(std::string_view source, AssetSource* assets) : source_(source), assets_(assets) {}

    // `index`: the node's place in its parent's children (or among the roots), which names it
    // in errors until its own name is known.
    NodeData Node(const json& data, const std::string& parentPath, size_t index, int depth = 1) {
        // Names a node by its place: index 2 is "nodes[2]" among the roots and
        // "Canvas/children[2]" below a node at path "Canvas".
        auto unnamed = [&] {
            return (parentPath.empty() ? "nodes[" : parentPath + "/children[") + std::to_string(index) + "]";
        };
        if (!data.is_object()) Fail(unnamed(), "", "a node must be an object");
        // The name is fetched ahead of the loop because the path in the error messages is made
        // from it. The loop meets keys in sorted order, so "active" or "children" would otherwise
        // be read before the name is known.
        auto name = data.find("name");
        if (name == data.end() || !name->is_string()) Fail(unnamed(), "name", "expected a text");
        NodeData node;
        node.name = name->get<std::string>();
        std::string path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
        for (auto field = data.begin(); field != data.end(); ++field) {
            const std::string& key = field.key();
            const json& value = field.value();
            // Noted before the key is judged, so the list holds "name" and the keys of parts as
            // well as "tag" or "position".
            node.fields.push_back(key);
            if (key == "name") continue;
            if (key == "tag") {
                node.tag = Text(value, path, key);
            } else if (key == "active") {
                node.active = Bool(value, path, key);
            } else if (key == "position") {
                node.position = Vector3(value, path, key, 0);
            } else if (key == "scale") {
                // A scale of two numbers gets a z of 1, so [2, 2] becomes 2, 2, 1; a position of
                // two numbers gets a z of 0.
                node.scale = Vector3(value, path, key, 1);
            } else if (key == "rotation") {
                node.rotation = Number(value, path, key);
            } else if (key == "behaviours") {
                if (!value.is_array()) Fail(path, key, "expected a list");
                for (size_t i = 0; i < value.size(); ++i) node.behaviours.push_back(Behaviour(value[i], path, i));
            } else if (key == "children") {
                if (!value.is_array()) Fail(path, key, "expected a list");
                // Roots are at depth 1, so a node at depth 100 may still give an empty list but no
                // child. The test stands before the recursion, which therefore goes no deeper than
                // the limit.
                if (!value.empty() && depth >= kMaxNodeDepth)
                    Fail(path, key, "nodes nested more than " + std::to_string(kMaxNodeDepth) + " deep");
                for (size_t i = 0; i < value.size(); ++i) node.children.push_back(Node(value[i], path, i, depth + 1));
            } else if (const ComponentRegistry::Part* part = ComponentRegistry::Find(key)) {
                // The registry is asked last, so the node's own field names win over a part
                // registered under the same key.
                node.parts.push_back(Part(value, *part, path));
            } else {
                Fail(path, key, "unknown field");
            }
        }
        // Parts of equal order go by key, so the order never rests on the text.
        std::sort(node.parts.begin(), node.parts.end(), [](const PartData& a, const PartData& b) {
            return a.part->order != b.part->order ? a.part->order < b.part->order : a.part->key < b.part->key;
        });
        // A part may weigh its fields against each other and against the node's own.
        for (PartData& part : node.parts) {
            // Must be set before the check below reads the values. This waits until the loop has
            // ended, when node.fields is complete; a part read early in the loop would see only
            // the keys before it.
            part.values.nodeFields = node.fields;
            if (!part.part->check) continue;
            if (std::optional<ComponentRegistry::Refusal> refused = part.part->check(part.values))
                Fail(path, refused->field, refused->reason);
        }
        return node;
    }

    // Builds messages such as: menu.json: node Canvas/btn: field "image.sprite": no sprite named
    // star. An empty path or field leaves its piece out. Because it throws and does not return,
    // callers use it as a guard and go on as if the condition held.
    [[noreturn]] void Fail(const std::string& path, std::string_view field, std::string_view what) const {
        std::string message(source_);
        if (!path.empty()) message += ": node " + path;
        if (!field.empty()) message += ": field \"" + std::string(field) + "\"";
        message += ": " + std::string(what);
        throw ParseError{message};
    }

    // Checks that the bindings inside the document reach a node that has the behaviour.
    // Paths that leave the document (or start at the loaded scenes' roots) are checked at
    // the click: they point into whatever the nodes are placed in.
    void CheckBindings(const std::vector<NodeData>& roots) const {
        // The chain starts empty for each root, as CheckBindingsBelow takes off what it puts on. A
        // binding can therefore reach nodes of its own root's tree only; a path that climbs above
        // the root counts as leaving the document.
        std::vector<const NodeData*> chain;
        for (const NodeData& root : roots) CheckBindingsBelow(root, chain, root.name);
    }

private:
    // The chain holds the nodes from the root down to this one, which is what Resolve needs to
    // climb with "..", since NodeData has no link to its parent. The path serves the error
    // messages only.
    void CheckBindingsBelow(const NodeData& node, std::vector<const NodeData*>& chain, const std::string& path) const {
        chain.push_back(&node);
        for (const PartData& part : node.parts) {
            for (const auto& [field, value] : part.values.given) {
                if (field->kind != ComponentRegistry::Kind::Bindings) continue;
                // FieldValue stores a list of MethodBinding for fields of this kind, so the get
                // matches the stored type. A new branch there that stored something else would
                // make it throw std::bad_variant_access, which Parse does not catch.
                const auto& bindings = std::get<std::vector<MethodBinding>>(value);
                for (size_t i = 0; i < bindings.size(); ++i) {
                    const MethodBinding& binding = bindings[i];
                    std::string name = part.part->key + "." + field->name + "[" + std::to_string(i) + "].node";
                    bool left = false;
                    const NodeData* target = Resolve(chain, binding.nodePath, left);
                    if (left) continue;
                    if (!target) Fail(path, name, "no node at \"" + binding.nodePath + "\"");
                    bool found = false;
                    // The type names must be equal. A disabled behaviour or an inactive target
                    // node counts as well, since neither flag is looked at.
                    for (const BehaviourData& behaviour : target->behaviours)
                        found = found || behaviour.type->name == binding.behaviourType;
                    if (!found) Fail(path, name, "node " + target->name + " has no behaviour " + binding.behaviourType);
                }
            }
        }
        for (const NodeData& child : node.children) CheckBindingsBelow(child, chain, path + "/" + child.name);
        chain.pop_back();
    }

    // Follows a binding's path from the last node of the chain, which is taken by value so that
    // steps can pop and push freely. From Canvas, panel, btn the path "../icon" drops btn and then
    // looks for icon among panel's children. An empty path gives the node itself. A null result
    // means a missing node when left is false, and a path out of the document when it is true.
    static const NodeData* Resolve(std::vector<const NodeData*> chain, std::string_view path, bool& left) {
        left = !path.empty() && path.front() == '/';
        while (!left && !path.empty()) {
            size_t slash = path.find('/');
            std::string_view step = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            // Empty steps are passed over, so "a//b" and "a/" lead to the same nodes as "a/b" and
            // "a".
            if (step.empty() || step == ".") continue;
            if (step == "..") {
                chain.pop_back();
                // Once the root itself is popped the loop must end, even with steps remaining,
                // because chain.back() on an empty chain is undefined.
                left = chain.empty();
                continue;
            }
            const NodeData* next = nullptr;
            // Among children of equal name the first in the list is taken.
            for (const NodeData& child : chain.back()->children) {
                if (child.name == step) {
                    next = &child;
                    break;
                }
            }
            if (!next) return nullptr;
            chain.push_back(next);
        }
        return left ? nullptr : chain.back();
    }

    // One component part of a node: an object of the part's declared fields.
    PartData Part(const json& value, const ComponentRegistry::Part& part, const std::string& path) const {
        if (!value.is_object()) Fail(path, part.key, "expected an object");
        PartData data{&part, {}};
        for (auto item = value.begin(); item != value.end(); ++item) {
            std::string name = part.key + "." + item.key();
            // Fields are looked up in the part's own declaration, so a misspelt key is reported as
            // "image.sprit" instead of being dropped.
            const ComponentRegistry::Field* field = part.FindField(item.key());
            if (!field) Fail(path, name, "unknown field");
            ComponentRegistry::Value read = FieldValue(field->kind, item.value(), path, name);
            // The field's own check sees the value after its kind has been verified. It answers
            // with an empty string to accept, or with the reason, which goes into the message.
            if (field->check) {
                std::string refusal = field->check(read);
                if (!refusal.empty()) Fail(path, name, refusal);
            }
            data.values.given.emplace_back(field, std::move(read));
        }
        // Set in the order the part declares its fields, whatever the order of the text.
        std::sort(data.values.given.begin(), data.values.given.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return data;
    }

    // The field's declared kind decides both what JSON is accepted and which alternative the
    // returned value holds. The field's check and set, and CheckBindingsBelow, rely on that
    // pairing, so a new kind needs its case here.
    ComponentRegistry::Value FieldValue(ComponentRegistry::Kind kind, const json& v, const std::string& path,
                                        const std::string& field) const {
        using Kind = ComponentRegistry::Kind;
        switch (kind) {
            case Kind::Bool: return Bool(v, path, field);
            case Kind::Number: return Number(v, path, field);
            case Kind::Text: return Text(v, path, field);
            case Kind::Vector2: return Vector2(v, path, field);
            case Kind::Colour: return ColourValue(v, path, field);
            // JSON null is an accepted way to say "no sprite" and gives an empty handle without
            // touching the asset source. A null for the other kinds is refused.
            case Kind::Sprite: return v.is_null() ? Handle<SpriteAsset>() : Handle<SpriteAsset>(Sprite(v, path, field));
            case Kind::Paths: {
                if (!v.is_array()) Fail(path, field, "expected a list of paths");
                std::vector<std::vector<Vec2>> paths;
                for (size_t i = 0; i < v.size(); ++i) {
                    std::string pathField = field + "[" + std::to_string(i) + "]";
                    if (!v[i].is_array()) Fail(path, pathField, "expected a list of [x, y] points");
                    // The reference stays good while the points are read, because paths grows
                    // again only at the next turn of the outer loop.
                    std::vector<Vec2>& points = paths.emplace_back();
                    for (size_t j = 0; j < v[i].size(); ++j)
                        points.push_back(Vector2(v[i][j], path, pathField + "[" + std::to_string(j) + "]"));
                }
                return paths;
            }
            case Kind::Bindings: {
                if (!v.is_array()) Fail(path, field, "expected a list of bindings");
                std::vector<MethodBinding> bindings;
                for (size_t i = 0; i < v.size(); ++i)
                    bindings.push_back(Binding(v[i], path, field + "[" + std::to_string(i) + "]"));
                return bindings;
            }
        }
        Fail(path, field, "a field of a kind this reader does not know");
    }

    // Collects the keys first and judges them afterwards: the arguments can be fitted only once
    // the method is known, and "argument" sorts before "method" and "type". Here the type and
    // method are checked against the registry; whether the target node carries the behaviour waits
    // for CheckBindings, when the tree is complete.
    MethodBinding Binding(const json& value, const std::string& path, const std::string& part) const {
        if (!value.is_object()) Fail(path, part, "expected an object");
        MethodBinding binding;
        const json* argument = nullptr;
        const json* arguments = nullptr;
        bool hasType = false;
        bool hasMethod = false;
        for (auto item = value.begin(); item != value.end(); ++item) {
            const std::string& key = item.key();
            std::string field = part + "." + key;
            // The node may be left out or empty, which aims the binding at the node that holds it.
            if (key == "node") {
                binding.nodePath = Text(item.value(), path, field);
            } else if (key == "type") {
                binding.behaviourType = Text(item.value(), path, field);
                hasType = true;
            } else if (key == "method") {
                binding.method = Text(item.value(), path, field);
                hasMethod = true;
            } else if (key == "argument") {
                // Called for its check alone. The pointer is kept so that Arguments can later read
                // the text without testing it again; it points into the document, which outlives
                // this call.
                Text(item.value(), path, field);
                argument = &item.value();
            } else if (key == "arguments") {
                if (!item.value().is_array()) Fail(path, field, "expected a list of arguments");
                arguments = &item.value();
            } else {
                Fail(path, field, "unknown field");
            }
        }
        if (!hasType) Fail(path, part + ".type", "expected a behaviour type name");
        if (!hasMethod) Fail(path, part + ".method", "expected a method name");
        const BehaviourRegistry::TypeEntry* type = BehaviourRegistry::Find(binding.behaviourType);
        if (!type) Fail(path, part + ".type", "no behaviour type named " + binding.behaviourType);
        auto method = type->methods.find(binding.method);
        if (method == type->methods.end())
            Fail(path, part + ".method", binding.behaviourType + " has no method " + binding.method);
        binding.arguments = Arguments(method->second.parameters, argument, arguments, path, part,
                                      binding.behaviourType + "." + binding.method);
        return binding;
    }

    // The arguments of a binding, fitted to the method's parameters. One text may also be
    // written as "argument"; a method of one text called with none gets an empty text, and a
    // method of none ignores an "argument", as button data has always had it.
    std::vector<MethodArgument> Arguments(const std::vector<ParameterKind>& parameters, const json* argument,
                                          const json* arguments, const std::string& path, const std::string& part,
                                          const std::string& callee) const {
        // The two short forms, a single "argument" and no arguments at all, hang on this case:
        // exactly one parameter, and that one a text.
        bool oneText = parameters.size() == 1 && parameters[0] == ParameterKind::Text;
        if (argument && arguments) Fail(path, part + ".argument", "give either argument or arguments, not both");
        if (argument) {
            // A single "argument" is a text in any case, so a method of one number refuses
            // "argument": "5" and has to be given "arguments": [5].
            if (oneText) return {argument->get<std::string>()};
            if (parameters.empty()) return {};
            Fail(path, part + ".argument",
                 callee + " takes " + ParametersText(parameters) + ": list them in \"arguments\"");
        }
        if (!arguments) {
            if (oneText) return {std::string()};
            if (parameters.empty()) return {};
            Fail(path, part + ".arguments", callee + " takes " + ParametersText(parameters));
        }
        // A list that is written must fit exactly. A method of one text gets an empty text when
        // the list is left out, but refuses "arguments": [], and a method of none refuses a list
        // with anything in it.
        if (arguments->size() != parameters.size())
            Fail(path, part + ".arguments",
                 callee + " takes " + ParametersText(parameters) + ", not " + std::to_string(arguments->size()));
        std::vector<MethodArgument> fitted;
        for (size_t i = 0; i < parameters.size(); ++i) {
            std::string field = part + ".arguments[" + std::to_string(i) + "]";
            const json& v = (*arguments)[i];
            // The stored type follows the parameter: float for a number, int32_t for a whole
            // number, std::string for a text. A whole number given for a number is accepted; 1.5
            // given for a whole number is not.
            switch (parameters[i]) {
                case ParameterKind::Number: fitted.emplace_back(Number(v, path, field)); break;
                case ParameterKind::WholeNumber: fitted.emplace_back(WholeNumber(v, path, field)); break;
                case ParameterKind::Text: fitted.emplace_back(Text(v, path, field)); break;
            }
        }
        return fitted;
    }

    // Spells the parameters out for error messages, such as "(number, text)", or "no arguments"
    // for an empty list.
    static std::string ParametersText(const std::vector<ParameterKind>& parameters) {
        if (parameters.empty()) return "no arguments";
        std::string text = "(";
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (i > 0) text += ", ";
            switch (parameters[i]) {
                case ParameterKind::Number: text += "number"; break;
                case ParameterKind::WholeNumber: text += "whole number"; break;
                case ParameterKind::Text: text += "text"; break;
            }
        }
        return text + ")";
    }

    BehaviourData Behaviour(const json& data, const std::string& path, size_t index) const {
        std::string part = "behaviours[" + std::to_string(index) + "]";
        if (!data.is_object()) Fail(path, part, "expected an object");
        // The type is resolved ahead of the loop because Settings needs its declared fields, and
        // "settings" sorts before "type".
        auto type = data.find("type");
        if (type == data.end() || !type->is_string()) Fail(path, part + ".type", "expected a behaviour type name");
        BehaviourData behaviour;
        behaviour.type = BehaviourRegistry::Find(type->get<std::string>());
        if (!behaviour.type) Fail(path, part + ".type", "no behaviour type named " + type->get<std::string>());
        for (auto field = data.begin(); field != data.end(); ++field) {
            const std::string& key = field.key();
            if (key == "type") continue;
            if (key == "enabled") {
                behaviour.enabled = Bool(field.value(), path, part + ".enabled");
            } else if (key == "settings") {
                Settings(field.value(), *behaviour.type, path, part + ".settings", behaviour);
            } else {
                Fail(path, part + "." + key, "unknown field");
            }
        }
        return behaviour;
    }

    // Checks each setting against the fields the behaviour type registered, and appends it to the
    // behaviour in key order, whatever the order of the text. Settings left out are not recorded,
    // so the behaviour keeps its own initial values for them.
    void Settings(const json& value, const BehaviourRegistry::TypeEntry& type, const std::string& path,
                  const std::string& part, BehaviourData& behaviour) const {
        using Kind = BehaviourRegistry::FieldKind;
        if (!value.is_object()) Fail(path, part, "expected an object of settings");
        for (auto item = value.begin(); item != value.end(); ++item) {
            std::string field = part + "." + item.key();
            auto found = type.fields.find(item.key());
            if (found == type.fields.end()) Fail(path, field, type.name + " has no setting " + item.key());
            const json& v = item.value();
            BehaviourRegistry::FieldValue setting;
            switch (found->second.kind) {
                case Kind::Bool: setting = Bool(v, path, field); break;
                case Kind::Int: setting = WholeNumber(v, path, field); break;
                case Kind::Float: setting = Number(v, path, field); break;
                case Kind::Text: setting = Text(v, path, field); break;
                case Kind::Sprite:
                    setting = v.is_null() ? Handle<SpriteAsset>() : Handle<SpriteAsset>(Sprite(v, path, field));
                    break;
                case Kind::SpriteList: {
                    if (!v.is_array()) Fail(path, field, "expected a list of sprite names");
                    // Unlike a single sprite, an element may not be null. A damaged picture still
                    // takes its place as an empty handle, so the sprites after it keep their
                    // index.
                    std::vector<Handle<SpriteAsset>> sprites;
                    for (size_t i = 0; i < v.size(); ++i)
                        sprites.emplace_back(Sprite(v[i], path, field + "[" + std::to_string(i) + "]"));
                    setting = std::move(sprites);
                    break;
                }
            }
            // Stores a pointer to the entry inside the registry's table, not a copy, so that
            // BuildNode can call its set.
            behaviour.settings.emplace_back(&found->second, std::move(setting));
        }
    }

    // Three outcomes: a sprite that is found is returned, one that exists but cannot be read is
    // logged and gives nullptr, and an unknown name ends the parse. Callers must therefore accept
    // nullptr, which they wrap in an empty handle.
    SpriteAsset* Sprite(const json& value, const std::string& path, const std::string& field) const {
        std::string name = Text(value, path, field);
        if (!assets_) Fail(path, field, "no asset source to find the sprite " + name + " in");
        std::string damage;
        SpriteAsset* sprite = assets_->ReadSprite(name, damage);
        // Text in damage is what tells an unreadable picture from a missing one; with both the
        // sprite and the text empty, the name is treated as unknown.
        if (!sprite && !damage.empty()) {
            // One damaged picture costs only itself: the rest of the file still builds.
            Log::Error(std::string(source_) + ": node " + path + ": field \"" + field + "\": the sprite " + name +
                       " cannot be read, so it shows nothing: " + damage);
            return nullptr;
        }
        if (!sprite) Fail(path, field, "no sprite named " + name);
        return sprite;
    }

    std::string Text(const json& value, const std::string& path, std::string_view field) const {
        if (!value.is_string()) Fail(path, field, "expected a text");
        return value.get<std::string>();
    }
    int32_t WholeNumber(const json& v, const std::string& path, std::string_view field) const {
        // Goes by how the number is written: 5 passes, while 5.0 is held as a floating-point
        // number and refused.
        if (!v.is_number_integer()) Fail(path, field, "expected a whole number");
        // The reader holds numbers without a minus sign as unsigned, and these must be compared as
        // such. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range test.
        if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t{std::numeric_limits<int32_t>::max()}
                                   : v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                         v.get<int64_t>() > std::numeric_limits<int32_t>::max())
            Fail(path, field, "whole number out of range");
        return v.get<int32_t>();
    }
    bool Bool(const json& value, const std::string& path, std::string_view field) const {
        if (!value.is_boolean()) Fail(path, field, "expected true or false");
        return value.get<bool>();
    }
    // JSON numbers are doubles: one beyond a float's range would become an infinity.
    float Number(const json& value, const std::string& path, std::string_view field) const {
        if (!value.is_number()) Fail(path, field, "expected a number");
        double number = value.get<double>();
        // Written as a negated comparison so that a NaN, which compares false with everything, is
        // refused too. A value such as 1e39 is a fine double but lies above the largest float.
        if (!(std::fabs(number) <= std::numeric_limits<float>::max())) Fail(path, field, "number out of range");
        return static_cast<float>(number);
    }
    // Adds the place to the field name, so a fault in the second number of a position is reported
    // as "position[1]".
    float Element(const json& list, size_t index, const std::string& path, std::string_view field) const {
        return Number(list[index], path, std::string(field) + "[" + std::to_string(index) + "]");
    }
    // Tests the shape only: a list of the right length with nothing but numbers in it. The range
    // of each number is tested later by Element or Fraction, which can name the element at fault.
    bool Numbers(const json& value, size_t least, size_t most) const {
        bool valid = value.is_array() && value.size() >= least && value.size() <= most;
        for (size_t i = 0; valid && i < value.size(); ++i) valid = value[i].is_number();
        return valid;
    }
    Vec2 Vector2(const json& value, const std::string& path, std::string_view field) const {
        if (!Numbers(value, 2, 2)) Fail(path, field, "expected a list of 2 numbers");
        return {Element(value, 0, path, field), Element(value, 1, path, field)};
    }
    Vec3 Vector3(const json& value, const std::string& path, std::string_view field, float defaultZ) const {
        if (!Numbers(value, 2, 3)) Fail(path, field, "expected a list of 2 or 3 numbers");
        // Two numbers are enough for flat content; the caller says what the missing z means. With
        // a default of 0, [3, 4] becomes 3, 4, 0.
        return {Element(value, 0, path, field), Element(value, 1, path, field),
                value.size() == 3 ? Element(value, 2, path, field) : defaultZ};
    }
    // Colour parts and alphas run from 0 to 1; a 0-255 value is a mistake worth naming.
    float Fraction(const json& value, const std::string& path, std::string_view field) const {
        float number = Number(value, path, field);
        if (!(number >= 0 && number <= 1)) Fail(path, field, "expected a number from 0 to 1");
        return number;
    }
    Colour ColourValue(const json& value, const std::string& path, std::string_view field) const {
        if (!Numbers(value, 3, 4))
            Fail(path, field, "expected [red, green, blue] or [red, green, blue, alpha], 0 to 1");
        auto part = [&](size_t index) {
            return Fraction(value[index], path, std::string(field) + "[" + std::to_string(index) + "]");
        };
        // A missing alpha means opaque. Braces evaluate their parts from left to right, so with
        // several parts out of range the first one is named.
        return {part(0), part(1), part(2), value.size() == 4 ? part(3) : 1.0f};
    }

    // Only a view: the name it refers to must outlive the parser.
    std::string_view source_;
    // Not owned, and may be null; then a sprite name is refused, while a null sprite value still
    // passes.
    AssetSource* assets_;
};

// Notes the first key that an object gives twice while the text is read: JSON keeps only the
// last, so the first would be dropped without a word. A step is a key, or an index in a list.
class DuplicateKeyFinder {
public:
    struct Step {
        std::string key;
        size_t index = 0;
        bool isIndex = false;
    };

    // Takes the JSON reader's events in order and mirrors its open objects and lists in frames_.
    // For {"nodes":[{"name":"A","name":"B"}]} the frames at the second "name" are the document,
    // the list with a count of 1 and the node, so duplicate becomes nodes, 0, name.
    void Read(json::parse_event_t event, const json& parsed) {
        using Event = json::parse_event_t;
        // Counted when an element starts, before its own frame is pushed, so the count goes to the
        // list around it. The end events are left out, or an object would count twice. While an
        // element is being read, count - 1 is its index.
        if ((event == Event::object_start || event == Event::array_start || event == Event::value) &&
            !frames_.empty() && frames_.back().isList)
            ++frames_.back().count;
        // An object in a "nodes" or "children" list is a node.
        if (event == Event::object_start && frames_.size() >= 2 && frames_.back().isList) {
            const std::string& list = frames_[frames_.size() - 2].key;
            if (list == "nodes" || list == "children") ++nodes;
        }
        if (event == Event::object_start || event == Event::array_start) {
            frames_.emplace_back().isList = event == Event::array_start;
        } else if (event == Event::object_end || event == Event::array_end) {
            // Drops the keys of the closed object with its frame, so the same key in two sibling
            // objects is not a repeat.
            frames_.pop_back();
        } else if (event == Event::key && !frames_.empty()) {
            Frame& object = frames_.back();
            object.key = parsed.get<std::string>();
            // The insertion comes first so that keys go on being recorded, and the test for an
            // empty duplicate keeps the steps of the first repeat when more follow.
            if (!object.keys.insert(object.key).second && duplicate.empty()) {
                for (const Frame& frame : frames_)
                    duplicate.push_back(frame.isList ? Step{{}, frame.count - 1, true} : Step{frame.key});
            }
        }
    }

    // The steps to the first key given twice; empty when there is none.
    std::vector<Step> duplicate;
    // Nodes seen so far.
    size_t nodes = 0;

private:
    struct Frame {
        bool isList = false;
        size_t count = 0;  // elements of a list so far
        std::string key;   // the key being read in an object
        std::set<std::string, std::less<>> keys;
    };
    std::vector<Frame> frames_;
};

// Splits the steps to a key into the path of the node that holds it and the field, as
// parse errors name them ("Canvas/btn", "image.sprite").
void NameDuplicate(const json& document, const std::vector<DuplicateKeyFinder::Step>& steps, std::string& nodePath,
                   std::string& field) {
    // Takes the steps in pairs of list name and index as long as they lead from node to node, and
    // leaves the rest to the field. The steps nodes, 0, children, 2, image, sprite give a path
    // such as "Canvas/btn" and the field "image.sprite".
    const json* at = &document;
    size_t i = 0;
    while (i + 1 < steps.size() && !steps[i].isIndex && steps[i + 1].isIndex &&
           steps[i].key == (i == 0 ? "nodes" : "children")) {
        auto list = at->find(steps[i].key);
        // The document holds only the last value of a repeated key, so the list found may not be
        // the one the steps were counted in. If a later "nodes": [] replaced it, index 0 is out of
        // range; the walk stops and the field reads "nodes[0].name".
        if (list == at->end() || !list->is_array() || steps[i + 1].index >= list->size()) break;
        at = &(*list)[steps[i + 1].index];
        // Names have not been checked yet at this point, so a node without a text for a name
        // appears as "?" in the path.
        auto name = at->find("name");
        nodePath += (nodePath.empty() ? "" : "/") +
                    (name != at->end() && name->is_string() ? name->get<std::string>() : std::string("?"));
        i += 2;
    }
    // Joins keys with dots and indices in brackets: behaviours, 1, settings, speed becomes
    // "behaviours[1].settings.speed".
    for (; i < steps.size(); ++i) {
        if (steps[i].isIndex) {
            field += "[" + std::to_string(steps[i].index) + "]";
        } else {
            field += (field.empty() ? "" : ".") + steps[i].key;
        }
    }
}

// Once the tree stands still: the parts read their node's fields at the build.
void LinkNodeFields(std::vector<NodeData>& nodes) {
    // Repeats the assignment made in Parser::Node for the checks, now that the nodes have reached
    // their final places in their vectors.
    for (NodeData& node : nodes) {
        for (PartData& part : node.parts) part.values.nodeFields = node.fields;
        LinkNodeFields(node.children);
    }
}

// Makes one node and its subtree from checked data. Placement comes first, then the component
// parts, the behaviours, the children, and last the inactive flag. Only the node it is called for
// gets the suffix: "Panel" with "(Clone)" becomes "Panel(Clone)", while its children keep their
// names. Callers hold a Lifecycle::BuildScope around it, so hooks do not meet a half-built tree.
SceneNode* BuildNode(const NodeData& data, SceneNode* parent, std::string_view suffix) {
    SceneNode* node = SceneNode::Create(suffix.empty() ? data.name : data.name + std::string(suffix), parent);
    node->SetTag(data.tag);
    node->SetLocalPosition(data.position);
    node->SetLocalRotation(data.rotation);
    node->SetLocalScale(data.scale);
    for (const PartData& part : data.parts) {
        // A part without an add function, or whose add returns nothing, has no component to work
        // on, so its set and finish calls are skipped as well.
        Component* component = part.part->add ? part.part->add(*node, part.values) : nullptr;
        if (!component) continue;
        for (const auto& [field, value] : part.values.given) {
            // A field without a set is passed over here; its value still reaches add and finish,
            // which are given all the values.
            if (field->set) field->set(*component, value);
        }
        // Runs after the last field is set, so it can work from the component's complete state.
        if (part.part->finish) part.part->finish(*component, part.values);
    }
    // Behaviours are added after the parts, in the order of the text's list, so the node's
    // components are there when a behaviour arrives.
    for (const BehaviourData& behaviour : data.behaviours) {
        NodeBehaviour* added = behaviour.type->addTo(*node);
        if (!added) continue;  // only when its own hooks destroyed it, outside a build
        for (const auto& [field, value] : behaviour.settings) field->set(*added, value);
        if (!behaviour.enabled) added->SetEnabled(false);
    }
    for (const NodeData& child : data.children) BuildNode(child, node, {});
    // Left to the end, when the children are in place, and called only to switch off, as a node
    // starts out active.
    if (!data.active) node->SetActive(false);
    return node;
}

}  // namespace

// Defined here so that NodeData can stay private to this source; SceneData holds it by pointer
// alone.
struct SceneData::Document {
    std::vector<NodeData> roots;
};

SceneData::SceneData(std::unique_ptr<Document> document) : document_(std::move(document)) {}
// Defaulted here and not in the class, because destroying the unique_ptr needs the complete
// Document.
SceneData::~SceneData() = default;

namespace {

// The sprite names of every image below the nodes, in the order they appear.
std::vector<std::string> ImageSpritesOf(const json& nodes) {
    // Works on JSON that Parser has not checked yet, so each step tests the type and silently
    // passes over what does not fit; Parser reports it later. Only "image.sprite" is gathered.
    // Sprites named in behaviour settings or other parts are simply read when Parser asks for
    // them.
    std::vector<std::string> names;
    // The lambda receives itself as an argument, since a lambda with a deduced type cannot call
    // itself by name.
    auto visit = [&](auto& self, const json& value) -> void {
        if (value.is_object()) {
            auto image = value.find("image");
            if (image != value.end() && image->is_object()) {
                auto sprite = image->find("sprite");
                if (sprite != image->end() && sprite->is_string()) names.push_back(sprite->get<std::string>());
            }
            auto children = value.find("children");
            if (children != value.end()) self(self, *children);
        } else if (value.is_array()) {
            for (const json& each : value) self(self, each);
        }
    };
    visit(visit, nodes);
    return names;
}

}  // namespace

// Returns the data, or nullptr with the reason in error; on success error is left as it was.
// Errors of the JSON reader and faults found by Parser both end here as text, while other
// exceptions pass on to the caller.
std::unique_ptr<SceneData> SceneData::Parse(std::string_view text, std::string_view sourceName, AssetSource* assets,
                                            std::string& error) {
    Parser parser(sourceName, assets);
    try {
        DuplicateKeyFinder duplicates;
        json document = JsonText::Parse(
            text, [&](int, json::parse_event_t event, const json& parsed) {
                // The event is counted first, so the limit itself is still allowed and the node
                // after it is refused. Fail throws out through the JSON reader to the catch below.
                duplicates.Read(event, parsed);
                // Refused while it is read, before the rest of a huge file is built.
                if (duplicates.nodes > SceneData::kMaxNodes)
                    parser.Fail("", "", "more than " + std::to_string(SceneData::kMaxNodes) + " nodes in one file");
            });
        // Must come before the loop over the fields, as asking an iterator for its key throws on
        // anything but an object.
        if (!document.is_object()) parser.Fail("", "", "a scene must be an object with a \"nodes\" list");
        // Reported only after the whole text is read, because NameDuplicate takes the node names
        // from the finished document.
        if (!duplicates.duplicate.empty()) {
            std::string nodePath;
            std::string field;
            NameDuplicate(document, duplicates.duplicate, nodePath, field);
            parser.Fail(nodePath, field, "given twice");
        }
        auto parsed = std::make_unique<Document>();
        // Unknown fields are looked for before a missing list, so {"node": []} is answered with
        // the misspelt "node" and not with a complaint about "nodes".
        for (auto field = document.begin(); field != document.end(); ++field) {
            if (field.key() != "nodes") parser.Fail("", field.key(), "unknown field");
        }
        auto nodes = document.find("nodes");
        if (nodes == document.end() || !nodes->is_array()) parser.Fail("", "nodes", "expected a list of nodes");
        // The images the nodes show are decoded side by side before the nodes ask for them
        // one by one; what no node took is forgotten however the parse ends.
        struct DecodedAhead {
            AssetSource* assets;
            // Runs on the normal return as well as when a fault is thrown. The guard is made
            // before DecodeAhead is called, so a throw from there is covered too.
            ~DecodedAhead() {
                if (assets) assets->DropDecodedAhead();
            }
        } decodedAhead{assets};
        if (assets) assets->DecodeAhead(ImageSpritesOf(*nodes));
        for (size_t i = 0; i < nodes->size(); ++i) parsed->roots.push_back(parser.Node((*nodes)[i], "", i));
        // Waits until the roots are read, since a binding may point at a sibling that comes later
        // in the text.
        parser.CheckBindings(parsed->roots);
        LinkNodeFields(parsed->roots);
        return std::unique_ptr<SceneData>(new SceneData(std::move(parsed)));
    } catch (const ParseError& failure) {
        error = failure.message;
    } catch (const json::exception& failure) {
        error = std::string(sourceName) + ": " + failure.what();
    }
    return nullptr;
}

size_t SceneData::RootCount() const { return document_->roots.size(); }

// The index must be below RootCount(); it is not checked here. A null parent makes the node a root
// of its own, and the suffix goes to this root's name alone.
SceneNode* SceneData::BuildRoot(size_t index, SceneNode* parent, std::string_view rootNameSuffix) const {
    // Hooks wait until the settings, the enabled flags and the inactive nodes are all in
    // place, wherever the build is called from.
    Handle<SceneNode> root;
    {
        // The inner block ends the scope before the result is read. Hooks that were held back can
        // then run and may destroy the new root; the handle notices this and get() gives nullptr,
        // where a plain pointer would dangle.
        Lifecycle::BuildScope build;
        root = BuildNode(document_->roots[index], parent, rootNameSuffix);
    }
    return root.get();
}

void SceneData::BuildAll() const {
    // One scope spans all the roots, so the hooks of the first root's behaviours wait until the
    // last root is built.
    Lifecycle::BuildScope build;
    for (const NodeData& root : document_->roots) BuildNode(root, nullptr, {});
}

bool SceneData::BuildFromText(std::string_view text, std::string_view sourceName, std::string& error,
                              AssetSource* assets) {
    // Parsing is complete before anything is built, so a false return leaves no nodes behind. The
    // data is freed on return, so whatever a part's add, set or finish keeps beyond the build must
    // be its own copy.
    std::unique_ptr<SceneData> data = Parse(text, sourceName, assets, error);
    if (!data) return false;
    data->BuildAll();
    return true;
}

bool SceneData::BuildFromFile(const std::filesystem::path& file, std::string& error, AssetSource* assets) {
    std::string text;
    // A file that cannot be read, or is larger than kMaxFileBytes, ends here with the reason
    // ReadText put into error.
    if (!FileContents::ReadText(file, text, error, nullptr, kMaxFileBytes)) return false;
    // The temporary string from file.string() lives until this call returns, which covers the
    // views of it that Parser holds.
    return BuildFromText(text, file.string(), error, assets);
}

namespace {

// Scene loads by name read their files here, with the sprites of the scenes' asset source.
[[maybe_unused]] const bool kFileBuilderSet =
    (SceneManager::SetFileBuilder([](const std::filesystem::path& file, std::string& error) {
         // The asset source is asked for at each load and not when the builder is registered,
         // which happens during static initialisation, so a source set later is the one used.
         return SceneData::BuildFromFile(file, error, AssetSource::ForScenes());
     }),
     true);

}  // namespace

}  // namespace quorin
