#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ads/QuorinAdManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Scene.h"
#include "platform/storage/DataFolders.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kShippedAdClass = "com.quorin.dance.QuorinAdManager";

// Stands in for the host's ad class: writes down every static call it answers, with the log
// as it stood at the moment of the call.
class RecordingAdClass : public JavaClassProvider {
public:
    // The log is copied at the time of the call, so lines written later do not appear in it. That
    // is how a test can tell a line logged before the host call from one logged after it.
    struct Call {
        std::string method;
        size_t argumentCount;
        std::vector<LogCapture::Entry> logBefore;
    };
    explicit RecordingAdClass(const LogCapture& log) : log_(log) {}
    bool CallStatic(std::string_view method, std::span<const std::string> arguments) override {
        calls.push_back({std::string(method), arguments.size(), log_.Entries()});
        // Any method name is recorded, but only these two are reported as handled.
        return method == "ShowInterstitialAds" || method == "ShowRewardVideoAds";
    }
    std::vector<Call> calls;

private:
    const LogCapture& log_;
};

struct RewardListener : Object {
    void Hear(const EventArgs& args) {
        ++heard;
        lastArgCount = args.size();
    }
    int heard = 0;
    // Starts at a count that no test expects, so a 0 seen later shows that Hear ran with empty
    // arguments.
    size_t lastArgCount = 99;
};

// A fresh world whose shipped settings name the ad class, with that class registered.
class QuorinAdManagerTest : public testing::WorldTest {
protected:
    testing::TemporaryFolder folder;
    // Declared before adClass, whose provider keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    LogCapture log;
    std::shared_ptr<RecordingAdClass> adClass = std::make_shared<RecordingAdClass>(log);

    // Both folders lie inside the temporary folder, so the settings under data/ are the ones
    // ShipAdClass writes.
    void Boot() override {
        DataFolders::SetReadOnly(folder.Path() / "data");
        DataFolders::SetWritable(folder.Path() / "save");
    }
    void SetUp() override {
        WorldTest::SetUp();
        ShipAdClass(kShippedAdClass);
        JavaClassBridge::RegisterClass(kShippedAdClass, adClass);
    }
    void ShipAdClass(const std::string& className) {
        // For the class name a.B the file holds {"adClassName": "a.B"}. The name goes in without
        // escaping, so it must not contain quotes or backslashes.
        folder.Write("data/settings.json", R"({"adClassName": ")" + className + "\"}");
    }
    std::vector<std::string> Methods(const RecordingAdClass& provider) const {
        std::vector<std::string> methods;
        for (const auto& call : provider.calls) methods.push_back(call.method);
        return methods;
    }
};

// Each operation is called by its registered name, so the registration is tested along with the
// mapping to the host's method. The names differ on the two sides: OnShowRewardedVideoAd must
// arrive as ShowRewardVideoAds.
TEST_F(QuorinAdManagerTest, RequestsGoToTheHostClassUnderTheirOwnMethodNames) {
    struct Case {
        const char* operation;  // as data and messages name it
        const char* hostMethod;
        std::vector<LogCapture::Entry> logged;
    };
    const Case cases[] = {
        {"OnShowInterstitialAd", "ShowInterstitialAds", {{LogLevel::Info, "OnShowInterstitialAd"}}},
        {"OnShowRewardedVideoAd", "ShowRewardVideoAds", {}},
    };
    QuorinAdManager& ads = *QuorinAdManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // The cases share one provider and one log; both are emptied so that the counts belong to
        // this case alone.
        adClass->calls.clear();
        log.Clear();
        ASSERT_TRUE(BehaviourRegistry::Call(ads, c.operation));
        ASSERT_EQ(adClass->calls.size(), 1u);
        EXPECT_EQ(adClass->calls[0].method, c.hostMethod);
        EXPECT_EQ(adClass->calls[0].argumentCount, 0u);
        EXPECT_EQ(adClass->calls[0].logBefore, c.logged) << "logged before the host is asked";
        // The same lines as at the moment of the call, so nothing is logged after it.
        EXPECT_EQ(log.Entries(), c.logged);

        // No state: a second request while the first is showing goes out the same way.
        ASSERT_TRUE(BehaviourRegistry::Call(ads, c.operation));
        EXPECT_EQ(Methods(*adClass), std::vector<std::string>(2, c.hostMethod));
    }
}

// Finds out which number a seed draws first, then lets the manager draw from the same seed.
// Range(0, 6) gives 0 to 5: for 0, 1 and 2 an interstitial must be requested, for 3, 4 and 5
// nothing may be called or logged.
TEST_F(QuorinAdManagerTest, RandomShowAdRequestsAnInterstitialForDrawsUpToTwo) {
    QuorinAdManager& ads = *QuorinAdManager::Instance();
    // Seeds until every draw from 0 to 5 has come first at least once.
    std::set<int> drawsSeen;
    // The limit of 1000 seeds ends the loop even if some number never comes; the count after the
    // loop then fails.
    for (uint32_t seed = 0; drawsSeen.size() < 6 && seed < 1000; ++seed) {
        SCOPED_TRACE(seed);
        Random::SetSeed(seed);
        const int draw = Random::Range(0, 6);
        drawsSeen.insert(draw);
        adClass->calls.clear();
        log.Clear();

        // The draw above moved the generator on. Seeding again makes the manager's first draw
        // equal to `draw`.
        Random::SetSeed(seed);
        ASSERT_TRUE(BehaviourRegistry::Call(ads, "RandomShowAd"));
        if (draw <= 2) {
            EXPECT_THAT(Methods(*adClass), ElementsAre("ShowInterstitialAds")) << "draw " << draw;
            EXPECT_TRUE(log.Contains(LogLevel::Info, "OnShowInterstitialAd"));
        } else {
            EXPECT_THAT(adClass->calls, IsEmpty()) << "draw " << draw;
            EXPECT_THAT(log.Entries(), IsEmpty());
        }
    }
    EXPECT_EQ(drawsSeen.size(), 6u) << "both outcomes and every draw were tried";
}

