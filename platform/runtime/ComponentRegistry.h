#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/runtime/Colour.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/MethodBinding.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

class SpriteAsset;

// The parts of a node in scene and template data that make components ("image", "button"),
// each declared once, in the source file of its component:
//
//   QUORIN_REGISTER_COMPONENT(FadeGroup, "fade", 40,
//       .Field("alpha", &FadeGroup::alpha, ComponentRegistry::FromZeroToOne)
//       .Field("interactable", &FadeGroup::interactable));
//
// The number orders the parts of one node: a part is added after those with lower numbers
// (a canvas before the layout that is laid out against it). A field either sets a member
// (its kind follows from the member's type) or is only read, by the part's Finish step
// (settings that go through a method) or its AddWith step (a part that picks its class from
// a field). Scene data reads and checks every field before anything is built; a part's
// Check then sees all of its fields at once.
class ComponentRegistry {
public:
    // A field's value as data gives it; the alternative's index is the field's kind.
    using Value = std::variant<bool, float, std::string, Vec2, Colour, Handle<SpriteAsset>,
                               std::vector<std::vector<Vec2>>, std::vector<MethodBinding>>;
    // Number: a float within range. Colour: 3 or 4 parts from 0 to 1. Sprite: a name found in
    // the asset source, or null for none. Paths: lists of [x, y] points. Bindings: method
    // calls whose type, method and arguments are checked against BehaviourRegistry.
    enum class Kind { Bool, Number, Text, Vector2, Colour, Sprite, Paths, Bindings };
    // The reason a value is refused; empty when it is fine.
    using FieldCheck = std::string (*)(const Value& value);

    struct Field {
        std::string name;
        Kind kind;
        FieldCheck check = nullptr;
        std::function<void(Component&, const Value&)> set;  // empty for a field the part reads itself
    };

    // The fields that one node's data gave one part, in the order the part declares them.
    class Values {
    public:
        std::vector<std::pair<const Field*, Value>> given;
        // The node's own fields that its data gave ("position", "children", ...).
        std::span<const std::string> nodeFields;

        bool Has(std::string_view field) const { return Find(field) != nullptr; }
        template <class V>
        V Get(std::string_view field, V fallback) const {
            const Value* value = Find(field);
            return value ? std::get<V>(*value) : fallback;
        }
        bool NodeGives(std::string_view field) const;

    private:
        const Value* Find(std::string_view field) const;
    };

    // A fault found by a part's Check, naming the field as the node's data writes it
    // ("image.nativeSize", or a field of the node itself such as "position").
    struct Refusal {
        std::string field;
        std::string reason;
    };

    struct Part {
        std::string key;
        int order = 0;
        std::vector<Field> fields;
        std::function<Component*(SceneNode&, const Values&)> add;
        std::function<std::optional<Refusal>(const Values&)> check;
        std::function<void(Component&, const Values&)> finish;

        const Field* FindField(std::string_view name) const;
    };

    template <class T>
    class Registration {
    public:
        explicit Registration(Part& part) : part_(&part) {}

        template <class V>
        Registration& Field(std::string name, V T::*member, FieldCheck check = nullptr) {
            constexpr size_t kind = KindIndex<V>();
            static_assert(kind < std::variant_size_v<Value>,
                          "a component field is bool, float, text, Vec2, Colour, sprite, paths or bindings");
            part_->fields.push_back(
                {std::move(name), static_cast<Kind>(kind), check, [member](Component& target, const Value& value) {
                     static_cast<T&>(target).*member = std::get<kind>(value);
                 }});
            return *this;
        }
        Registration& Field(std::string name, Kind kind, FieldCheck check = nullptr) {
            part_->fields.push_back({std::move(name), kind, check, {}});
            return *this;
        }
        Registration& Check(std::optional<Refusal> (*check)(const Values&)) {
            part_->check = check;
            return *this;
        }
        Registration& Finish(void (*finish)(T&, const Values&)) {
            part_->finish = [finish](Component& target, const Values& values) {
                finish(static_cast<T&>(target), values);
            };
            return *this;
        }
        // For a part whose class depends on its fields; the component it adds is a T.
        Registration& AddWith(T* (*add)(SceneNode&, const Values&)) {
            part_->add = add;
            return *this;
        }

    private:
        template <class V, size_t I = 0>
        static constexpr size_t KindIndex() {
            if constexpr (I == std::variant_size_v<Value>) {
                return I;
            } else if constexpr (std::is_same_v<V, std::variant_alternative_t<I, Value>>) {
                return I;
            } else {
                return KindIndex<V, I + 1>();
            }
        }
        Part* part_;
    };

    template <class T>
    static Registration<T> Register(std::string key, int order) {
        static_assert(std::is_base_of_v<Component, T>);
        Part& part = Entry(std::move(key));
        part.order = order;
        if constexpr (std::is_default_constructible_v<T>) {
            part.add = [](SceneNode& node, const Values&) -> Component* { return node.AddComponent<T>(); };
        }
        return Registration<T>(part);
    }

    static const Part* Find(std::string_view key);

    // Checks shared by several parts.
    static std::string FromZeroToOne(const Value& number);
    static std::string AboveZero(const Value& number);

private:
    static Part& Entry(std::string key);
};

#define QUORIN_COMPONENT_REGISTRATION_NAME2(line) quorinComponentRegistered##line
#define QUORIN_COMPONENT_REGISTRATION_NAME(line) QUORIN_COMPONENT_REGISTRATION_NAME2(line)
// Registers the data part of a component class when the program starts.
#define QUORIN_REGISTER_COMPONENT(Type, key, order, ...)                              \
    [[maybe_unused]] static const bool QUORIN_COMPONENT_REGISTRATION_NAME(__LINE__) = \
        (::quorin::ComponentRegistry::Register<Type>(key, order) __VA_ARGS__, true)

}  // namespace quorin
