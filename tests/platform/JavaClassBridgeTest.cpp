/*
 * Checks the bridge between game code and Java-style classes in both directions. Outgoing static
 * calls go by class name to a registered JavaClassProvider, here one that records what it is
 * asked; a missing class, an unknown method or an exception becomes a false result and an error in
 * the log. Incoming messages are queued from whichever thread sends them and reach the methods of
 * a named scene node when a frame runs. Registrations and queued messages both end with
 * Runtime::Reset.
 */
#include <stdexcept>
#include <thread>

#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

constexpr const char* kAdClass = "com.quorin.dance.QuorinAdManager";

// Stands in for the Android ad class: records the calls it answers.
class RecordingAdClass : public JavaClassProvider {
public:
    std::vector<std::string> calls;
    // The three outcomes the bridge has to tell apart: true for a call that was answered, false
    // for a method the class does not have, and an exception for one that failed. Just the
    // answered calls are recorded.
    bool CallStatic(std::string_view method, std::span<const std::string> arguments) override {
        if (method == "Fail") throw std::runtime_error("no ad network");
        if (method == "Leave") {
            // Drops the bridge's registration in the middle of the call. The push_back that
            // follows still uses this object, so the bridge must hold its own reference until the
            // call returns.
            JavaClassBridge::UnregisterClass(kAdClass);
            calls.push_back("Leave");
            return true;
        }
        if (method != "ShowInterstitialAds" && method != "ShowRewardVideoAds") return false;
        std::string call(method);
        for (const std::string& argument : arguments) call += " " + argument;
        calls.push_back(call);
        return true;
    }
};

// Notes which messages arrive and on which thread the latest one ran. One handler takes no
// argument and the other takes the message's text, so both forms of delivery are covered.
class RewardReceiver : public NodeBehaviour {
public:
    std::vector<std::string> calls;
    std::thread::id callThread;
    void OnRewardAdsCompleted() { Record("OnRewardAdsCompleted"); }
    void OnAdStatus(std::string_view status) { Record("OnAdStatus " + std::string(status)); }

private:
    void Record(std::string call) {
        calls.push_back(std::move(call));
        callThread = std::this_thread::get_id();
    }
};
// Messages name their method as a string, so the handlers are registered under the names the
// senders use.
QUORIN_REGISTER_BEHAVIOUR(RewardReceiver, .Method("OnRewardAdsCompleted", &RewardReceiver::OnRewardAdsCompleted)
                                              .Method("OnAdStatus", &RewardReceiver::OnAdStatus));

class JavaClassBridgeTest : public WorldTest {
protected:
    // Shared with the bridge once registered; the fixture's own reference lets a test read the
    // calls after the bridge has let go.
    std::shared_ptr<RecordingAdClass> adClass = std::make_shared<RecordingAdClass>();
    LogCapture log;
};

TEST_F(JavaClassBridgeTest, StaticCallsReachTheClassRegisteredUnderTheirName) {
    JavaClassBridge::RegisterClass(kAdClass, adClass);
    EXPECT_TRUE(JavaClassBridge::CallStatic(kAdClass, "ShowInterstitialAds"));
    // The arguments arrive as strings in the order given, and the recorder joins them with spaces:
    // "level 3" and "x" give "ShowRewardVideoAds level 3 x".
    EXPECT_TRUE(JavaClassBridge::CallStatic(kAdClass, "ShowRewardVideoAds", "level 3", std::string("x")));
    EXPECT_EQ(adClass->calls, (std::vector<std::string>{"ShowInterstitialAds", "ShowRewardVideoAds level 3 x"}));
    EXPECT_TRUE(log.Entries().empty());

    // A later registration under the name takes its place.
    auto replacement = std::make_shared<RecordingAdClass>();
    JavaClassBridge::RegisterClass(kAdClass, replacement);
    EXPECT_TRUE(JavaClassBridge::CallStatic(kAdClass, "ShowInterstitialAds"));
    // Still the two calls from before, so the replaced class was not called as well.
    EXPECT_EQ(adClass->calls.size(), 2u);
    EXPECT_EQ(replacement->calls, std::vector<std::string>{"ShowInterstitialAds"});
}

