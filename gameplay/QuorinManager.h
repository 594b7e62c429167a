#pragma once

#include <cstdint>
#include <vector>

#include "core/Singleton.h"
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
// A key's tasks (its fall, then its fade) end when the key goes back to the pool, by whatever
// path (a hit, the fade's end, ClearAllKeys): the pool may hand the node to a new key at once,
// and the old key's tasks must not move, fade, judge or return it.
class QuorinManager : public Singleton<QuorinManager> {
public:
    // Template of a key; filled from the UI archive when it has loaded ("KeyPrefab").
    Prefab keyPrefab;
    // The key strip, parent of every key on screen ("KeyParent").
    Handle<RectLayout> keyParentRect;
    // Keys on screen in spawn order, oldest first.
    std::vector<Handle<RectLayout>> activesKey;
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

    // Clears the keys and starts a level's spawning and breathing (the breathing of the level
    // before is stopped first, so one breathing task runs).
    void StartSpawning();
    // Returns every key under the strip to the pool and empties activesKey.
    void ClearAllKeys();
    // Returns one key to the pool and removes it from activesKey.
    void RecycleKey(Handle<RectLayout> key);

private:
    void GenerateKey();
    FrameTask SpawnKeys();
    FrameTask MoveKeyDown(Handle<RectLayout> keyRect);
    FrameTask FadeOutAndRecycle(Handle<RectLayout> keyRect);
    FrameTask BreathingLoop();

    TaskHandle breathingTask_;
};

}  // namespace quorin
