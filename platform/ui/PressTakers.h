#pragma once

#include <vector>

namespace quorin {

class Component;

// The components that can take a press: every Button, and every ImageView that blocks the
// pointer. The components keep the list themselves as they are made, copied, changed and
// freed, so finding what is under the pointer asks these few instead of every node on screen
// (the keys on the strip take no press). Frame thread only, as all components are.
class PressTakers {
public:
    static void Add(const Component& taker);
    static void Remove(const Component& taker);
    // In no particular order; inactive ones and ones outside the loaded scenes included.
    static const std::vector<const Component*>& All();
};

}  // namespace quorin
