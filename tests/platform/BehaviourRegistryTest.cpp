/*
 * Registers small behaviours that record their calls, then drives them through BehaviourRegistry
 * by node, type and method name. Direct calls go through Find and Call, which report their
 * outcome. Messages go through SendMessage, which delivers before it returns, or PostMessage,
 * which leaves delivery to the next frame. What arrived is read from the fields of the behaviours,
 * and what did not arrive from captured log lines. The registry outlives a single test, so a type
 * registered or refused in one test is still known in the next.
 */
#include <gmock/gmock.h>

#include <thread>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

class AdReceiver : public NodeBehaviour {
public:
    std::vector<std::string> calls;
    // Set by OnRewardAdsCompleted alone, so it stays a default id, equal to no running thread,
    // until that message arrives.
    std::thread::id callThread;
    void OnRewardAdsCompleted() {
        calls.push_back("reward");
        callThread = std::this_thread::get_id();
    }
    void OnAdFailed(std::string_view reason) { calls.push_back("failed: " + std::string(reason)); }
};
// The strings are the names that Find, Call and the messages look up, so renaming a C++ method
// does not change what data must say.
QUORIN_REGISTER_BEHAVIOUR(AdReceiver, .Method("OnRewardAdsCompleted", &AdReceiver::OnRewardAdsCompleted)
                                          .Method("OnAdFailed", &AdReceiver::OnAdFailed));

// Closes (removes) itself when told to, as a panel's close button does.
class Closer : public NodeBehaviour {
public:
    // Static because the count must be readable after the components that raised it are destroyed.
    static inline int closed = 0;
    void Close() {
        ++closed;
        // Has to be the last statement: the object is gone afterwards, so nothing may touch a
        // member.
        DestroyImmediate(this);
    }
};
QUORIN_REGISTER_BEHAVIOUR(Closer, .Method("Close", &Closer::Close));

// Two screens of the game, each with a banner class of its own under the same simple name.
namespace ads {
// Has no registration macro; the test of clashing names registers it by hand.
class Banner : public NodeBehaviour {
public:
    int shown = 0;
    void Show() { ++shown; }
};
}  // namespace ads
namespace shop {
class Banner : public NodeBehaviour {
public:
    std::string offer;
    void Show() { offer = "half price"; }
};
}  // namespace shop

// Methods with the parameters that data can fill.
class Dial : public NodeBehaviour {
public:
    // The 32-bit underlying type lets a plain whole number from data stand for a mode, so 0
    // arrives as Normal.
    enum class Mode : int32_t { Normal = 0 };
    std::vector<std::string> calls;
    void Turn(double by) { calls.push_back("turn " + std::to_string(by)); }
    // Takes a narrower integer than the int32_t an argument carries, so a call has to convert 7 on
    // its way in.
    void Set(std::string_view name, int16_t value) {
        calls.push_back("set " + std::string(name) + std::to_string(value));
    }
    void Enter(Mode mode, float seconds) {
        calls.push_back("enter " + std::to_string(static_cast<int>(mode)) + " " + std::to_string(seconds));
    }
};
QUORIN_REGISTER_BEHAVIOUR(Dial, .Method("Turn", &Dial::Turn).Method("Set", &Dial::Set).Method("Enter", &Dial::Enter));

class BehaviourRegistryTest : public WorldTest {};

TEST_F(BehaviourRegistryTest, MethodsWithArgumentsDeclareTheirKindsAndAreCalledOnlyWithArgumentsThatFit) {
    // The entry is looked up by simple name, without the namespace.
    const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find("Dial");
    ASSERT_NE(entry, nullptr);
    using Kinds = std::vector<ParameterKind>;
    EXPECT_EQ(entry->methods.at("Turn").parameters, Kinds{ParameterKind::Number});
    EXPECT_EQ(entry->methods.at("Set").parameters, (Kinds{ParameterKind::Text, ParameterKind::WholeNumber}));
    EXPECT_EQ(entry->methods.at("Enter").parameters, (Kinds{ParameterKind::WholeNumber, ParameterKind::Number}));

    auto* dial = SceneNode::Create("Dial")->AddComponent<Dial>();
    const std::vector<MethodArgument> setVolume{std::string("volume"), int32_t{7}};
    const std::vector<MethodArgument> enterNormal{int32_t{0}, 0.5f};
    // The right two values swapped: the count fits but the kinds do not, so the refusal must come
    // from comparing position by position.
    const std::vector<MethodArgument> wrongOrder{int32_t{7}, std::string("volume")};
    EXPECT_TRUE(BehaviourRegistry::Call(*dial, "Set", setVolume));
    EXPECT_TRUE(BehaviourRegistry::Call(*dial, "Enter", enterNormal));
    EXPECT_FALSE(BehaviourRegistry::Call(*dial, "Set", wrongOrder));
    // Passes only "volume" to a method of two parameters; too few arguments refuse the call
    // instead of filling in a default.
    EXPECT_FALSE(BehaviourRegistry::Call(*dial, "Set", std::span(setVolume).first(1)));
    // A host message carries one text at most: methods of other parameters do not answer it.
    EXPECT_FALSE(BehaviourRegistry::Call(*dial, "Turn", "2"));
    // Holds just the two accepted calls, which shows that the refused ones never entered a method.
    // std::to_string writes six decimals, hence 0.5 reads as 0.500000.
    EXPECT_EQ(dial->calls, (std::vector<std::string>{"set volume7", "enter 0 0.500000"}));
}

