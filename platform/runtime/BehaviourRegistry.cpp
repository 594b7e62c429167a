#include "platform/runtime/BehaviourRegistry.h"

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"

namespace quorin {
namespace {

std::map<std::string, BehaviourRegistry::TypeEntry, std::less<>>& Types() {
    static auto* types = new std::map<std::string, BehaviourRegistry::TypeEntry, std::less<>>;
    return *types;
}

}  // namespace

BehaviourRegistry::TypeEntry& BehaviourRegistry::Entry(std::string name) {
    TypeEntry& entry = Types()[name];
    entry.name = std::move(name);
    return entry;
}

const BehaviourRegistry::TypeEntry* BehaviourRegistry::Find(std::string_view typeName) {
    auto it = Types().find(typeName);
    return it == Types().end() ? nullptr : &it->second;
}

bool BehaviourRegistry::Call(NodeBehaviour& target, std::string_view method, std::string_view argument) {
    const TypeEntry* entry = Find(target.Type().name);
    if (!entry) return false;
    auto found = entry->methods.find(method);
    if (found == entry->methods.end()) return false;
    found->second(target, argument);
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
        if (NodeBehaviour* behaviour = receiver.get()) answered = Call(*behaviour, method, argument) || answered;
    }
    if (!answered) Log::Warning("Message " + std::string(method) + " has no receiver on node " + std::string(nodeName));
}

void BehaviourRegistry::PostMessage(std::string nodeName, std::string method, std::string argument) {
    Runtime::Post([nodeName = std::move(nodeName), method = std::move(method), argument = std::move(argument)] {
        SendMessage(nodeName, method, argument);
    });
}

}  // namespace quorin
