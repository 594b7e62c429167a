#pragma once

#include "platform/assets/Asset.h"

namespace quorin {

// One asynchronous asset load, shared by whoever waits for it. A frame task keeps the request
// in a local and waits with
//   co_await WaitUntil{[&] { return request->IsDone(); }};
// capturing by reference: g++ 12 destroys a co_await temporary that owns a shared pointer twice.
// Done with no asset when the load failed or its archive was unloaded first.
class AssetLoadRequest {
public:
    bool IsDone() const { return done_; }
    // The loaded asset; nullptr before the load is done, when it failed, or once the asset
    // has been destroyed.
    Asset* Result() const { return result_.get(); }
    template <class T>
    T* ResultAs() const {
        return dynamic_cast<T*>(Result());
    }

    void Complete(Asset* asset) {
        result_ = asset;
        done_ = true;
    }

private:
    Handle<Asset> result_;
    bool done_ = false;
};

}  // namespace quorin