TEST_F(QuorinAdManagerTest, EachRequestNamesTheAdClassFromTheSettingAfresh) {
    // A request under the first name, so that there is an old name the manager could have kept.
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    ASSERT_EQ(adClass->calls.size(), 1u);

    // Settings are read once per world, so the changed file counts from the next one; the
    // manager must not carry the old name over.
    constexpr const char* kTesterAdClass = "com.quorin.dance.TesterAds";
    ShipAdClass(kTesterAdClass);
    Restart();
    // New providers start without calls. The old class is registered again as well, so a request
    // sent to it by mistake would be recorded and fail the test.
    auto shipped = std::make_shared<RecordingAdClass>(log);
    auto tester = std::make_shared<RecordingAdClass>(log);
    JavaClassBridge::RegisterClass(kShippedAdClass, shipped);
    JavaClassBridge::RegisterClass(kTesterAdClass, tester);

    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    QuorinAdManager::Instance()->OnShowInterstitialAd();
    EXPECT_THAT(shipped->calls, IsEmpty());
    EXPECT_THAT(Methods(*tester), ElementsAre("ShowRewardVideoAds", "ShowInterstitialAds"));
}

// Without a settings file (or with one that names no ad class) ads are off: said once, in
// words a player can act on, and no host class of an empty name is asked for.
TEST_F(QuorinAdManagerTest, SettingsThatNameNoAdClassTurnAdsOffWithOneLine) {
    for (const bool fileMissing : {true, false}) {
        SCOPED_TRACE(fileMissing ? "no settings file" : "no ad class in it");
        if (fileMissing) {
            std::filesystem::remove(folder.Path() / "data/settings.json");
        } else {
            folder.Write("data/settings.json", R"({"archiveKey": "k"})");
        }
        Restart();
        log.Clear();
        QuorinAdManager::Instance()->OnShowInterstitialAd();
        QuorinAdManager::Instance()->OnShowRewardedVideoAd();
        QuorinAdManager::Instance()->RandomShowAd();
        EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
        const std::string settingsLine =
            fileMissing ? "The settings file " + (folder.Path() / "data/settings.json").string() +
                              " is missing: every setting reads as empty"
                        : "The setting \"adClassName\" is not set in settings.json; it reads as empty";
        EXPECT_THAT(log.Lines(LogLevel::Warning), ElementsAre(settingsLine, "Ads are off: the settings name no ad class"));
        EXPECT_THAT(adClass->calls, IsEmpty());
    }
}

TEST_F(QuorinAdManagerTest, TheHostsRewardCallbackReachesTheManagerOnItsNodeAndTriggersOnRewardAds) {
    QuorinAdManager& ads = *QuorinAdManager::Instance();
    ASSERT_EQ(ads.Node()->Name(), "QuorinAdManager");
    EXPECT_EQ(ads.Node(), SceneManager::KeptScene().FindRoot("QuorinAdManager")) << "kept across scene loads";
    RewardListener listener;
    App::EventMgr()->AddListener("OnRewardAds", EventHandler(&listener, &RewardListener::Hear));

    // The host answers from a thread of its own; no reward was asked for first.
    std::thread host([] { JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted"); });
    // After the join the message has surely been sent, so the 0 below means that it is waiting for
    // a frame.
    host.join();
    EXPECT_EQ(listener.heard, 0) << "delivered on the frame thread, not inside the host's call";
    log.Clear();
    RunFrames(1);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_EQ(listener.lastArgCount, 0u);
    EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{LogLevel::Info, "Reward ad was completed successfully."}));

    // Every callback counts, pending reward or not.
    JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
    JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
    // Two messages sent before the same frame must both arrive: with the earlier one that makes 3.
    RunFrames(2);
    EXPECT_EQ(listener.heard, 3);
    EXPECT_THAT(adClass->calls, IsEmpty()) << "the callback asks the host for nothing";
    // The listener is a local variable, so it is taken off the event before it goes out of scope.
    App::EventMgr()->RemoveListener("OnRewardAds", EventHandler(&listener, &RewardListener::Hear));
}

TEST_F(QuorinAdManagerTest, TheManagerDoesNothingWhenItStarts) {
    // Asking for the instance brings the manager up; the frames then give anything it might do at
    // its start time to show.
    QuorinAdManager::Instance();
    RunFrames(3);
    EXPECT_THAT(adClass->calls, IsEmpty());
    EXPECT_THAT(log.Entries(), IsEmpty());
}

}  // namespace
}  // namespace quorin
