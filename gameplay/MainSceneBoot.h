#pragma once

#include "platform/assets/ResourceFolder.h"

namespace quorin {

// Loads the main scene as the game ships it: "Scenes/Main.json" in the read-only data folder,
// with its own art found by path in the folder's "Resources" ("Sprites/bg"), as a phone build
// carries its first scene's art inside the app. So the scene is drawn even when the UI archive
// is missing or damaged. The load takes effect at the next frame; the boot serves the scene's
// sprites for as long as it lives, so it must outlive the run (the launcher, a test's world).
class MainSceneBoot {
public:
    MainSceneBoot();
    MainSceneBoot(const MainSceneBoot&) = delete;
    MainSceneBoot& operator=(const MainSceneBoot&) = delete;

    ResourceFolder& Resources() { return resources_; }

private:
    ResourceFolder resources_;
};

}  // namespace quorin