TEST_F(JavaClassBridgeTest, MissingClassesMethodsAndFailingCallsAreLoggedNotThrown) {
    // Nothing is registered yet, so this also relies on no class being left over from an earlier
    // test.
    EXPECT_FALSE(JavaClassBridge::CallStatic(kAdClass, "ShowInterstitialAds"));
    JavaClassBridge::RegisterClass(kAdClass, adClass);
    EXPECT_FALSE(JavaClassBridge::CallStatic(kAdClass, "ShowBannerAds"));
    EXPECT_FALSE(JavaClassBridge::CallStatic("com.quorin.dance.Other", "ShowInterstitialAds"));
    EXPECT_FALSE(JavaClassBridge::CallStatic(kAdClass, "Fail"));
    JavaClassBridge::UnregisterClass(kAdClass);
    EXPECT_FALSE(JavaClassBridge::CallStatic(kAdClass, "ShowInterstitialAds"));
    // One line per failed call, in call order. The provider's false turns into NoSuchMethodError,
    // and the text of its exception ends the "failed" line.
    EXPECT_EQ(log.Lines(LogLevel::Error),
              (std::vector<std::string>{
                  "java.lang.ClassNotFoundException: com.quorin.dance.QuorinAdManager",
                  "java.lang.NoSuchMethodError: no static method \"ShowBannerAds\" in class "
                  "com.quorin.dance.QuorinAdManager",
                  "java.lang.ClassNotFoundException: com.quorin.dance.Other",
                  "Java call com.quorin.dance.QuorinAdManager.Fail failed: no ad network",
                  "java.lang.ClassNotFoundException: com.quorin.dance.QuorinAdManager",
              }));
    // "ShowBannerAds" and "Fail" did reach the provider, but both leave it before anything is
    // recorded.
    EXPECT_TRUE(adClass->calls.empty());
}

TEST_F(JavaClassBridgeTest, AClassMayUnregisterItselfWhileItRuns) {
    JavaClassBridge::RegisterClass(kAdClass, adClass);
    std::weak_ptr<RecordingAdClass> watch = adClass;
    adClass.reset();  // the bridge holds the only reference now
    EXPECT_TRUE(JavaClassBridge::CallStatic(kAdClass, "Leave"));
    // The reference held for the length of the call must be gone by the time CallStatic returns,
    // or the class would outlive its registration.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(JavaClassBridge::CallStatic(kAdClass, "ShowInterstitialAds"));
}

TEST_F(JavaClassBridgeTest, AWorldResetForgetsTheRegisteredClasses) {
    JavaClassBridge::RegisterClass(kAdClass, adClass);
    Runtime::Reset();
    EXPECT_FALSE(JavaClassBridge::CallStatic(kAdClass, "ShowInterstitialAds"));
    // The log capture was made before the reset and still receives what is logged after it.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "java.lang.ClassNotFoundException: com.quorin.dance.QuorinAdManager"));
    EXPECT_TRUE(adClass->calls.empty());
}

TEST_F(JavaClassBridgeTest, MessagesFromAnotherThreadArriveOnTheFrameThreadAtTheNextFrame) {
    SceneNode* node = SceneNode::Create("QuorinAdManager");
    auto* receiver = node->AddComponent<RewardReceiver>();
    RunFrames(1);

    // Plays the part of the host platform, which may call from a thread of its own.
    std::thread host([] {
        JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
        JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnAdStatus", "closed");
    });
    // Joining first means both messages are already queued and that the test thread can read calls
    // without a race.
    host.join();
    EXPECT_TRUE(receiver->calls.empty());  // nothing runs on the host's thread

    RunFrames(1);
    // Both arrive in a single frame, in the order they were sent.
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"OnRewardAdsCompleted", "OnAdStatus closed"}));
    EXPECT_EQ(receiver->callThread, std::this_thread::get_id());
}

TEST_F(JavaClassBridgeTest, MessagesToAMissingNodeAreWarnedAndThoseBeforeAResetDropped) {
    // Sending to a name that no node has is not an error at this point; the receiver is looked up
    // when the message is delivered.
    JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
    RunFrames(1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Message OnRewardAdsCompleted has no receiver: no active node named QuorinAdManager"));

    JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
    Runtime::Reset();
    // Created after the reset under the same name, so a message that outlived the reset would find
    // a receiver and show up in calls.
    auto* receiver = SceneNode::Create("QuorinAdManager")->AddComponent<RewardReceiver>();
    // The second frame would catch a message that came one frame late.
    RunFrames(2);
    EXPECT_TRUE(receiver->calls.empty());
}

}  // namespace
}  // namespace quorin
