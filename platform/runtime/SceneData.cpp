/*
 * Turns JSON scene text into live nodes. BuildFromFile reads a file whole and passes its text to
 * BuildFromText, which parses it and lets a Builder walk the nodes depth first, creating nodes and
 * behaviours on the way. A failed check throws, which unwinds the whole recursion to BuildFromText
 * and comes out as false with an error text. Nodes are created before their other fields are
 * checked, so a failure can leave a partly built scene for the caller to drop.
 */
#include "platform/runtime/SceneData.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Scene.h"

namespace quorin {
namespace {

using nlohmann::json;

// Thrown by Fail and caught in BuildFromText. It is kept apart from the JSON library's exceptions
// because its message already names the source.
struct BuildError {
    std::string message;
};

class Builder {
public:
    explicit Builder(std::string_view source) : source_(source) {}

    // Until the name is known, errors are reported against the parent's path. After that the
    // node's own path is used: "Garden" under "Stage" becomes "Stage/Garden".
    void Node(const json& data, SceneNode* parent, const std::string& parentPath) {
        if (!data.is_object()) Fail(parentPath, "", "a node must be an object");
        auto name = data.find("name");
        if (name == data.end() || !name->is_string()) Fail(parentPath, "name", "expected a text");
        std::string path = parentPath.empty() ? name->get<std::string>() : parentPath + "/" + name->get<std::string>();
        SceneNode* node = SceneNode::Create(name->get<std::string>(), parent);
        // The library's default object type keeps keys sorted, so fields are applied in
        // alphabetical order whatever the file's order: behaviours are added before children are
        // made and before the position is set.
        for (auto field = data.begin(); field != data.end(); ++field) {
            const std::string& key = field.key();
            const json& value = field.value();
            if (key == "name") continue;
            if (key == "tag") {
                if (!value.is_string()) Fail(path, key, "expected a text");
                node->SetTag(value.get<std::string>());
            } else if (key == "active") {
                if (!value.is_boolean()) Fail(path, key, "expected true or false");
                node->SetActive(value.get<bool>());
            } else if (key == "position") {
                node->SetLocalPosition(Vector(value, path, key, 0));
            } else if (key == "scale") {
                // A scale of two numbers keeps z at 1 rather than 0: [2, 3] gives (2, 3, 1).
                node->SetLocalScale(Vector(value, path, key, 1));
            } else if (key == "rotation") {
                if (!value.is_number()) Fail(path, key, "expected a number of degrees");
                node->SetLocalRotation(value.get<float>());
            } else if (key == "behaviours") {
                if (!value.is_array()) Fail(path, key, "expected a list");
                for (size_t i = 0; i < value.size(); ++i) Behaviour(value[i], *node, path, i);
            } else if (key == "children") {
                if (!value.is_array()) Fail(path, key, "expected a list");
                for (const json& child : value) Node(child, node, path);
            } else {
                Fail(path, key, "unknown field");
            }
        }
    }

    // Empty parts are left out. Source a.json, path Stage and field tag give: a.json: node Stage:
    // field "tag": expected a text. As it never returns, callers can use the checked value right
    // after it.
    [[noreturn]] void Fail(const std::string& path, std::string_view field, std::string_view what) const {
        std::string message(source_);
        if (!path.empty()) message += ": node " + path;
        if (!field.empty()) message += ": field \"" + std::string(field) + "\"";
        message += ": " + std::string(what);
        throw BuildError{message};
    }

private:
    Vec3 Vector(const json& value, const std::string& path, std::string_view field, float defaultZ) const {
        bool valid = value.is_array() && (value.size() == 2 || value.size() == 3);
        // Starts with the result of the shape check, so a value that is not a list of the right
        // length is never indexed.
        for (size_t i = 0; valid && i < value.size(); ++i) valid = value[i].is_number();
        if (!valid) Fail(path, field, "expected a list of 2 or 3 numbers");
        return {value[0].get<float>(), value[1].get<float>(), value.size() == 3 ? value[2].get<float>() : defaultZ};
    }

    void Behaviour(const json& data, SceneNode& node, const std::string& path, size_t index) const {
        std::string field = "behaviours[" + std::to_string(index) + "]";
        if (!data.is_object()) Fail(path, field, "expected an object");
        auto type = data.find("type");
        if (type == data.end() || !type->is_string()) Fail(path, field + ".type", "expected a behaviour type name");
        const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find(type->get<std::string>());
        if (!entry) Fail(path, field + ".type", "no behaviour type named " + type->get<std::string>());
        bool enabled = true;
        // A missing flag means enabled. Other keys of a behaviour entry are not looked at, unlike
        // unknown node fields, which are errors.
        if (auto flag = data.find("enabled"); flag != data.end()) {
            if (!flag->is_boolean()) Fail(path, field + ".enabled", "expected true or false");
            enabled = flag->get<bool>();
        }
        NodeBehaviour* behaviour = entry->addTo(node);
        // In a scene load the hooks wait until the build is over, so the behaviour is already
        // disabled when they would run.
        if (!enabled) behaviour->SetEnabled(false);
    }

    // A view, so the source text must outlive the builder; both live within one BuildFromText
    // call.
    std::string_view source_;
};

}  // namespace

bool SceneData::BuildFromText(std::string_view text, std::string_view sourceName, std::string& error) {
    Builder builder(sourceName);
    try {
        json document = json::parse(text);
        if (!document.is_object()) builder.Fail("", "", "a scene must be an object with a \"nodes\" list");
        auto nodes = document.find("nodes");
        if (nodes == document.end() || !nodes->is_array()) builder.Fail("", "nodes", "expected a list of nodes");
        // No parent makes each of these a root of the scene being built. An empty list is valid
        // and gives a scene without nodes.
        for (const json& node : *nodes) builder.Node(node, nullptr, "");
        return true;
    } catch (const BuildError& failure) {
        error = failure.message;
    } catch (const json::exception& failure) {
        error = std::string(sourceName) + ": " + failure.what();
    }
    return false;
}

bool SceneData::BuildFromFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    // An empty file yields empty text, which then fails in the parser and is reported like other
    // malformed input.
    text << stream.rdbuf();
    return BuildFromText(text.str(), file.string(), error);
}

}  // namespace quorin