TEST_F(BehaviourRegistryTest, EveryReceiverHearsTheMessageEvenWhenOneRemovesItself) {
    // The static count survives from one run of the test to the next within a program, so it
    // starts from zero here.
    Closer::closed = 0;
    SceneNode* panel = SceneNode::Create("Panel");
    panel->AddComponent<Closer>();
    // Two receivers on one node: the first removes itself while the message is still being handed
    // out, and the second must still be reached.
    panel->AddComponent<Closer>();
    BehaviourRegistry::SendMessage("Panel", "Close");
    EXPECT_EQ(Closer::closed, 2);
    EXPECT_EQ(panel->ComponentCount(), 0u);
}

TEST_F(BehaviourRegistryTest, RegisteredTypesAreMadeAndCalledByName) {
    const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find("AdReceiver");
    ASSERT_NE(entry, nullptr);
    SceneNode* node = SceneNode::Create("QuorinAdManager");
    // addTo gives back a general behaviour pointer; the cast proves that the object made is really
    // an AdReceiver.
    auto* receiver = dynamic_cast<AdReceiver*>(entry->addTo(*node));
    ASSERT_NE(receiver, nullptr);
    EXPECT_TRUE(BehaviourRegistry::Call(*receiver, "OnAdFailed", "no fill"));
    EXPECT_FALSE(BehaviourRegistry::Call(*receiver, "OnNothing"));
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"failed: no fill"});
    EXPECT_EQ(BehaviourRegistry::Find("Unregistered"), nullptr);
}

TEST_F(BehaviourRegistryTest, MessagesReachTheNamedNodeAndWarnOtherwise) {
    SceneNode* node = SceneNode::Create("QuorinAdManager");
    auto* receiver = node->AddComponent<AdReceiver>();
    // Starts after the node is set up, so it holds only what the sends below log.
    LogCapture log;
    BehaviourRegistry::SendMessage("QuorinAdManager", "OnRewardAdsCompleted");
    BehaviourRegistry::SendMessage("Nobody", "OnRewardAdsCompleted");
    BehaviourRegistry::SendMessage("QuorinAdManager", "OnUnknown");
    // An inactive node is not found by name, so the last send gives the same warning as a node
    // that does not exist.
    node->SetActive(false);
    BehaviourRegistry::SendMessage("QuorinAdManager", "OnRewardAdsCompleted");
    // One entry for four sends: only the first had both an active node and a known method.
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"reward"});
    EXPECT_EQ(log.Lines(LogLevel::Warning),
              (std::vector<std::string>{
                  "Message OnRewardAdsCompleted has no receiver: no active node named Nobody",
                  "Message OnUnknown has no receiver on node QuorinAdManager",
                  "Message OnRewardAdsCompleted has no receiver: no active node named QuorinAdManager"}));
}

TEST_F(BehaviourRegistryTest, MessagesPostedFromAnotherThreadArriveOnTheFrameThreadNextFrame) {
    auto* receiver = SceneNode::Create("QuorinAdManager")->AddComponent<AdReceiver>();
    std::thread sender([] { BehaviourRegistry::PostMessage("QuorinAdManager", "OnRewardAdsCompleted"); });
    // Joining first makes sure the message is already posted, so the empty list below shows
    // waiting and not a slow thread.
    sender.join();
    EXPECT_TRUE(receiver->calls.empty()) << "nothing arrives between frames";
    RunFrames(1);
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"reward"});
    // The test's own thread runs the frames, so delivery must happen on it and not on the sender.
    EXPECT_EQ(receiver->callThread, std::this_thread::get_id());
}

// Registered here rather than at start-up, where a refusal fails the whole test program.
TEST_F(BehaviourRegistryTest, ASecondClassOfTheSameNameIsRefusedNamingBoth) {
    using ::testing::HasSubstr;
    LogCapture log;
    // The list of refusals belongs to the whole program, so the test counts from what was there
    // before.
    size_t refusedBefore = BehaviourRegistry::Refusals().size();
    BehaviourRegistry::Register<ads::Banner>().Method("Show", &ads::Banner::Show);
    BehaviourRegistry::Register<ads::Banner>();  // the same class again is no clash
    BehaviourRegistry::Register<shop::Banner>().Method("Show", &shop::Banner::Show);
    // Must be an ASSERT, as back() below needs at least one entry.
    ASSERT_EQ(BehaviourRegistry::Refusals().size(), refusedBefore + 1);
    const std::string& refusal = BehaviourRegistry::Refusals().back();
    EXPECT_THAT(refusal, HasSubstr("shop::Banner is refused"));
    // The name is checked in two parts because an unnamed namespace lies between them, and
    // compilers spell that differently.
    EXPECT_THAT(refusal, HasSubstr("taken by quorin::"));
    EXPECT_THAT(refusal, HasSubstr("ads::Banner"));
    // The refusal is logged once, word for word, and neither registration of the first class logs
    // an error.
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{refusal});

    // The first class keeps the name: made and called by name, it is the one that answers.
    const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find("Banner");
    ASSERT_NE(entry, nullptr);
    SceneNode* node = SceneNode::Create("Banner");
    auto* made = dynamic_cast<ads::Banner*>(entry->addTo(*node));
    ASSERT_NE(made, nullptr);
    // Also shows that registering the same class a second time, without methods, did not lose
    // Show.
    EXPECT_TRUE(BehaviourRegistry::Call(*made, "Show"));
    EXPECT_EQ(made->shown, 1);
    // A behaviour of the refused class is never handed to the other class's methods.
    auto* refused = node->AddComponent<shop::Banner>();
    // Both classes have a method called Show, so matching by name alone would run the wrong one on
    // this object.
    EXPECT_FALSE(BehaviourRegistry::Call(*refused, "Show"));
    EXPECT_EQ(refused->offer, "");
}

}  // namespace
}  // namespace quorin
