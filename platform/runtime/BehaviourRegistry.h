#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/runtime/MethodBinding.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"

namespace quorin {

class SpriteAsset;

// Behaviour classes by name, and per class the methods that data and messages may call by
// name (button bindings in scene files, and the message call "method M of node N" that the
// ad provider makes) and the public fields that scene data may set by name. A class
// registers once, in its own source file:
//
//   QUORIN_REGISTER_BEHAVIOUR(GameController,
//       .Method("OnBtnClick", &GameController::OnBtnClick)
//       .Method("SetScrollSpeed", &GameController::SetScrollSpeed)
//       .Field("keySpritesList", &GameController::keySpritesList));
//
// A method's parameters are numbers (float or double), whole numbers (integers or enums of at
// most 32 bits) or texts (std::string_view or std::string); what it returns is dropped.
// Fields are bool, int, float, std::string, a sprite (Handle<SpriteAsset>) or a list of
// sprites (std::vector<Handle<SpriteAsset>>).
class BehaviourRegistry {
public:
    struct Method {
        std::vector<ParameterKind> parameters;
        // Called with arguments that fit the parameters (Fits).
        std::function<void(NodeBehaviour&, std::span<const MethodArgument>)> call;

        bool Fits(std::span<const MethodArgument> arguments) const;
    };
    // A field's value as data gives it; the alternative's index is the field's kind.
    using FieldValue =
        std::variant<bool, int, float, std::string, Handle<SpriteAsset>, std::vector<Handle<SpriteAsset>>>;
    enum class FieldKind { Bool, Int, Float, Text, Sprite, SpriteList };
    struct Field {
        FieldKind kind;
        std::function<void(NodeBehaviour&, const FieldValue&)> set;
    };

    struct TypeEntry {
        std::string name;           // the simple name, by which data and messages find the class
        std::string qualifiedName;  // tells apart two classes of the same simple name
        NodeBehaviour* (*addTo)(SceneNode& node) = nullptr;
        // For managers: the one live instance, created when missing.
        NodeBehaviour* (*instance)() = nullptr;
        bool (*isInstance)(const NodeBehaviour&) = nullptr;
        std::map<std::string, Method, std::less<>> methods;
        std::map<std::string, Field, std::less<>> fields;
    };

    template <class T>
    class Registration {
    public:
        explicit Registration(TypeEntry& entry) : entry_(&entry) {}
        template <class R, class... Args>
        Registration& Method(std::string name, R (T::*method)(Args...)) {
            return AddMethod<Args...>(std::move(name), [method](T& target, Args... arguments) {
                (target.*method)(std::forward<Args>(arguments)...);
            });
        }
        template <class R, class... Args>
        Registration& Method(std::string name, R (T::*method)(Args...) const) {
            return AddMethod<Args...>(std::move(name), [method](T& target, Args... arguments) {
                (target.*method)(std::forward<Args>(arguments)...);
            });
        }

        template <class V>
        Registration& Field(std::string name, V T::*member) {
            constexpr size_t kind = KindIndex<V>();
            static_assert(kind < std::variant_size_v<FieldValue>,
                          "a field is bool, int, float, text, sprite or sprite list");
            entry_->fields[std::move(name)] = {static_cast<FieldKind>(kind),
                                               [member](NodeBehaviour& target, const FieldValue& value) {
                                                   static_cast<T&>(target).*member = std::get<kind>(value);
                                               }};
            return *this;
        }

