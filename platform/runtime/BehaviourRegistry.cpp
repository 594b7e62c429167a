/*
 * Keeps one process-wide table of behaviour classes and calls their methods by name. Register goes
 * through Claim to get a class's entry and fills it; later lookups go through Find. A posted
 * message travels from PostMessage through Runtime::Post to SendMessage, which finds the node,
 * gathers its behaviours and tries the text form of Call on each. The table has no lock, so
 * PostMessage leaves it alone and just hands over its strings.
 */
#include "platform/runtime/BehaviourRegistry.h"

#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"

namespace quorin {
namespace {

// Built on first use because registrations run during static initialisation, whose order across
// source files is not fixed. It is not destroyed at exit. Map entries keep their address as others
// are added, so pointers from Claim and Find stay valid.
std::map<std::string, BehaviourRegistry::TypeEntry, std::less<>>& Types() {
    static auto* types = new std::map<std::string, BehaviourRegistry::TypeEntry, std::less<>>;
    return *types;
}

std::vector<std::string>& RefusalList() {
    static auto* refusals = new std::vector<std::string>;
    return *refusals;
}

}  // namespace

BehaviourRegistry::TypeEntry* BehaviourRegistry::Claim(std::string_view name, std::string_view qualifiedName) {
    // try_emplace leaves an existing entry untouched. The same class claiming again gets its own
    // entry back; if a::Door holds "Door", b::Door gets nullptr.
    auto [it, added] = Types().try_emplace(std::string(name));
    TypeEntry& entry = it->second;
    if (added) {
        entry.name = name;
        entry.qualifiedName = qualifiedName;
    } else if (entry.qualifiedName != qualifiedName) {
        std::string refusal = "Behaviour class " + std::string(qualifiedName) + " is refused: its name " +
                              std::string(name) + " is taken by " + entry.qualifiedName +
                              " (scenes and messages find classes by that name; rename one of them)";
        Log::Error(refusal);
        RefusalList().push_back(std::move(refusal));
        return nullptr;
    }
    return &entry;
}

const std::vector<std::string>& BehaviourRegistry::Refusals() { return RefusalList(); }

const BehaviourRegistry::TypeEntry* BehaviourRegistry::Find(std::string_view typeName) {
    auto it = Types().find(typeName);
    return it == Types().end() ? nullptr : &it->second;
}

// Compares each variant index with the parameter kind, so the order of ParameterKind must match
// the alternatives of MethodArgument. Nothing is converted: a whole number does not fit a Number
// parameter.
bool BehaviourRegistry::Method::Fits(std::span<const MethodArgument> arguments) const {
    if (arguments.size() != parameters.size()) return false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].index() != static_cast<size_t>(parameters[i])) return false;
    }
    return true;
}

bool BehaviourRegistry::Call(NodeBehaviour& target, std::string_view method,
                             std::span<const MethodArgument> arguments) {
    const TypeEntry* entry = Find(target.Type().name);
    if (!entry) return false;
    auto found = entry->methods.find(method);
    // Fits must pass before the call, because the stored function indexes the arguments and takes
    // them with std::get without checking their count.
    if (found == entry->methods.end() || !found->second.Fits(arguments)) return false;
    found->second.call(target, arguments);
    return true;
}

bool BehaviourRegistry::Call(NodeBehaviour& target, std::string_view method, std::string_view argument) {
    const TypeEntry* entry = Find(target.Type().name);
    // A behaviour of a refused class shares its simple name with the registered class only.
    if (!entry || !entry->isInstance || !entry->isInstance(target)) return false;
    auto found = entry->methods.find(method);
    if (found == entry->methods.end()) return false;
    const Method& callee = found->second;
    if (callee.parameters.empty()) {
        callee.call(target, {});
        return true;
    }
    if (callee.parameters.size() != 1 || callee.parameters[0] != ParameterKind::Text) return false;
    // Lives until this call returns. A method with a std::string_view parameter sees into this
    // string and must copy what it wants to keep.
    MethodArgument text{std::string(argument)};
    callee.call(target, std::span(&text, 1));
    return true;
}

void BehaviourRegistry::SendMessage(std::string_view nodeName, std::string_view method, std::string_view argument) {
    SceneNode* node = SceneManager::FindNode(nodeName);
    if (!node) {
        Log::Warning("Message " + std::string(method) + " has no receiver: no active node named " +
                     std::string(nodeName));
        return;
    }
    // A receiver may remove itself or others; every behaviour there when the message came hears it.
    std::vector<Handle<NodeBehaviour>> receivers;
    for (size_t i = 0; i < node->ComponentCount(); ++i) {
        if (auto* behaviour = dynamic_cast<NodeBehaviour*>(node->ComponentAt(i))) receivers.emplace_back(behaviour);
    }
    bool answered = false;
    for (const Handle<NodeBehaviour>& receiver : receivers) {
        // Call stands to the left of || so that it runs for every receiver; the other way round,
        // the first answer would silence the rest. A behaviour removed by an earlier receiver
        // gives a null handle and is skipped.
        if (NodeBehaviour* behaviour = receiver.get()) answered = Call(*behaviour, method, argument) || answered;
    }
    // Uses the name rather than `node`, which a receiver may have removed by now.
    if (!answered) Log::Warning("Message " + std::string(method) + " has no receiver on node " + std::string(nodeName));
}

void BehaviourRegistry::PostMessage(std::string nodeName, std::string method, std::string argument) {
    // The closure owns the three strings, since the caller's may be gone when it runs.
    Runtime::Post([nodeName = std::move(nodeName), method = std::move(method), argument = std::move(argument)] {
        SendMessage(nodeName, method, argument);
    });
}

}  // namespace quorin
