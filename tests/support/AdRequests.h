#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/JavaClassProvider.h"

namespace quorin::testing {

// Stands in for the host's ad class: keeps every static call it gets, by method name.
class AdRequests : public JavaClassProvider {
public:
    std::vector<std::string> calls;

    bool CallStatic(std::string_view method, std::span<const std::string>) override {
        calls.emplace_back(method);
        return true;
    }
    int Count(std::string_view method) const {
        int count = 0;
        for (const std::string& call : calls) count += call == method ? 1 : 0;
        return count;
    }
};

}  // namespace quorin::testing