    private:
        template <class A>
        static constexpr ParameterKind KindOf() {
            using V = std::remove_cvref_t<A>;
            if constexpr (std::is_same_v<V, std::string_view> || std::is_same_v<V, std::string>) {
                return ParameterKind::Text;
            } else if constexpr (std::is_floating_point_v<V>) {
                return ParameterKind::Number;
            } else {
                static_assert((std::is_integral_v<V> && !std::is_same_v<V, bool>) || std::is_enum_v<V>,
                              "a method called by name takes numbers, whole numbers, enums or texts");
                static_assert(sizeof(V) <= sizeof(int32_t), "a whole number from data has 32 bits");
                return ParameterKind::WholeNumber;
            }
        }
        template <class A>
        static decltype(auto) ArgumentAs(const MethodArgument& argument) {
            using V = std::remove_cvref_t<A>;
            constexpr ParameterKind kind = KindOf<A>();
            if constexpr (kind == ParameterKind::Text) {
                return V(std::get<std::string>(argument));
            } else if constexpr (kind == ParameterKind::Number) {
                return static_cast<V>(std::get<float>(argument));
            } else {
                return static_cast<V>(std::get<int32_t>(argument));
            }
        }
        template <class... Args, class Invoke>
        Registration& AddMethod(std::string name, Invoke invoke) {
            entry_->methods[std::move(name)] = {
                {KindOf<Args>()...}, [invoke](NodeBehaviour& target, std::span<const MethodArgument> arguments) {
                    [&]<size_t... I>(std::index_sequence<I...>) {
                        invoke(static_cast<T&>(target), ArgumentAs<Args>(arguments[I])...);
                    }
                    (std::index_sequence_for<Args...>{});
                }};
            return *this;
        }

        template <class V, size_t I = 0>
        static constexpr size_t KindIndex() {
            if constexpr (I == std::variant_size_v<FieldValue>) {
                return I;
            } else if constexpr (std::is_same_v<V, std::variant_alternative_t<I, FieldValue>>) {
                return I;
            } else {
                return KindIndex<V, I + 1>();
            }
        }
        TypeEntry* entry_;
    };

    // A class whose simple name another class has already taken is refused: the first keeps
    // the name, the refusal is logged and kept in Refusals, and the second's methods and fields
    // go nowhere.
    template <class T>
    static Registration<T> Register() {
        static_assert(std::is_base_of_v<NodeBehaviour, T>);
        TypeEntry* claimed = Claim(TypeName<T>(), QualifiedTypeName<T>());
        if (!claimed) {
            static auto* refused = new TypeEntry;
            return Registration<T>(*refused);
        }
        TypeEntry& entry = *claimed;
        entry.addTo = [](SceneNode& node) -> NodeBehaviour* { return node.AddComponent<T>(); };
        entry.isInstance = [](const NodeBehaviour& behaviour) { return dynamic_cast<const T*>(&behaviour) != nullptr; };
        if constexpr (requires { T::Instance(); }) {
            entry.instance = []() -> NodeBehaviour* { return T::Instance().get(); };
        }
        return Registration<T>(entry);
    }

    static const TypeEntry* Find(std::string_view typeName);
    // One line per class refused at registration, naming both classes. Programs refuse to
    // start while there is any (the launcher, and every test program).
    static const std::vector<std::string>& Refusals();
    // Calls a registered method on one behaviour. False when its class has no such method or
    // the arguments do not fit it.
    static bool Call(NodeBehaviour& target, std::string_view method, std::span<const MethodArgument> arguments);
    // The form of host messages: a method that takes nothing (the text is not passed) or one text.
    static bool Call(NodeBehaviour& target, std::string_view method, std::string_view argument = {});
    // Calls the method on every behaviour of the first active node of that name whose class
    // has it; warns when there is no such node or no behaviour answers. Frame thread only.
    static void SendMessage(std::string_view nodeName, std::string_view method, std::string_view argument = {});
    // The same from any thread: delivered on the frame thread at the next frame's event stage.
    static void PostMessage(std::string nodeName, std::string method, std::string argument = {});

private:
    // The entry for the class, or nullptr when another class has the name.
    static TypeEntry* Claim(std::string_view name, std::string_view qualifiedName);
};

#define QUORIN_REGISTRATION_NAME2(line) quorinBehaviourRegistered##line
#define QUORIN_REGISTRATION_NAME(line) QUORIN_REGISTRATION_NAME2(line)
// Registers a behaviour class (and, after it, its callable methods) when the program starts.
#define QUORIN_REGISTER_BEHAVIOUR(Type, ...)                                \
    [[maybe_unused]] static const bool QUORIN_REGISTRATION_NAME(__LINE__) = \
        (::quorin::BehaviourRegistry::Register<Type>() __VA_ARGS__, true)

}  // namespace quorin
