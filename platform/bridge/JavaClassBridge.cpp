/*
 * Looks up a provider by class name in one process-wide table, runs the call on it, and passes
 * messages for the scene on to BehaviourRegistry. A call that finds no class, no method or an
 * exception ends as a log line and false. The table has no lock, so its users must share one
 * thread.
 */
#include "platform/bridge/JavaClassBridge.h"

#include <map>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/World.h"

namespace quorin {
namespace {

using ClassTable = std::map<std::string, std::shared_ptr<JavaClassProvider>, std::less<>>;

ClassTable& Classes() {
    // Never freed, so code running during program exit can still reach the table.
    static auto* classes = new ClassTable;
    return *classes;
}
// The swap empties the table before the old providers are destroyed, so a provider's destructor
// never meets a half-cleared map.
[[maybe_unused]] const bool forgottenWithTheWorld =
    (World::Attach(WorldPart::HostClasses, [] { ClassTable().swap(Classes()); }), true);

}  // namespace

void JavaClassBridge::RegisterClass(std::string className, std::shared_ptr<JavaClassProvider> provider) {
    Classes()[std::move(className)] = std::move(provider);
}

void JavaClassBridge::UnregisterClass(std::string_view className) {
    ClassTable& classes = Classes();
    // An unknown name is ignored.
    if (auto found = classes.find(className); found != classes.end()) classes.erase(found);
}

bool JavaClassBridge::CallStaticWith(std::string_view className, std::string_view methodName,
                                     std::span<const std::string> arguments) {
    ClassTable& classes = Classes();
    auto found = classes.find(className);
    // A null provider counts as a missing class.
    if (found == classes.end() || !found->second) {
        Log::Error("java.lang.ClassNotFoundException: " + std::string(className));
        return false;
    }
    // Held while it runs, so a provider may unregister itself.
    std::shared_ptr<JavaClassProvider> provider = found->second;
    try {
        if (provider->CallStatic(methodName, arguments)) return true;
        Log::Error("java.lang.NoSuchMethodError: no static method \"" + std::string(methodName) + "\" in class " +
                   std::string(className));
    } catch (...) {
        Log::Error("Java call " + std::string(className) + "." + std::string(methodName) +
                   " failed: " + CaughtErrorText());
    }
    return false;
}

void JavaClassBridge::SendMessageToScene(std::string nodeName, std::string methodName, std::string argument) {
    BehaviourRegistry::PostMessage(std::move(nodeName), std::move(methodName), std::move(argument));
}

}  // namespace quorin
