/*
 * Tests the event bus, where listeners register under an event name and a trigger calls them in
 * order with a list of arguments. The fixture borrows the world's EventManager and keeps a call
 * log; Listener objects write their names into it, and can run a script that changes or uses the
 * bus in the middle of a trigger. Most checks compare that log with the expected order, while
 * others look into eventDictionary for what is still registered or capture the log output for
 * warnings. The last tests use the bus from a behaviour's enable and disable hooks, and count heap
 * allocations during triggers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/EventManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "support/AllocationCounter.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using CallLog = std::vector<std::string>;

// A listener that is no node: writes its name when called, then runs an optional script
// (to remove, add or trigger from inside a trigger).
struct Listener : Object {
    // Keeps a pointer to the log, which must outlive the listener. The fixture's member does, as
    // the listeners are locals of a test.
    Listener(std::string label, CallLog& log) : name(std::move(label)), calls(&log) {}

    void Hear(const EventArgs& args) {
        // Writes the name before running the script, so a listener that throws still shows in the
        // log, and calls made by its script come after it.
        calls->push_back(name);
        if (then) then(args);
    }
    void HearOther(const EventArgs&) { calls->push_back(name + "/other"); }
    // Virtual so that handlers can be made from pointers to virtual methods, which the equality
    // test compares.
    virtual void Shout(const EventArgs&) { calls->push_back(name + "/shout"); }
    virtual void Whisper(const EventArgs&) { calls->push_back(name + "/whisper"); }

    // Builds a new handler at each call. Passing one to RemoveListener works because handlers are
    // equal by object and method, not by identity.
    EventHandler Handler() { return EventHandler(this, &Listener::Hear); }

    std::string name;
    CallLog* calls;
    std::function<void(const EventArgs&)> then;
};

class EventBusTest : public testing::WorldTest {
protected:
    void SetUp() override {
        // The base class sets up first, so the bus is fetched from the world this test runs in.
        WorldTest::SetUp();
        bus = EventManager::Instance().get();
    }

    // Triggers one event and hands back the calls it made.
    CallLog Trigger(std::string_view name, const EventArgs& args = EventManager::NoArgs()) {
        // Clears first, so the result holds this trigger's calls alone. A listener's script must
        // use the bus directly, or it would wipe the names already written.
        calls.clear();
        bus->TriggerEvent(name, args);
        return calls;
    }

    // Borrowed from the world; the fixture does not delete it.
    EventManager* bus = nullptr;
    CallLog calls;
};

// Registrations are not merged: two equal ones make two calls, and a removal takes away one,
// leaving a count of 1.
TEST_F(EventBusTest, SameListenerTwiceIsCalledTwiceAndOneRemovalLeavesOne) {
    Listener a("A", calls);
    bus->AddListener("Tick", a.Handler());
    bus->AddListener("Tick", a.Handler());
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "A"));

    bus->RemoveListener("Tick", a.Handler());
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A"));
    EXPECT_EQ(bus->eventDictionary.at("Tick").Count(), 1u);
}

// Removing the last listener erases the name from the dictionary, so a trigger then warns just as
// for a name never registered.
TEST_F(EventBusTest, NameWithoutListenersWarnsOnTrigger) {
    struct Case {
        const char* label;
        int additions;
        int removals;
    };
    const Case cases[] = {
        {"never registered", 0, 0},
        {"only listener removed", 1, 1},
        {"both registrations removed", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The bus is shared by all the cases, so each starts from an empty dictionary.
        bus->eventDictionary.clear();
        Listener a("A", calls);
        for (int i = 0; i < c.additions; ++i) bus->AddListener("Score Changed", a.Handler());
        for (int i = 0; i < c.removals; ++i) bus->RemoveListener("Score Changed", a.Handler());
        EXPECT_FALSE(bus->eventDictionary.contains("Score Changed"));

        // Capturing starts after the additions and removals, so the one expected entry comes from
        // the trigger.
        LogCapture log;
        EXPECT_THAT(Trigger("Score Changed"), IsEmpty());
        EXPECT_THAT(log.Entries(),
                    ElementsAre(LogCapture::Entry{LogLevel::Warning, "Event 'Score Changed' not found."}));
    }
}

TEST_F(EventBusTest, ListenersRunInOrderAndRemovalDuringTriggerCountsFromTheNext) {
    Listener a("A", calls), b("B", calls), c("C", calls);
    // Removes C before its turn. The running trigger still calls it, and only the second one
    // leaves it out. B's script then removes C again, which finds nothing and changes nothing.
    b.then = [&](const EventArgs&) { bus->RemoveListener("Tick", c.Handler()); };
    bus->AddListener("Tick", a.Handler());
    bus->AddListener("Tick", b.Handler());
    bus->AddListener("Tick", c.Handler());

    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "B", "C"));
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "B"));
}

TEST_F(EventBusTest, ListenerAddedDuringTriggerWaitsForTheNext) {
    Listener a("A", calls), late("Late", calls);
    bool added = false;
    a.then = [&](const EventArgs&) {
        // Keeps the second trigger from registering Late once more.
        if (added) return;
        added = true;
        bus->AddListener("Tick", late.Handler());
    };
    bus->AddListener("Tick", a.Handler());

    EXPECT_THAT(Trigger("Tick"), ElementsAre("A"));
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "Late"));
}

TEST_F(EventBusTest, InnerTriggerCompletesBeforeTheNextListener) {
    Listener a("A", calls), b("B", calls), x("X", calls), y("Y", calls);
    // The inner event runs to its end inside A's call: X and Y are logged before the outer trigger
    // goes on to B.
    a.then = [&](const EventArgs&) { bus->TriggerEvent("Inner", EventManager::NoArgs()); };
    bus->AddListener("Outer", a.Handler());
    bus->AddListener("Outer", b.Handler());
    bus->AddListener("Inner", x.Handler());
    bus->AddListener("Inner", y.Handler());

    EXPECT_THAT(Trigger("Outer"), ElementsAre("A", "X", "Y", "B"));
}

TEST_F(EventBusTest, RemovalTakesTheLastRegistration) {
    Listener a("A", calls), b("B", calls);
    bus->AddListener("Tick", a.Handler());
    bus->AddListener("Tick", b.Handler());
    bus->AddListener("Tick", a.Handler());

    // The list is A, B, A. Taking the last A leaves A, B; taking the first would have left B, A.
    bus->RemoveListener("Tick", a.Handler());
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "B"));
    bus->RemoveListener("Tick", a.Handler());
    EXPECT_THAT(Trigger("Tick"), ElementsAre("B"));
}

TEST_F(EventBusTest, ListenersAreEqualWhenObjectAndMethodAre) {
    Listener a("A", calls), b("B", calls);
    struct Case {
        const char* label;
        EventHandler registered;
        EventHandler made;
        bool equal;
    };
    // The virtual methods have rows of their own because C++ leaves the result of == on pointers
    // to virtual methods unspecified, so a handler cannot rely on it.
    const Case cases[] = {
        {"afresh, same object and method", a.Handler(), EventHandler(&a, &Listener::Hear), true},
        {"same method, other object", a.Handler(), EventHandler(&b, &Listener::Hear), false},
        {"other method, same object", a.Handler(), EventHandler(&a, &Listener::HearOther), false},
        {"afresh, same virtual method", EventHandler(&a, &Listener::Shout), EventHandler(&a, &Listener::Shout), true},
        {"other virtual method", EventHandler(&a, &Listener::Shout), EventHandler(&a, &Listener::Whisper), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.made == c.registered, c.equal);
        // Compared in both directions, since equality must not depend on which handler stands on
        // the left.
        EXPECT_EQ(c.registered == c.made, c.equal);

        // Removal is where equality matters: a listener made afresh must find the registered one.
        bus->eventDictionary.clear();
        bus->AddListener("Tick", c.registered);
        bus->RemoveListener("Tick", c.made);
        // The registered handler is the only one under the name, so a match empties the list and
        // the name goes with it; without a match it stays.
        EXPECT_EQ(bus->eventDictionary.contains("Tick"), !c.equal);
    }
}

// An empty handler still creates an entry for its name. That entry makes no calls, but it also
// prevents the "not found" warning.
TEST_F(EventBusTest, EntryWithoutListenerTriggersSilently) {
    bus->AddListener("Quiet", EventHandler());
    LogCapture log;
    EXPECT_THAT(Trigger("Quiet"), IsEmpty());
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// A type of its own, so the catch below cannot be satisfied by some other runtime_error.
struct ListenerFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST_F(EventBusTest, ThrowingListenerEndsTheTriggerAndKeepsRegistrations) {
    Listener a("A", calls), thrower("Thrower", calls), c("C", calls);
    bool armed = true;
    thrower.then = [&](const EventArgs&) {
        if (armed) throw ListenerFailed("no sound device");
    };
    bus->AddListener("Tick", a.Handler());
    bus->AddListener("Tick", thrower.Handler());
    bus->AddListener("Tick", c.Handler());
    // A copy of the whole list, compared after the throw to show that nothing was dropped or
    // reordered.
    const EventHandler before = bus->eventDictionary.at("Tick");

    calls.clear();
    try {
        bus->TriggerEvent("Tick", EventManager::NoArgs());
        // Reached only when the trigger returns normally, meaning the exception was swallowed on
        // the way.
        ADD_FAILURE() << "the listener's exception did not reach the sender";
    } catch (const ListenerFailed& error) {
        EXPECT_STREQ(error.what(), "no sound device");
    }
    EXPECT_THAT(calls, ElementsAre("A", "Thrower"));
    EXPECT_TRUE(bus->eventDictionary.at("Tick") == before);

    armed = false;
    // With the thrower disarmed the same registrations run to the end, so the failed trigger left
    // nothing behind that blocks the next.
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "Thrower", "C"));
}

TEST_F(EventBusTest, ArgumentsReachEveryListenerUnchanged) {
    Listener first("First", calls), second("Second", calls);
    std::vector<EventArgs> received;
    // Stores a copy of the list, since the checks run after the trigger, when the temporary passed
    // to it is gone.
    first.then = second.then = [&](const EventArgs& args) { received.push_back(args); };
    bus->AddListener("UpdateUI", first.Handler());
    bus->AddListener("UpdateUI", second.Handler());

    bus->TriggerEvent("UpdateUI", EventArgs{std::any(3), std::any(12.5f), std::any(30.0f)});
    ASSERT_EQ(received.size(), 2u);
    for (const EventArgs& args : received) {
        ASSERT_EQ(args.size(), 3u);
        // any_cast throws on a changed type, so the types are checked along with the values.
        EXPECT_EQ(std::any_cast<int>(args[0]), 3);
        EXPECT_EQ(std::any_cast<float>(args[1]), 12.5f);
        EXPECT_EQ(std::any_cast<float>(args[2]), 30.0f);
    }

    received.clear();
    // The same listeners must also be called for an empty list; having no arguments does not skip
    // them.
    bus->TriggerEvent("UpdateUI", EventManager::NoArgs());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_THAT(received[0], IsEmpty());
}

TEST(EventManagerNoArgs, IsOneSharedEmptyList) {
    const EventArgs& none = EventManager::NoArgs();
    EXPECT_TRUE(none.empty());
    // Compares addresses: each call must return the same object, not just an equal one.
    EXPECT_EQ(&EventManager::NoArgs(), &none);
}

TEST_F(EventBusTest, RemovingWhatWasNeverRegisteredLeavesTheListsAsTheyWere) {
    Listener a("A", calls), stranger("Stranger", calls);
    struct Case {
        const char* label;
        std::string_view name;
        // A function, so the handler is made at the moment of removal, as callers of the bus do.
        std::function<EventHandler()> listener;
        bool quietEntryKept;  // a removal that leaves an empty list forgets the name
    };
    const Case cases[] = {
        {"stranger under a name with listeners", "Tick", [&] { return stranger.Handler(); }, true},
        {"empty listener under a name with listeners", "Tick", [] { return EventHandler(); }, true},
        {"registered listener under an unknown name", "Nowhere", [&] { return a.Handler(); }, true},
        {"stranger under a name without listeners", "Quiet", [&] { return stranger.Handler(); }, false},
        {"empty listener under a name without listeners", "Quiet", [] { return EventHandler(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bus->eventDictionary.clear();
        bus->AddListener("Tick", a.Handler());
        bus->AddListener("Quiet", EventHandler());

        // Capturing starts before the removal, so in the cases that expect an empty log the
        // removal itself must stay silent too.
        LogCapture log;
        bus->RemoveListener(c.name, c.listener());
        // Tick and Quiet make 2 entries. Removing from Quiet leaves its list empty even though
        // nothing matched, so the name is erased and 1 remains.
        EXPECT_EQ(bus->eventDictionary.size(), c.quietEntryKept ? 2u : 1u);
        EXPECT_THAT(Trigger("Tick"), ElementsAre("A"));
        EXPECT_THAT(Trigger("Quiet"), IsEmpty());
        if (c.quietEntryKept) {
            EXPECT_THAT(log.Entries(), IsEmpty());
        } else {
            EXPECT_EQ(log.Lines(LogLevel::Warning), std::vector<std::string>{"Event 'Quiet' not found."});
        }
    }
}

TEST_F(EventBusTest, ListenerOnDestroyedObjectIsSkippedWithAWarning) {
    Listener a("A", calls), c("C", calls);
    // Held by a pointer so that it can be destroyed while its handler is still registered.
    auto gone = std::make_unique<Listener>("Gone", calls);
    bus->AddListener("Tick", a.Handler());
    bus->AddListener("Tick", gone->Handler());
    bus->AddListener("Tick", c.Handler());
    gone.reset();

    LogCapture log;
    // C comes after the destroyed listener and is still called, so skipping does not end the
    // trigger.
    EXPECT_THAT(Trigger("Tick"), ElementsAre("A", "C"));
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
}

// The way behaviours use the bus: listen while enabled, with a listener made afresh each time.
class ScoreLabel : public NodeBehaviour {
public:
    // Both at() and any_cast throw, so a score event without an int as its first argument fails
    // loudly.
    void OnScore(const EventArgs& args) { shown.push_back(std::any_cast<int>(args.at(0))); }
    std::vector<int> shown;

protected:
    void OnEnabled() override {
        EventManager::Instance()->AddListener("Score", EventHandler(this, &ScoreLabel::OnScore));
    }
    void OnDisabled() override {
        // The handler made here equals the one made in OnEnabled, as both name this object and
        // this method. Nothing has to be stored in between.
        EventManager::Instance()->RemoveListener("Score", EventHandler(this, &ScoreLabel::OnScore));
    }
};

TEST_F(EventBusTest, BehaviourListensWhileEnabled) {
    SceneNode* node = SceneNode::Create("ScoreLabel");
    auto* label = node->AddComponent<ScoreLabel>();
    // No frame has run since AddComponent, so the label must already be listening by then.
    bus->TriggerEvent("Score", EventArgs{std::any(10)});

    // Disabling removes the only listener for Score, so the name disappears and the score of 20
    // raises the warning instead of reaching the label.
    node->SetActive(false);
    {
        LogCapture log;
        bus->TriggerEvent("Score", EventArgs{std::any(20)});
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "Event 'Score' not found."));
    }
    node->SetActive(true);
    bus->TriggerEvent("Score", EventArgs{std::any(30)});
    EXPECT_THAT(label->shown, ElementsAre(10, 30));

    // Destroying must end the registration as disabling does; the name is looked up after one
    // frame has run.
    Destroy(node);
    RunFrames(1);
    EXPECT_FALSE(bus->eventDictionary.contains("Score"));
}

// Score changes trigger "UpdateUI" many times a level; a trigger must not touch the heap.
struct Tally : Object {
    int heard = 0;
    // Only adds to a number. The other listener type appends strings to a log, and those
    // allocations would be counted.
    void Hear(const EventArgs& args) { heard += static_cast<int>(args.size()); }
};

TEST_F(EventBusTest, TriggeringAllocatesNothing) {
    Tally first, second;
    bus->AddListener("UpdateUI", EventHandler(&first, &Tally::Hear));
    bus->AddListener("UpdateUI", EventHandler(&second, &Tally::Hear));
    const EventArgs args{std::any(2), std::any(12.0f), std::any(30.0f)};
    // Counting starts after the registrations and the argument list are made, since both may
    // allocate.
    testing::AllocationCounter counter;
    for (int i = 0; i < 10; ++i) bus->TriggerEvent("UpdateUI", args);
    EXPECT_EQ(counter.Count(), 0u);
    // 10 triggers, 2 listeners and 3 arguments give 60, which proves the triggers counted above
    // really reached both listeners.
    EXPECT_EQ(first.heard + second.heard, 60);
}

}  // namespace
}  // namespace quorin
