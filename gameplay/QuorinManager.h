#pragma once

#include <cstdint>
#include <vector>

#include "core/Singleton.h"
#include "gameplay/KeyController.h"
#include "gameplay/KeyList.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Object.h"
#include "platform/scene/Prefab.h"
#include "platform/ui/RectLayout.h"

namespace quorin {

// The falling keys: spawns them in waves, moves each from the top edge of the key strip to its
// bottom edge, keeps it hittable there for a while, fades out and recycles the keys nobody hit,
// and keeps the two background nodes breathing in opposite phase. The play area wires the
// strip, the backgrounds, the faces and the key template, starts spawning at every "StartGame"
// and judges presses against activesKey. Reached as QuorinManager::Instance(). All work runs
// in frame tasks of this manager.
//
// A key's life: GenerateKey takes a node from the object pool, puts it at the top edge of the
// strip as the strip's first child (so older keys are drawn over it) and appends it to activesKey; its fall task moves it down in a travel time read once
// (strip span over scrollSpeed) and makes it hittable at the bottom; a hit (OnHitSuccess)
// sends it back to the pool at once; after the hit window of 6 x fadeDuration a key nobody hit
// plays "wink", fades out over fadeDuration and goes back to the pool. ClearAllKeys, at every
// StartSpawning, sends back whatever is still on the strip.
//
// A key's tasks (its fall, then its fade) end when the key goes back to the pool, by whatever
// path (a hit, the fade's end, ClearAllKeys): the pool may hand the node to a new key at once,
// and the old key's tasks must not move, fade, judge or return it. Each task remembers the life
// of the node it was started for (KeyController::Life) and ends without touching the node at
// its first step that finds the node destroyed (taking the dead key off activesKey) or in
// another life. A key is also in another life once its node has been deactivated by other
// means (its strip hidden): it then stays where it stopped until the next ClearAllKeys. A key
// node without a KeyController falls the same way, is never hittable, and at the end of the
// hit window fades out and goes back to the pool silently; its life is the spawn it came
// from, kept here, and ends when it is recycled.
//
// StartSpawning also stops the spawn task and the breathing task of the StartSpawning before,
// so one of each runs: a new level started while the last wave of the level before is still
// spawning does not get two spawners, and the backgrounds are put back to the scales they
// breathed around before those are read again, so the breathing does not drift level by level.
class QuorinManager : public Singleton<QuorinManager> {
public:
    // Template of a key; filled from the UI archive when it has loaded ("KeyPrefab").
    Prefab keyPrefab;
    // The key strip, parent of every key on screen ("KeyParent").
    Handle<RectLayout> keyParentRect;
    // Keys on screen in spawn order, oldest first.
    KeyList activesKey;
    // Length of a wave in seconds now (halved during a reward boost).
    float curSpawnInterval = 3;
    // Length of a wave in the current level.
    float spawnInterval = 3;
    // Key faces: the face at index i belongs to key type i + 1 (up, down, left, right).
    std::vector<Handle<SpriteAsset>> keySpritesList;
    // Seconds of a missed key's fade; a key stays hittable for six times this.
    float fadeDuration = 0.5f;
    // The breathing backgrounds ("bg" and "bg2").
    Handle<RectLayout> effect1;
    Handle<RectLayout> effect2;
    // Phase speed of the breathing, radians per second of scaled time.
    float scaleSpeed = 1.5f;
    // Amplitude of the breathing, in units of local x scale.
    float scaleAmount = 0.5f;
    float baseScaleX1 = 0;
    float baseScaleX2 = 0;
    // Tallies of the session, never reset: keys hit, and keys that waited at the bottom until
    // their hit window ended (keys cleared by a new level are neither).
    int keysHit = 0;
    int keysMissed = 0;
    // The two tallies when the running level started (at its StartSpawning), so that the
    // level's own are the difference.
    int keysHitAtLevelStart = 0;
    int keysMissedAtLevelStart = 0;
    int LevelKeysHit() const { return keysHit - keysHitAtLevelStart; }
    int LevelKeysMissed() const { return keysMissed - keysMissedAtLevelStart; }

    // Clears the keys and starts a level's spawning and breathing: both wave lengths become
    // max(level x -0.2 + 6, 0.5) seconds, the first wave starts at once when play runs (its
    // first key in this same frame), and the spawn and breathing tasks of the start before
    // are stopped first. Waves hold 1 to level + 5 keys spread evenly over the wave length;
    // the stop flags of the game manager are read between waves only. A key comes only while
    // there are a strip, a template, a pool that gives a node and a rectangle on that node;
    // otherwise the wave goes on without it.
    void StartSpawning();
    // Returns every key under the strip to the pool and empties activesKey.
    void ClearAllKeys();
    // Returns one key to the pool and removes it from activesKey. A destroyed key only leaves
    // the list; without a registered pool the node stays where it is.
    void RecycleKey(Handle<RectLayout> key);
    // Spawns one key now, as a wave does: from the pool to the top edge of the strip, with a
    // random face and place, and its fall started.
    void GenerateKey();

private:
    // Whom a key task works for: a key node in one of its lives.
    struct KeyTicket {
        Handle<RectLayout> rect;
        Handle<KeyController> controller;
        bool hasController = false;
        // The controller's Life, or the spawn serial of a key without a controller.
        uint32_t life = 0;
    };
    // A key on the strip that has no KeyController, with the spawn it came from.
    struct PlainKey {
        Handle<RectLayout> rect;
        uint32_t serial = 0;
    };

    FrameTask SpawnKeys();
    FrameTask MoveKeyDown(Handle<RectLayout> keyRect);
    FrameTask FadeOutAndRecycle(Handle<RectLayout> keyRect);
    FrameTask BreathingLoop();

    // The ticket for the key as it is now.
    KeyTicket TicketFor(Handle<RectLayout> keyRect) const;
    // True while the ticket's node lives and is still in the ticket's life.
    bool Holds(const KeyTicket& ticket) const;
    // A task whose node was destroyed takes the dead entry off the lists.
    void ForgetDestroyedKey(const KeyTicket& ticket);
    void StopBreathing();

    TaskHandle spawnTask_;
    TaskHandle breathingTask_;
    // The backgrounds the running breathing task was started on, put back to their bases when
    // it is stopped.
    Handle<RectLayout> breathing1_;
    Handle<RectLayout> breathing2_;
    std::vector<PlainKey> plainKeys_;
    uint32_t plainSerial_ = 0;
};

}  // namespace quorin
