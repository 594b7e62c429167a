#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/ui/RectLayout.h"

namespace quorin {

// The keys on screen, oldest first. Presses and misses take keys out from the oldest end, so
// the list starts at an offset into its storage: taking out the first is constant time, one
// elsewhere moves the shorter side by one, and the gap is closed once it outgrows the keys.
// The storage is reused, so steady play allocates nothing; reading stays a plain array walk.
class KeyList {
public:
    using value_type = Handle<RectLayout>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    size_t size() const { return keys_.size() - first_; }
    bool empty() const { return keys_.size() == first_; }
    const value_type& operator[](size_t index) const { return keys_[first_ + index]; }
    const value_type& front() const { return keys_[first_]; }
    const_iterator begin() const { return keys_.begin() + static_cast<std::ptrdiff_t>(first_); }
    const_iterator end() const { return keys_.end(); }

    void push_back(value_type key) {
        if (keys_.size() == keys_.capacity()) Compact();
        keys_.push_back(key);
    }
    void clear() {
        keys_.clear();
        first_ = 0;
    }
    // Takes out the first entry equal to `key`, if any.
    void Remove(const value_type& key) {
        const auto found = std::find(begin(), end(), key);
        if (found == end()) return;
        const size_t slot = static_cast<size_t>(found - keys_.begin());
        if (slot - first_ < keys_.size() - 1 - slot) {
            const auto front = keys_.begin() + static_cast<std::ptrdiff_t>(first_);
            std::move_backward(front, front + static_cast<std::ptrdiff_t>(slot - first_),
                               front + static_cast<std::ptrdiff_t>(slot - first_ + 1));
            keys_[first_].Reset();
            ++first_;
        } else {
            keys_.erase(found);
        }
        if (first_ == keys_.size()) {
            clear();
        } else if (first_ > size()) {
            Compact();
        }
    }

private:
    void Compact() {
        if (first_ == 0) return;
        keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }

    std::vector<value_type> keys_;  // cleared slots before first_
    size_t first_ = 0;
};

}  // namespace quorin
