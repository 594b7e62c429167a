#pragma once

#include <cstdint>

#include "core/EventHandler.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"

namespace quorin {

// The behaviour of one key node: its type (1 up, 2 down, 3 left, 4 right), its face, and
// whether it waits at the bottom of the strip to be hit. Key nodes are pooled, so one node
// carries many keys over a game; each stay out of the pool is one life of the node.
class KeyController final : public NodeBehaviour {
public:
    // 1-based: the index of the key's face in the key faces, plus 1.
    int keyType = 0;
    Handle<ImageView> keySprite;
    Handle<RectLayout> keyRect;
    // The key sits at the bottom of the strip and can be hit; cleared whenever the node is enabled.
    bool readyToHit = false;

    // Sets type and face of a freshly spawned key; `type` is the face index, 0-based.
    void InitData(int type);
    int GetKeyType() const { return keyType; }
    bool IsReadyToHit() const { return readyToHit; }
    void SetAsReadyToHit();
    // The key was hit: "pickup", counted (QuorinManager::keysHit), back to the pool at once,
    // and "OnSuccess" sent with [type, x, y] (its place on the strip) when anyone listens.
    void OnHitSuccess();
    // The key was not hit in time: "wink", counted (QuorinManager::keysMissed), and "OnMiss"
    // sent as "OnSuccess" is; the falling-key manager fades it out.
    void OnMiss();

    // Counts the node's stays out of the pool: it changes whenever the node goes back to the
    // pool, so a task started for one key can tell that its node now belongs to another. It
    // changes whenever the behaviour is disabled, so deactivating a key node by other means
    // (hiding its strip) also ends the tasks of the key it carried.
    uint32_t Life() const { return life_; }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    // Sends a feedback event about this key to its listeners; without any it says nothing,
    // since a game without its effects is not at fault. The arguments are kept from one key
    // to the next, so a hit allocates nothing.
    void Announce(const char* eventName);

    uint32_t life_ = 0;
    EventArgs feedbackArgs_;
};

}  // namespace quorin
