#include "platform/ui/PressTakers.h"

#include <algorithm>

namespace quorin {
namespace {

std::vector<const Component*>& Takers() {
    static auto* takers = new std::vector<const Component*>;  // immortal, like the other runtime tables
    return *takers;
}

}  // namespace

void PressTakers::Add(const Component& taker) { Takers().push_back(&taker); }

void PressTakers::Remove(const Component& taker) {
    auto& takers = Takers();
    auto found = std::find(takers.begin(), takers.end(), &taker);
    if (found == takers.end()) return;
    // Order means nothing here, so the last one fills the gap.
    *found = takers.back();
    takers.pop_back();
}

const std::vector<const Component*>& PressTakers::All() { return Takers(); }

}  // namespace quorin
