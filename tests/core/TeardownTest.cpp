/*
 * Checks the order in which the world is taken down by Runtime::Shutdown and Runtime::Reset, and
 * what a request for a manager gets meanwhile. A manager that still stands answers; one that is
 * gone or was never made is refused with a warning. Behaviours and managers write their hooks to
 * one journal, so a single list shows their order relative to each other. Each test ends with no
 * roots left in either scene.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/App.h"
#include "core/EventManager.h"
#include "core/Singleton.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using testing::HookRecorder;
using ::testing::IsEmpty;
using testing::Journal;

// The journal the test managers write to; managers are made on request, so they cannot be
// handed one.
Journal* managerJournal = nullptr;

// A manager that writes its hooks to the managers' journal under its class name.
template <class T>
class RecordingManager : public Singleton<T> {
protected:
    // This override replaces the base hook, so it calls it explicitly, before writing its own
    // line.
    void OnCreated() override {
        Singleton<T>::OnCreated();
        Write("created");
    }
    void OnEnabled() override { Write("enabled"); }
    void OnDisabled() override { Write("disabled"); }
    void OnDestroyed() override { Write("destroyed"); }
    void OnApplicationQuit() override { Write("quit"); }

private:
    // Writes lines such as "FirstManager:created". Without a journal the hook goes unrecorded.
    void Write(const char* hook) {
        if (managerJournal) managerJournal->push_back(std::string(this->Type().name) + ":" + hook);
    }
};

class FirstManager : public RecordingManager<FirstManager> {};
class SecondManager : public RecordingManager<SecondManager> {};

// Listens on the event bus while enabled, as every game behaviour does.
class BeatListener : public NodeBehaviour {
public:
    explicit BeatListener(Journal* journal = nullptr) : journal_(journal) {}
    void Hear(const EventArgs&) {}

protected:
    void OnEnabled() override { App::EventMgr()->AddListener("Beat", EventHandler(this, &BeatListener::Hear)); }
    // Removes itself, then looks whether the bus still has an entry for "Beat". With this as the
    // sole listener the entry should be gone, so "removed" proves that the request reached the
    // real bus during teardown.
    void OnDisabled() override {
        App::EventMgr()->RemoveListener("Beat", EventHandler(this, &BeatListener::Hear));
        if (journal_)
            journal_->push_back(App::EventMgr()->eventDictionary.contains("Beat") ? "still heard" : "removed");
    }

private:
    Journal* journal_;
};

size_t RootsInWorld() { return SceneManager::ActiveScene().RootCount() + SceneManager::KeptScene().RootCount(); }

class TeardownTest : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        managerJournal = &journal;
    }
    void TearDown() override {
        // The base teardown comes first, so hooks it may run still find the journal; the pointer
        // is cleared afterwards because the journal belongs to the fixture.
        WorldTest::TearDown();
        managerJournal = nullptr;
    }
};

struct Ending {
    const char* label;
    void (*end)();
    // Whether quit hooks are expected before the disabling: shutdown sends them, reset does not.
    bool quits;
};
const Ending kEndings[] = {{"shutdown", &Runtime::Shutdown, true}, {"reset", &Runtime::Reset, false}};

TEST_F(TeardownTest, AKeptListenerMadeBeforeTheManagersStillReachesTheBusWhenDisabled) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.label);
        Runtime::Reset();
        journal.clear();
        SceneNode* conductor = SceneNode::Create("Conductor");
        conductor->KeepAcrossSceneLoads();
        conductor->AddComponent<BeatListener>(&journal);  // its enable makes the registry's managers
        ASSERT_TRUE(App::EventMgr()->eventDictionary.contains("Beat"));
        ASSERT_EQ(SceneManager::KeptScene().Root(0), conductor) << "the listener's root is older than the managers";

        LogCapture log;
        ending.end();
        EXPECT_THAT(journal, ElementsAre("removed"));
        EXPECT_THAT(log.Entries(), IsEmpty());
        EXPECT_EQ(RootsInWorld(), 0u);
    }
}

TEST_F(TeardownTest, BehavioursAreDisabledFirstThenSceneNodesGoThenManagersNewestFirst) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.label);
        Runtime::Reset();
        // The creation order matters: conductor, FirstManager, SecondManager, board. The conductor
        // is kept and older than the managers, yet it must go before them, so age alone cannot
        // explain the expected order.
        SceneNode* conductor = SceneNode::Create("Conductor");
        conductor->AddComponent<HookRecorder>(&journal, "conductor");
        conductor->KeepAcrossSceneLoads();
        (void)FirstManager::Instance();
        (void)SecondManager::Instance();
        SceneNode::Create("Board")->AddComponent<HookRecorder>(&journal, "board");
        RunFrames(1);
        // Drops the lines from creating and enabling, leaving just those of the teardown.
        journal.clear();

        ending.end();
        std::vector<std::string> expected;
        // Quit goes through the active scene first and then the kept one, oldest first, while the
        // managers' later hooks run newest first.
        if (ending.quits) expected = {"board:quit", "conductor:quit", "FirstManager:quit", "SecondManager:quit"};
        for (const char* line :
             {"board:disabled", "conductor:disabled", "SecondManager:disabled", "FirstManager:disabled",
              "board:destroyed", "conductor:destroyed", "SecondManager:destroyed", "FirstManager:destroyed"})
            expected.push_back(line);
        EXPECT_EQ(journal, expected);
        EXPECT_EQ(RootsInWorld(), 0u);
    }
}

// Two managers that each ask for the other as they go.
class PingManager;
class PongManager;
// Counted outside the managers, because the objects are gone when the test reads the numbers.
int pingsDestroyed = 0;
int pongsDestroyed = 0;

class PingManager : public Singleton<PingManager> {
protected:
    void OnDestroyed() override;
};
class PongManager : public Singleton<PongManager> {
protected:
    void OnDestroyed() override;
};

// Defined after both classes, since calling Instance on the other manager needs its complete type.
void PingManager::OnDestroyed() {
    ++pingsDestroyed;
    // Asked twice: the refusal is logged once.
    (void)PongManager::Instance();
    (void)PongManager::Instance();
}
void PongManager::OnDestroyed() {
    ++pongsDestroyed;
    (void)PingManager::Instance();
}

TEST_F(TeardownTest, ManagersThatAskForEachOtherWhenDestroyedGoInOneTeardown) {
    // The second round shows that the refusal ends with the teardown: both managers can be made
    // again, and the warning is logged anew.
    for (int teardown = 0; teardown < 2; ++teardown) {
        SCOPED_TRACE("teardown " + std::to_string(teardown));
        pingsDestroyed = pongsDestroyed = 0;
        (void)PingManager::Instance();
        (void)PongManager::Instance();
        ASSERT_EQ(RootsInWorld(), 2u);

        LogCapture log;
        Runtime::Reset();
        // Exactly 1 each: neither manager was made a second time by the other's request, which
        // would have added another destruction.
        EXPECT_EQ(pingsDestroyed, 1);
        EXPECT_EQ(pongsDestroyed, 1);
        EXPECT_EQ(RootsInWorld(), 0u);
        // Pong went first (newest first), so only Ping's question found nobody.
        EXPECT_THAT(log.Lines(LogLevel::Warning),
                    ElementsAre("PongManager was asked for while the world is taken down: none is made"));
    }
}

// Asks for a manager nobody has made yet, as it goes.
class LateAsker : public NodeBehaviour {
public:
    explicit LateAsker(Journal* journal = nullptr) : journal_(journal) {}

protected:
    // A refused request gives an empty result, which tests false and is written as "nobody".
    void OnDisabled() override { journal_->push_back(FirstManager::Instance() ? "answered" : "nobody"); }

private:
    Journal* journal_;
};

TEST_F(TeardownTest, AManagerFirstAskedForDuringTeardownIsNotMade) {
    // The panel is the sole object made here, so FirstManager does not exist when the panel asks
    // for it during the reset.
    SceneNode::Create("Panel")->AddComponent<LateAsker>(&journal);
    LogCapture log;
    Runtime::Reset();
    EXPECT_THAT(journal, ElementsAre("nobody"));
    EXPECT_EQ(RootsInWorld(), 0u);
    EXPECT_THAT(log.Lines(LogLevel::Warning),
                ElementsAre("FirstManager was asked for while the world is taken down: none is made"));
}

}  // namespace
}  // namespace quorin
