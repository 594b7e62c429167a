#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/audio/SoundClip.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

class SpriteAsset;
class SoundClip;

// Shared defaults, set once when the program starts. The live game flags are those of
// GameManager and the live clip map that of SoundManager; these stay as they are.
struct GameData {
    static inline float scores = 0;
    static inline std::map<std::string, Handle<SpriteAsset>> panelSprites;
    static inline std::map<std::string, Handle<SpriteAsset>> btnsSprites;
    static inline std::map<std::string, Handle<SpriteAsset>> proSprites;
    static inline std::map<std::string, Handle<SceneNode>> proObj;
    static inline std::map<std::string, Handle<SoundClip>> clipsDic;
    static inline bool isSoundEnble = true;
    static inline bool isEffectEnble = true;
    static inline bool isWin = false;
    static inline int ROWS = 6;
    static inline int COLS = 6;
    // Not created: empty until something builds the grid.
    static inline std::vector<std::vector<Handle<SceneNode>>> itemGrid;
    static inline int curRanName = 1;
};

}  // namespace quorin
