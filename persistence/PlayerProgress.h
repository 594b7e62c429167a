#pragma once

#include <map>
#include <string>

namespace quorin {

// The player's progress: the best level and score ever reached, the level and score of the
// last save, the best score of each level, and item counts. The JSON progress file keeps the
// five plain fields only (the serializer leaves maps out); the binary file keeps it whole.
struct PlayerProgress {
    int highestLevel = 0;
    float highestScore = 0;
    int currentLevel = 0;
    float currentScore = 0;
    // Level -> best score reached in it.
    std::map<int, float> levelScores;
    int dataVersion = 1;
    // Item name -> count.
    std::map<std::string, int> availableItems{{"DamageItem", 0}, {"RecoveryItem", 0}};

    bool operator==(const PlayerProgress&) const = default;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("highestLevel", highestLevel);
        f("highestScore", highestScore);
        f("currentLevel", currentLevel);
        f("currentScore", currentScore);
        f("levelScores", levelScores);
        f("dataVersion", dataVersion);
        f("availableItems", availableItems);
    }
};

}  // namespace quorin
