#pragma once

#include <memory>
#include <string>

#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/DesktopAdProvider.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin::testing {

constexpr const char* kAdClass = "com.quorin.dance.QuorinAdManager";

// Hears "OnRewardAds" as the play area and the result panel do.
class RewardListener : public NodeBehaviour {
public:
    int rewards = 0;
    void OnEventRewardAds(const EventArgs&) { ++rewards; }

protected:
    void OnEnabled() override {
        App::EventMgr()->AddListener("OnRewardAds", {this, &RewardListener::OnEventRewardAds});
    }
    void OnDisabled() override {
        if (App::EventMgr()) App::EventMgr()->RemoveListener("OnRewardAds", {this, &RewardListener::OnEventRewardAds});
    }
};

// The game as the desktop build runs it: the settings name the ad class, and the desktop
// provider answers under that name. The writable folder is the test's own too, so that no
// settings override in the player's own folder names another class.
class DesktopAdWorldTest : public WorldTest {
protected:
    TemporaryFolder readOnly;
    TemporaryFolder writable;
    std::shared_ptr<DesktopAdProvider> provider;
    RewardListener* listener = nullptr;

    void Boot() override {
        DataFolders::SetReadOnly(readOnly.Path());
        DataFolders::SetWritable(writable.Path());
    }
    void SetUp() override {
        WorldTest::SetUp();
        readOnly.Write("settings.json", std::string(R"({"adClassName": ")") + kAdClass + R"("})");
        provider = DesktopAdProvider::Install(kAdClass);
        listener = SceneNode::Create("PlayArea")->AddComponent<RewardListener>();
    }

    // Frames at 1/60 s for that many seconds of real time.
    void RunSeconds(double seconds) { RunFrames(static_cast<int>(seconds * 60 + 0.5)); }
};

}  // namespace quorin::testing
