/*
 * Holds the one table of scene data parts and answers lookups by name, with nullptr for a name
 * that is not there. Component source files fill the table from static initialisers, through
 * Entry.
 */
#include "platform/runtime/ComponentRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace quorin {
namespace {

// Made on first use, because registrations run before main in no set order between source files.
// The map never moves its parts, so a Registration's pointer to one stays valid as others are
// added.
std::map<std::string, ComponentRegistry::Part, std::less<>>& Parts() {
    static auto* parts = new std::map<std::string, ComponentRegistry::Part, std::less<>>;
    return *parts;
}

}  // namespace

bool ComponentRegistry::Values::NodeGives(std::string_view field) const {
    return std::find(nodeFields.begin(), nodeFields.end(), field) != nodeFields.end();
}

const ComponentRegistry::Value* ComponentRegistry::Values::Find(std::string_view field) const {
    for (const auto& [declared, value] : given) {
        if (declared->name == field) return &value;
    }
    return nullptr;
}

const ComponentRegistry::Field* ComponentRegistry::Part::FindField(std::string_view name) const {
    for (const Field& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

ComponentRegistry::Part& ComponentRegistry::Entry(std::string key) {
    // Two classes behind one key would make the data mean whichever registered last.
    auto [at, added] = Parts().try_emplace(key);
    // try_emplace was given a copy, so key still holds its text for this message and for the move
    // below.
    if (!added) throw std::logic_error("two component classes declare the scene data part \"" + key + "\"");
    at->second.key = std::move(key);
    return at->second;
}

const ComponentRegistry::Part* ComponentRegistry::Find(std::string_view key) {
    auto it = Parts().find(key);
    return it == Parts().end() ? nullptr : &it->second;
}

std::string ComponentRegistry::FromZeroToOne(const Value& number) {
    float value = std::get<float>(number);
    // NaN fails both comparisons and is refused.
    return value >= 0 && value <= 1 ? std::string() : "expected a number from 0 to 1";
}

std::string ComponentRegistry::AboveZero(const Value& number) {
    return std::get<float>(number) > 0 ? std::string() : "expected a number above 0";
}

}  // namespace quorin
