#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"

namespace quorin {

// Behaviour classes by name, and per class the methods that data and messages may call by
// name: button bindings in scene files, and the message call "method M of node N" that the
// ad provider makes. A class registers once, in its own source file:
//
//   QUORIN_REGISTER_BEHAVIOUR(QuorinAdManager,
//       .Method("OnRewardAdsCompleted", &QuorinAdManager::OnRewardAdsCompleted));
//
// Methods take nothing or one text argument.
class BehaviourRegistry {
public:
    using Method = std::function<void(NodeBehaviour&, std::string_view argument)>;

    struct TypeEntry {
        std::string name;
        NodeBehaviour* (*addTo)(SceneNode& node) = nullptr;
        // For managers: the one live instance, created when missing.
        NodeBehaviour* (*instance)() = nullptr;
        bool (*isInstance)(const NodeBehaviour&) = nullptr;
        std::map<std::string, Method, std::less<>> methods;
    };

    template <class T>
    class Registration {
    public:
        explicit Registration(TypeEntry& entry) : entry_(&entry) {}
        Registration& Method(std::string name, void (T::*method)()) {
            entry_->methods[std::move(name)] = [method](NodeBehaviour& target, std::string_view) {
                (static_cast<T&>(target).*method)();
            };
            return *this;
        }
        Registration& Method(std::string name, void (T::*method)(std::string_view)) {
            entry_->methods[std::move(name)] = [method](NodeBehaviour& target, std::string_view argument) {
                (static_cast<T&>(target).*method)(argument);
            };
            return *this;
        }

    private:
        TypeEntry* entry_;
    };

    template <class T>
    static Registration<T> Register() {
        static_assert(std::is_base_of_v<NodeBehaviour, T>);
        TypeEntry& entry = Entry(std::string(TypeName<T>()));
        entry.addTo = [](SceneNode& node) -> NodeBehaviour* { return node.AddComponent<T>(); };
        entry.isInstance = [](const NodeBehaviour& behaviour) { return dynamic_cast<const T*>(&behaviour) != nullptr; };
        if constexpr (requires { T::Instance(); }) {
            entry.instance = []() -> NodeBehaviour* { return &T::Instance(); };
        }
        return Registration<T>(entry);
    }

    static const TypeEntry* Find(std::string_view typeName);
    // Calls a registered method on one behaviour. False when its class has no such method.
    static bool Call(NodeBehaviour& target, std::string_view method, std::string_view argument = {});
    // Calls the method on every behaviour of the first active node of that name whose class
    // has it; warns when there is no such node or no behaviour answers. Frame thread only.
    static void SendMessage(std::string_view nodeName, std::string_view method, std::string_view argument = {});
    // The same from any thread: delivered on the frame thread at the next frame's event stage.
    static void PostMessage(std::string nodeName, std::string method, std::string argument = {});

private:
    static TypeEntry& Entry(std::string name);
};

#define QUORIN_REGISTRATION_NAME2(line) quorinBehaviourRegistered##line
#define QUORIN_REGISTRATION_NAME(line) QUORIN_REGISTRATION_NAME2(line)
// Registers a behaviour class (and, after it, its callable methods) when the program starts.
#define QUORIN_REGISTER_BEHAVIOUR(Type, ...)                                                     \
    [[maybe_unused]] static const bool QUORIN_REGISTRATION_NAME(__LINE__) =                      \
        (::quorin::BehaviourRegistry::Register<Type>() __VA_ARGS__, true)

}  // namespace quorin
