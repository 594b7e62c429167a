/*
 * Feeds JSON node data to the scene reader and checks the live nodes, components, settings and
 * button bindings that come out, or the one error that names what is wrong. Some tests write a
 * scene file and load it through SceneManager; others call SceneData::Parse or NodeTemplate::Parse
 * on a text and then build or instantiate the result. Small behaviours and one component,
 * registered by name here, stand as targets for the data. Their hooks and methods write lines to a
 * shared journal, so a test can compare which calls ran and in what order. Refusals are checked by
 * message and also by the count of live objects, which must not change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/BoxCollider2D.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CircleCollider2D.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PolygonCollider2D.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/TestCanvas.h"
#include "support/TestSprites.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::Journal;
using testing::TestSprites;
using testing::WorldTest;

// Points at the running test's journal between SetUp and TearDown and is null otherwise, so the
// behaviours below check it before they write. It is a global because behaviours are made from
// data by type name, which leaves a test no chance to hand them a journal.
Journal* gJournal = nullptr;

// A play area with one setting of every kind that data may set, and two button targets.
class PlayArea : public NodeBehaviour {
public:
    bool autoStart = false;
    int lanes = 0;
    float speed = 0;
    std::string title;
    Handle<SpriteAsset> icon;
    std::vector<Handle<SpriteAsset>> keySpritesList;
    // The click count and the sprite count after it are not registered as fields, so data cannot
    // set them; they are what a test reads back.
    int clicks = 0;
    size_t spritesSeenWhenCreated = 0;

    // Needs a current UIEventSystem, since it asks for the selected node without a null check. The
    // journal line holds both the behaviour's node and the selected one, so a test sees which
    // clone was reached and that the button was already selected when its binding ran.
    void OnBtnClick() {
        ++clicks;
        SceneNode* selected = UIEventSystem::Current()->CurrentSelected();
        if (gJournal) gJournal->push_back(Node()->Name() + " clicked by " + (selected ? selected->Name() : "nothing"));
    }
    void Say(std::string_view word) {
        if (gJournal) gJournal->push_back(Node()->Name() + " says " + std::string(word));
    }

protected:
    // Takes the size at the moment of the hook. Reading the list later could not tell settings
    // made before the hook from settings made after it.
    void OnCreated() override { spritesSeenWhenCreated = keySpritesList.size(); }
    void OnEnabled() override {
        if (gJournal) gJournal->push_back(Node()->Name() + ":enabled");
    }
};
// The strings are the names that data uses, and renaming one breaks the scenes below. Anything not
// listed is refused by name, as with the method Jump or the setting colour in the malformed cases.
QUORIN_REGISTER_BEHAVIOUR(PlayArea, .Method("OnBtnClick", &PlayArea::OnBtnClick)
                                        .Method("Say", &PlayArea::Say)
                                        .Field("autoStart", &PlayArea::autoStart)
                                        .Field("lanes", &PlayArea::lanes)
                                        .Field("speed", &PlayArea::speed)
                                        .Field("title", &PlayArea::title)
                                        .Field("icon", &PlayArea::icon)
                                        .Field("keySpritesList", &PlayArea::keySpritesList));

// A key that takes its own clone away as soon as it is created, when data tells it to.
class VanishingKey : public NodeBehaviour {
public:
    bool vanish = false;

protected:
    // Writes its line before the destruction, because DestroyImmediate takes away the node this
    // behaviour sits on. It has to stay the last statement: nothing of this object may be used
    // after it.
    void OnCreated() override {
        if (gJournal) gJournal->push_back(Node()->Name() + ":created");
        if (vanish) DestroyImmediate(Node());
    }
    void OnEnabled() override {
        if (gJournal) gJournal->push_back(Node()->Name() + ":enabled");
    }
};
QUORIN_REGISTER_BEHAVIOUR(VanishingKey, .Field("vanish", &VanishingKey::vanish));

// A behaviour whose methods take the arguments a binding can carry: a number, a text and a
// whole number, a 32-bit state and a number; one also gives a result, which a click drops.
class Tuner : public NodeBehaviour {
public:
    // The fixed 32-bit underlying type lets a whole number from data stand for a mode: 7 arrives
    // as Wild, while 2147483648, one above the largest int32_t, is refused when the data is read.
    enum class Mode : int32_t { Calm = 0, Wild = 7 };
    // std::to_string writes a float with six decimals, so 120.5 is noted as "speed 120.500000",
    // and a whole 3 from data as "speed 3.000000".
    void SetSpeed(float speed) { Note("speed " + std::to_string(speed)); }
    void Stock(std::string_view item, int count) { Note("stock " + std::string(item) + " " + std::to_string(count)); }
    void Switch(Mode mode, float seconds) {
        Note("switch " + std::to_string(static_cast<int32_t>(mode)) + " " + std::to_string(seconds));
    }
    // Const, taking a string by reference and returning a value, unlike the methods above, so that
    // registering and calling this form is covered too.
    int Count(const std::string& item) const {
        Note("count " + item);
        return 1;
    }

private:
    static void Note(std::string line) {
        if (gJournal) gJournal->push_back(std::move(line));
    }
};
// The parameter types of these methods decide what a binding may carry. Stock, for one, is
// reported as taking (text, whole number), so changing a signature here also changes the expected
// messages below.
QUORIN_REGISTER_BEHAVIOUR(Tuner, .Method("SetSpeed", &Tuner::SetSpeed)
                                     .Method("Stock", &Tuner::Stock)
                                     .Method("Switch", &Tuner::Switch)
                                     .Method("Count", &Tuner::Count));

// A component that only this file knows, declared the way the UI components are: scene data
// reads it with no change anywhere else.
class Spinner : public Component {
public:
    Spinner() = default;
    Spinner(const Spinner&) = default;
    float turnsPerSecond = 0;
    Vec2 axis{0, 1};
    std::string label;
    // Set by the finish step and not registered as a field: true shows that the label had already
    // been read when that step ran.
    bool labelledBeforeFinish = false;
};
// "spinner" is the key under which a node's data holds this part. The AboveZero check refuses a
// turnsPerSecond of 0, and a key that is not listed here, such as speed, is reported as an unknown
// field.
QUORIN_REGISTER_COMPONENT(Spinner, "spinner", 90,
                          .Field("turnsPerSecond", &Spinner::turnsPerSecond, ComponentRegistry::AboveZero)
                              .Field("axis", &Spinner::axis)
                              .Field("label", &Spinner::label)
                              .Finish([](Spinner& spinner, const ComponentRegistry::Values&) {
                                  spinner.labelledBeforeFinish = !spinner.label.empty();
                              }));

// Gives each test a world, a set of sprites and a scene folder of its own. The journal itself
// comes from WorldTest; this fixture only makes it reachable for the behaviours.
class SceneDataTest : public WorldTest {
protected:
    // The base set-up comes first, then the journal pointer, so that hooks can write from the
    // first node on. The sprites are in place before the source is handed over for scene loads.
    void SetUp() override {
        WorldTest::SetUp();
        gJournal = &journal;
        for (const char* name : {"key_up", "key_down", "key_left", "key_right"}) sprites.Add(name, 100, 100);
        // The one sprite with a fourth argument. It makes the native width differ from the given
        // 64: the main scene test expects 128 for it.
        sprites.Add("bar", 64, 32, 50);
        // The process id and the test name keep runs in parallel processes, and different tests,
        // from reading or deleting each other's scene files.
        folder_ =
            std::filesystem::temp_directory_path() / ("quorin-ui-scenes-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        SceneManager::AddSceneFolder(folder_);
        AssetSource::UseForScenes(&sprites);
    }
    // The base tear-down runs while the journal pointer is still set, so a hook it triggers writes
    // to a journal that still exists. The pointer is cleared before the fixture, and the journal
    // with it, goes away.
    void TearDown() override {
        WorldTest::TearDown();
        gJournal = nullptr;
        std::filesystem::remove_all(folder_);
    }
    // The file name without ".json" is the name LoadScene takes. The stream is a temporary, so the
    // file is flushed and closed at the end of the statement, before any load can read it. Writing
    // the same name again replaces the text.
    void WriteScene(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / (name + ".json")) << text;
    }

    // A member rather than a local of SetUp, because its address is given to AssetSource and has
    // to stay valid through the test.
    TestSprites sprites;
    std::filesystem::path folder_;
};

// One scene with a canvas, layouts, an image, a text, a fade, all three collider shapes and
// settings of each kind. The two bindings of btn_left reach the same node by different paths:
// "../../Game" climbs from btn_left to Layer_mid and on to Canvas, then goes down to Game, while
// "/Canvas/Game" starts at the scene's roots.
constexpr const char* kMainScene = R"({ "nodes": [
  { "name": "EventSystem", "behaviours": [ { "type": "UIEventSystem" } ] },
  { "name": "Canvas",
    "canvas": { "referenceSize": [1080, 1920] },
    "layout": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0], "anchoredPosition": [0, 0] },
    "children": [
      { "name": "Game",
        "layout": { "sizeDelta": [600, 1000] },
        "behaviours": [ { "type": "PlayArea", "settings": {
            "autoStart": true, "lanes": 4, "speed": 300.5, "title": "Dance", "icon": "key_up",
            "keySpritesList": ["key_up", "key_down", "key_left", "key_right"] } } ],
        "children": [
          { "name": "KeyParent", "tag": "Strip", "layout": { "sizeDelta": [600, 1000] },
            "collider": { "shape": "box", "size": [600, 1000], "offset": [0, 5] } } ] },
      { "name": "Layer_mid",
        "layout": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 300] },
        "children": [
          { "name": "btn_left",
            "layout": { "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "sizeDelta": [200, 200],
                        "anchoredPosition": [150, 0] },
            "image": { "sprite": "key_left", "colour": [1, 0.5, 0.25, 0.8] },
            "button": { "onClick": [ { "node": "../../Game", "type": "PlayArea", "method": "OnBtnClick" },
                                     { "node": "/Canvas/Game", "type": "PlayArea", "method": "Say",
                                       "argument": "left" } ] } },
          { "name": "progress", "active": false,
            "children": [ { "name": "bar", "layout": {}, "image": { "sprite": "bar", "fillFraction": 0, "nativeSize": true } } ] },
          { "name": "text_score", "layout": { "sizeDelta": [300, 80] },
            "text": { "text": "0", "fontSize": 64, "colour": [1, 1, 1], "alignment": "top-right" },
            "fade": { "alpha": 0.5, "interactable": false },
            "collider": { "shape": "polygon", "paths": [ [[0, 0], [1, 0], [1, 1]] ] } },
          { "name": "ring", "collider": { "shape": "circle", "radius": 32 } } ] } ] } ] })";

// Loads the scene from a file, compares the parts with the numbers in the text, then clicks.
// Pointers that are used at once afterwards are checked with ASSERT, so a missing node ends the
// test instead of crashing the run.
TEST_F(SceneDataTest, ASceneFileBuildsTheUIAndABoundButtonCallsTheBehavioursMethod) {
    WriteScene("Main", kMainScene);
    SceneManager::LoadScene("Main");
    RunFrames(1);
    SceneNode* canvas = SceneManager::ActiveScene().FindRoot("Canvas");
    ASSERT_NE(canvas, nullptr);
    auto* area = canvas->Find("Game")->GetComponent<PlayArea>();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->autoStart);
    EXPECT_EQ(area->lanes, 4);
    EXPECT_EQ(area->speed, 300.5f);
    EXPECT_EQ(area->title, "Dance");
    EXPECT_EQ(area->icon.get(), sprites.FindSprite("key_up"));
    ASSERT_EQ(area->keySpritesList.size(), 4u);
    EXPECT_EQ(area->keySpritesList[3].get(), sprites.FindSprite("key_right"));
    EXPECT_EQ(area->spritesSeenWhenCreated, 4u) << "settings are in place before the created hook";

    SceneNode* left = canvas->Find("Layer_mid/btn_left");
    auto* image = left->GetComponent<ImageView>();
    EXPECT_EQ(image->sprite.get(), sprites.FindSprite("key_left"));
    EXPECT_EQ(image->colour, (Colour{1, 0.5f, 0.25f, 0.8f}));
    EXPECT_EQ(left->GetComponent<RectLayout>()->AnchoredPosition(), (Vec2{150, 0}));
    // Layer_mid spans the canvas's lower edge and is 300 high. The button is anchored at its left
    // edge, halfway up, so with 150 to the right its centre is at (150, 150). Half of 200 less on
    // both axes gives the lower left corner (50, 50).
    EXPECT_EQ(left->GetComponent<RectLayout>()->WorldCorners().corners[0], (Vec2{50, 50}));

    // Find reaches the bar although its parent progress is inactive, so nodes that start hidden
    // can be checked like the others.
    auto* bar = canvas->Find("Layer_mid/progress/bar")->GetComponent<ImageView>();
    EXPECT_EQ(bar->fillFraction, 0);
    EXPECT_EQ(bar->Node()->GetComponent<RectLayout>()->Rect().width, 128) << "native size from data";
    EXPECT_FALSE(canvas->Find("Layer_mid/progress")->ActiveSelf());

    SceneNode* score = canvas->Find("Layer_mid/text_score");
    auto* label = score->GetComponent<TextLabel>();
    EXPECT_EQ(label->text, "0");
    EXPECT_EQ(label->fontSize, 64);
    EXPECT_EQ(label->alignment, TextLabel::Alignment::TopRight);
    EXPECT_EQ(score->GetComponent<FadeGroup>()->alpha, 0.5f);
    EXPECT_FALSE(score->GetComponent<FadeGroup>()->interactable);
    ASSERT_NE(score->GetComponent<PolygonCollider2D>(), nullptr);
    EXPECT_EQ(score->GetComponent<PolygonCollider2D>()->paths[0][2], (Vec2{1, 1}));
    EXPECT_EQ(canvas->Find("Layer_mid/ring")->GetComponent<CircleCollider2D>()->radius, 32);
    auto* box = canvas->Find("Game/KeyParent")->GetComponent<BoxCollider2D>();
    EXPECT_EQ(box->size, (Vec2{600, 1000}));
    EXPECT_EQ(box->offset, (Vec2{0, 5}));

    // Drops the "Game:enabled" line from the load, so that the comparison at the end holds the
    // clicks alone.
    journal.clear();
    UIEventSystem* events = UIEventSystem::Current();
    ASSERT_NE(events, nullptr);
    // The point (100, 100) lies in the button's square from (50, 50) to (250, 250). The next call
    // reaches the same button by its path instead. Two clicks with two bindings each give four
    // journal lines, with each click's bindings run in the order of the data.
    EXPECT_TRUE(events->Click({100, 100}));
    EXPECT_TRUE(events->ClickButton("Canvas/Layer_mid/btn_left"));
    EXPECT_EQ(area->clicks, 2);
    EXPECT_EQ(journal,
              (Journal{"Game clicked by btn_left", "Game says left", "Game clicked by btn_left", "Game says left"}));
}

// Loads one broken scene after another over a good one. A refused load has to leave the good scene
// active, create no object, run no hook and log exactly one error.
TEST_F(SceneDataTest, MalformedUIDataNamesTheFileTheNodeAndTheFieldAndLeavesNothing) {
    struct Case {
        // The JSON of one node, which the loop puts into the Canvas node's children as the last of
        // them. A path of ".." therefore means Canvas, and error paths begin with Canvas/.
        const char* node;
        // A part of the message, searched for anywhere in the error line. Some cases leave out the
        // node's path and give just the field and the reason.
        const char* expectedPart;
    };
    // Nodes named by ".." are looked up while reading, so a wrong one is reported there. "/x"
    // starts at the scene's roots and is left for the click, which lets the argument cases get as
    // far as their arguments. The range cases sit just past a limit: 3.5e38 is above the largest
    // float, about 3.4e38; -2147483649 is one below the smallest int; 4294967300 is 2^32 + 4 and
    // would wrap around to 4.
    const Case cases[] = {
        {R"({ "name": "btn", "image": { "sprite": "nope" } })",
         "node Canvas/btn: field \"image.sprite\": no sprite named nope"},
        {R"({ "name": "btn", "image": { "colour": [1, 2] } })",
         "node Canvas/btn: field \"image.colour\": expected [red"},
        {R"({ "name": "btn", "image": { "nativeSize": true } })",
         "field \"image.nativeSize\": a native size needs a sprite"},
        {R"({ "name": "txt", "text": { "alignment": "middle" } })", "node Canvas/txt: field \"text.alignment\""},
        {R"({ "name": "txt", "text": { "size": 3 } })", "node Canvas/txt: field \"text.size\": unknown field"},
        {R"({ "name": "l", "layout": { "pivot": [1] } })",
         "node Canvas/l: field \"layout.pivot\": expected a list of 2 numbers"},
        {R"({ "name": "l", "position": [1, 2], "layout": { "anchoredPosition": [0, 0] } })",
         "node Canvas/l: field \"position\": give either position or layout.anchoredPosition"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "..", "type": "PlayArea", "method": "Jump" } ] } })",
         "node Canvas/b: field \"button.onClick[0].method\": PlayArea has no method Jump"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "..", "type": "Nobody", "method": "Jump" } ] } })",
         "node Canvas/b: field \"button.onClick[0].type\": no behaviour type named Nobody"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "../Game", "type": "PlayArea", "method": "OnBtnClick" } ] } })",
         "node Canvas/b: field \"button.onClick[0].node\": no node at \"../Game\""},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "..", "type": "PlayArea", "method": "OnBtnClick" } ] } })",
         "node Canvas/b: field \"button.onClick[0].node\": node Canvas has no behaviour PlayArea"},
        {R"({ "name": "b", "button": { "onClick": [ { "type": "PlayArea" } ] } })",
         "field \"button.onClick[0].method\": expected a method name"},
        // Arguments are fitted to the method's parameters when the data is read.
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "Stock", "arguments": ["Jelly"] } ] } })",
         "node Canvas/b: field \"button.onClick[0].arguments\": Tuner.Stock takes (text, whole number), not 1"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "Stock", "arguments": ["Jelly", 2.5] } ] } })",
         "node Canvas/b: field \"button.onClick[0].arguments[1]\": expected a whole number"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "Stock", "arguments": [3, 3] } ] } })",
         "node Canvas/b: field \"button.onClick[0].arguments[0]\": expected a text"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "SetSpeed", "arguments": ["fast"] } ] } })",
         "field \"button.onClick[0].arguments[0]\": expected a number"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "SetSpeed", "arguments": [1e39] } ] } })",
         "field \"button.onClick[0].arguments[0]\": number out of range"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "Switch", "arguments": [2147483648, 1] } ] } })",
         "field \"button.onClick[0].arguments[0]\": whole number out of range"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "SetSpeed", "argument": "3" } ] } })",
         "field \"button.onClick[0].argument\": Tuner.SetSpeed takes (number): list them in \"arguments\""},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "SetSpeed" } ] } })",
         "field \"button.onClick[0].arguments\": Tuner.SetSpeed takes (number)"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "PlayArea", "method": "Say", "argument": "a", "arguments": ["a"] } ] } })",
         "field \"button.onClick[0].argument\": give either argument or arguments, not both"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "SetSpeed", "arguments": 3 } ] } })",
         "field \"button.onClick[0].arguments\": expected a list of arguments"},
        {R"({ "name": "b", "button": { "onClick": [ { "node": "/x", "type": "Tuner", "method": "SetSpeed", "args": [3] } ] } })",
         "field \"button.onClick[0].args\": unknown field"},
        // A component's part is read by the fields it declares.
        {R"({ "name": "s", "spinner": { "turnsPerSecond": 0 } })",
         "node Canvas/s: field \"spinner.turnsPerSecond\": expected a number above 0"},
        {R"({ "name": "s", "spinner": { "speed": 1 } })", "node Canvas/s: field \"spinner.speed\": unknown field"},
        {R"({ "name": "s", "spinner": [] })", "node Canvas/s: field \"spinner\": expected an object"},
        {R"({ "name": "c", "collider": { "shape": "capsule" } })", "node Canvas/c: field \"collider.shape\""},
        {R"({ "name": "c", "collider": { "size": [1, 1] } })", "node Canvas/c: field \"collider.shape\""},
        {R"({ "name": "c", "collider": { "shape": "polygon", "paths": [ [[0, 0], [1]] ] } })",
         "field \"collider.paths[0][1]\": expected a list of 2 numbers"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "lanes": 2.5 } } ] })",
         "node Canvas/g: field \"behaviours[0].settings.lanes\": expected a whole number"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "keySpritesList": ["key_up", "key_sideways"] } } ] })",
         "field \"behaviours[0].settings.keySpritesList[1]\": no sprite named key_sideways"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "colour": 1 } } ] })",
         "field \"behaviours[0].settings.colour\": PlayArea has no setting colour"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "setting": {} } ] })",
         "field \"behaviours[0].setting\": unknown field"},
        {R"({ "name": "k", "canvas": { "referenceSize": [0, 1920] } })", "field \"canvas.referenceSize\""},
        // A node without a usable name is named by its place.
        {R"({ "name": "b", "children": [ { "name": "x" }, { "tag": "y" } ] })",
         "node Canvas/b/children[1]: field \"name\": expected a text"},
        {R"({ "name": "b", "children": [ 5 ] })", "node Canvas/b/children[0]: a node must be an object"},
        // JSON keeps the last of two equal keys; the first would be lost without a word.
        {R"({ "name": "b", "image": { "sprite": "key_up", "sprite": "key_down" } })",
         "node Canvas/b: field \"image.sprite\": given twice"},
        {R"({ "name": "b", "children": [ { "name": "x" } ], "children": [] })",
         "node Canvas/b: field \"children\": given twice"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "lanes": 1, "lanes": 2 } } ] })",
         "node Canvas/g: field \"behaviours[0].settings.lanes\": given twice"},
        {R"({ "name": "a", "name": "b" })", "node Canvas/b: field \"name\": given twice"},
        // JSON numbers beyond a float or an int would arrive as infinities or wrapped around.
        {R"({ "name": "k", "canvas": { "referenceSize": [1e39, 1920] } })",
         "node Canvas/k: field \"canvas.referenceSize[0]\": number out of range"},
        {R"({ "name": "p", "position": [0, -1e300, 0] })", "node Canvas/p: field \"position[1]\": number out of range"},
        {R"({ "name": "r", "rotation": 1e39 })", "node Canvas/r: field \"rotation\": number out of range"},
        {R"({ "name": "i", "image": { "colour": [1, 1, 1, 3.5e38] } })",
         "node Canvas/i: field \"image.colour[3]\": number out of range"},
        {R"({ "name": "c", "image": { "colour": [255, 128, 0] } })",
         "node Canvas/c: field \"image.colour[0]\": expected a number from 0 to 1"},
        {R"({ "name": "f", "fade": { "alpha": 1.5 } })",
         "node Canvas/f: field \"fade.alpha\": expected a number from 0 to 1"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "speed": -1e39 } } ] })",
         "field \"behaviours[0].settings.speed\": number out of range"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "lanes": 4294967300 } } ] })",
         "field \"behaviours[0].settings.lanes\": whole number out of range"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "lanes": -2147483649 } } ] })",
         "field \"behaviours[0].settings.lanes\": whole number out of range"},
        {R"({ "name": "g", "behaviours": [ { "type": "PlayArea", "settings": { "lanes": 18446744073709551615 } } ] })",
         "field \"behaviours[0].settings.lanes\": whole number out of range"},
    };
    // This scene is built in code, so it does not depend on the reader under test. Its name is
    // what the loop expects to find still active after each refusal.
    SceneManager::RegisterBuilder("Good", [&](Scene&) { SceneNode::Create("Board"); });
    SceneManager::LoadScene("Good");
    RunFrames(1);
    for (const Case& c : cases) {
        // A new capture for each case, so the check for exactly one error counts this load's lines
        // and not those of earlier cases.
        LogCapture log;
        // Taken again in every round: a leak is then reported by the case that causes it and does
        // not spoil the cases after it.
        uint32_t liveBefore = ObjectTable::LiveCount();
        journal.clear();
        // The broken node comes last, after a behaviour that would have heard its hooks.
        WriteScene("Broken", std::string(R"({ "nodes": [ { "name": "Canvas", "children": [
            { "name": "Early", "behaviours": [ { "type": "PlayArea" } ] }, )") +
                                 c.node + "] } ] }");
        SceneManager::LoadScene("Broken");
        RunFrames(1);
        EXPECT_EQ(SceneManager::ActiveScene().Name(), "Good") << c.node;
        EXPECT_EQ(ObjectTable::LiveCount(), liveBefore) << "nothing of the broken scene stays: " << c.node;
        EXPECT_TRUE(journal.empty()) << c.node;
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        // ASSERT rather than EXPECT, because the next lines read errors[0].
        ASSERT_EQ(errors.size(), 1u) << c.node;
        EXPECT_NE(errors[0].find("Broken.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.expectedPart), std::string::npos) << errors[0];
    }
}

// A position in data and an anchoredPosition measure from different points. The two children have
// the same anchors and pivot and are given the same pair of numbers, one in each way, so the
// results show which point was used.
TEST_F(SceneDataTest, APositionFromDataIsTheLocalPositionWhateverTheLayout) {
    std::string error;
    // No asset source is passed; that is enough here, since the data names no sprite.
    std::unique_ptr<SceneData> data = SceneData::Parse(R"({ "nodes": [ { "name": "Panel",
        "layout": { "sizeDelta": [600, 800] }, "children": [
          { "name": "corner", "position": [10, 20],
            "layout": { "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [0, 0], "sizeDelta": [50, 50] } },
          { "name": "anchored",
            "layout": { "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [0, 0], "anchoredPosition": [10, 20] } } ] } ] })",
                                                       "panel.json", nullptr, error);
    ASSERT_NE(data, nullptr) << error;
    SceneNode* panel = data->BuildRoot(0, nullptr);
    // The anchor (1, 1) of the 600 by 800 panel lies at (300, 400) from its middle. The local
    // position (10, 20) is kept as given, so the anchored position becomes (10 - 300, 20 - 400) =
    // (-290, -380). For the other child it is the sum instead: (300 + 10, 400 + 20) = (310, 420).
    EXPECT_EQ(panel->Find("corner")->LocalPosition(), (Vec3{10, 20, 0}));
    EXPECT_EQ(panel->Find("corner")->GetComponent<RectLayout>()->AnchoredPosition(), (Vec2{-290, -380}));
    EXPECT_EQ(panel->Find("anchored")->LocalPosition(), (Vec3{310, 420, 0}));
}

// A chain of nodes each holding the next, `depth` nodes in all.
std::string NestedNodes(int depth) {
    std::string text = R"({ "nodes": [ )";
    // Both loops start at 1 because the innermost node is added on its own between them. A depth
    // of 3 gives two opened nodes, one leaf and two closings; a depth of 1 gives just the leaf.
    for (int level = 1; level < depth; ++level) text += R"({ "name": "n", "children": [ )";
    text += R"({ "name": "n" })";
    for (int level = 1; level < depth; ++level) text += " ] }";
    return text + " ] }";
}

// Checks both sides of the limit: 100 nodes are read and built, 101 are refused, and a text nested
// far deeper is stopped by a second, coarser limit on the JSON itself.
TEST_F(SceneDataTest, NodesNestedBeyondAHundredAreRefusedRatherThanOverflowingTheStack) {
    std::string error;
    std::unique_ptr<SceneData> deepest = SceneData::Parse(NestedNodes(100), "deep.json", nullptr, error);
    ASSERT_NE(deepest, nullptr) << error;
    SceneNode* node = deepest->BuildRoot(0, nullptr);
    // Starts at 1 for the root, as the loop adds one for each step down to a child. It ends on the
    // node that has no children.
    int levels = 1;
    for (; node->ChildCount() > 0; node = node->Child(0)) ++levels;
    EXPECT_EQ(levels, 100);

    // Just past the node limit the reader names the node; far past it, the JSON reader stops
    // the text before a tree of that depth is built.
    uint32_t liveBefore = ObjectTable::LiveCount();
    // Each node that holds another adds two JSON levels, its object and its children list. With
    // 101 nodes the text is 203 levels deep, below the JSON limit of 256, so the node limit is the
    // one that answers.
    EXPECT_EQ(SceneData::Parse(NestedNodes(101), "deep.json", nullptr, error), nullptr);
    // rfind with position 0 tests for a prefix: it gives 0 if the message starts with this text
    // and npos otherwise. The path in the message is about a hundred names long, so a failure
    // prints just its first or last 200 characters.
    EXPECT_EQ(error.rfind("deep.json: node n/n/n/", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find("n: field \"children\": nodes nested more than 100 deep"), std::string::npos)
        << error.substr(error.size() > 200 ? error.size() - 200 : 0);
    // Here the message names no node: the text is refused on its JSON nesting, so the prefix is
    // just the file name.
    EXPECT_EQ(SceneData::Parse(NestedNodes(200000), "deep.json", nullptr, error), nullptr);
    EXPECT_EQ(error.rfind("deep.json: ", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find("nested more than 256 deep"), std::string::npos) << error.substr(0, 200);
    EXPECT_EQ(ObjectTable::LiveCount(), liveBefore);
}

// A downloaded template of a few megabytes of "[" must be refused as it is read, before the
// parser builds (and the duplicate-key check keeps a frame for) every level of it.
TEST_F(SceneDataTest, ATemplateNestedMegabytesDeepIsRefusedBeforeItIsBuilt) {
    const std::string text = R"({"nodes":[{"name":"a","children":)" + std::string(8u << 20, '[');
    std::string error;
    // Made after the text, so that the text's own block of over eight megabytes is not part of
    // what is measured.
    testing::AllocationCounter allocations;
    EXPECT_EQ(NodeTemplate::Parse(text, "deep", nullptr, error), nullptr);
    EXPECT_NE(error.find("nested more than 256 deep"), std::string::npos) << error.substr(0, 200);
    // With eight-byte pointers the bound is 64 megabytes. A stack holding a single pointer for
    // each of the 8388608 levels would need one block of that size, so staying below it shows that
    // the levels were not all kept.
    EXPECT_LT(allocations.LargestBytes(), (8u << 20) * sizeof(void*));
}

// A file of a million nodes is refused as it is read, once it passes the limit, whether they
// stand as roots or as children; the limit itself still reads and builds.
TEST_F(SceneDataTest, AFileOfMoreNodesThanTheLimitIsRefusedAsItIsRead) {
    // Joins the given count of named nodes with commas, without the outer brackets, so the same
    // list can stand as roots or as children.
    auto nodes = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += i == 0 ? R"({"name":"n"})" : R"(,{"name":"n"})";
        return list;
    };
    // Nodes without a name, which would be malformed on their own. The case that uses them still
    // expects the message about the count, so the limit has to be met before the missing names are
    // reported.
    auto empty = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += i == 0 ? "{}" : ",{}";
        return list;
    };
    // Built from the constant, so the expected message follows when the limit is changed.
    const std::string tooMany = "more than " + std::to_string(SceneData::kMaxNodes) + " nodes in one file";
    // The node that holds the children counts too. With kMaxNodes - 1 children the file is exactly
    // at the limit, and with kMaxNodes children it is one over.
    const struct {
        const char* what;
        std::string text;
        const char* error;  // empty: read
    } cases[] = {
        {"the limit as roots", R"({"nodes":[)" + nodes(SceneData::kMaxNodes) + "]}", ""},
        {"the limit as children", R"({"nodes":[{"name":"a","children":[)" + nodes(SceneData::kMaxNodes - 1) + "]}]}", ""},
        {"one more, as roots", R"({"nodes":[)" + nodes(SceneData::kMaxNodes + 1) + "]}", "many.json: "},
        {"one more, as children", R"({"nodes":[{"name":"a","children":[)" + nodes(SceneData::kMaxNodes) + "]}]}", "many.json: "},
        {"a million", R"({"nodes":[)" + nodes(1000000) + "]}", "many.json: "},
        {"a million empty", R"({"nodes":[{"name":"a","children":[)" + empty(1000000) + "]}]}", "many.json: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t liveBefore = ObjectTable::LiveCount();
        std::string error;
        testing::AllocationCounter allocations;
        std::unique_ptr<SceneData> data = SceneData::Parse(c.text, "many.json", nullptr, error);
        // The case's error serves as a switch: empty means the text must be read, and anything
        // else means it must be refused with the full message compared below. An accepted text
        // skips the checks on refusals.
        if (std::string_view(c.error).empty()) {
            ASSERT_NE(data, nullptr) << error;
            continue;
        }
        EXPECT_EQ(data, nullptr);
        // What is refused is refused early: a few times the limit's worth of small blocks.
        EXPECT_LT(allocations.Count(), 20 * SceneData::kMaxNodes);
        EXPECT_EQ(ObjectTable::LiveCount(), liveBefore);
        EXPECT_EQ(error, "many.json: " + tooMany);
    }
}

// Calls BuildRoot and BuildAll directly, with no SceneManager load around them. The order has to
// be the same as in a load: settings first, then the created hook, then the enabled hook.
TEST_F(SceneDataTest, BuildingOutsideASceneLoadStillSetsEverythingBeforeTheHooks) {
    std::string error;
    std::unique_ptr<SceneData> data = SceneData::Parse(R"({ "nodes": [
        { "name": "Game", "behaviours": [ { "type": "PlayArea", "settings": { "keySpritesList": ["key_up", "key_down"] } } ],
          "children": [
            { "name": "hidden", "active": false, "behaviours": [ { "type": "PlayArea" } ] },
            { "name": "idle", "behaviours": [ { "type": "PlayArea", "enabled": false } ] } ] } ] })",
                                                       "game.json", &sprites, error);
    ASSERT_NE(data, nullptr) << error;
    journal.clear();
    SceneNode* game = data->BuildRoot(0, nullptr);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetComponent<PlayArea>()->spritesSeenWhenCreated, 2u) << "settings before the created hook";
    // Three nodes carry a PlayArea, but one node is inactive and one behaviour has "enabled" set
    // to false, which leaves a single line from Game.
    EXPECT_EQ(journal, Journal{"Game:enabled"}) << "neither the inactive node nor the disabled behaviour is enabled";
    journal.clear();
    // Builds from the same data a second time. Parsed data is not used up by a build, and the
    // second copy runs its hooks just as the first did.
    data->BuildAll();
    EXPECT_EQ(journal, Journal{"Game:enabled"});
}

// The fixture does have a sprite called bar and has set a source for scene loads. Parse goes by
// the source it is given, so a null one makes the name an error instead of falling back to the
// other.
TEST_F(SceneDataTest, SpritesNeedAnAssetSource) {
    std::string error;
    EXPECT_EQ(SceneData::Parse(R"({ "nodes": [ { "name": "a", "image": { "sprite": "bar" } } ] })", "scene.json",
                               nullptr, error),
              nullptr);
    EXPECT_EQ(error, "scene.json: node a: field \"image.sprite\": no asset source to find the sprite bar in");
}

// The button's ".." is the template's own root, so the binding stays inside whatever clone it
// belongs to. The root stretches over its parent, which puts the 400 by 140 button in the parent's
// middle.
constexpr const char* kPanelTemplate = R"({ "nodes": [
  { "name": "PanelLoad", "layout": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
    "behaviours": [ { "type": "PlayArea", "settings": { "keySpritesList": ["key_up"] } } ],
    "children": [
      { "name": "btn_start", "layout": { "sizeDelta": [400, 140], "anchoredPosition": [0, 0] },
        "button": { "onClick": [ { "node": "..", "type": "PlayArea", "method": "OnBtnClick" } ] } },
      { "name": "progress", "active": false, "behaviours": [ { "type": "PlayArea" } ] } ] } ] })";

// Makes two clones of one template under the same layer and clicks where their buttons overlap, to
// show that a relative binding reaches the clone it was clicked in and not the template or the
// other clone.
TEST_F(SceneDataTest, ATemplateInstantiatesIntoLiveNodesWhoseButtonsReachTheirOwnClone) {
    std::string error;
    std::unique_ptr<NodeTemplate> parsed = NodeTemplate::Parse(kPanelTemplate, "PanelLoad", &sprites, error);
    ASSERT_NE(parsed, nullptr) << error;
    // The store takes over ownership here; the test goes on with a plain pointer and must not
    // delete it.
    NodeTemplate* panel = AssetStore::Adopt(std::move(parsed));
    EXPECT_EQ(panel->Kind(), AssetKind::NodeTemplate);

    SceneNode* canvas = testing::CreateStretchedCanvas();
    SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
    SceneNode* layer = SceneNode::Create("Layer_top", canvas);
    // Gives the clones a parent of 1080 by 1920 to stretch over. The button then covers 340 to 740
    // across and 890 to 1030 up, so the click at (540, 960) below lands in its middle.
    layer->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});

    journal.clear();
    SceneNode* first = panel->Instantiate(layer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "PanelLoad(Clone)");
    EXPECT_EQ(first->Parent(), layer);
    EXPECT_EQ(first->Find("btn_start")->Name(), "btn_start") << "only the root is renamed";
    EXPECT_EQ(journal, Journal{"PanelLoad(Clone):enabled"}) << "the inactive child's behaviour is not enabled";
    EXPECT_EQ(first->GetComponent<PlayArea>()->spritesSeenWhenCreated, 1u);

    // Both clones fill the layer and their buttons lie on the same spot, so the first is hidden to
    // leave the second as the one that can be hit.
    first->SetActive(false);
    SceneNode* second = panel->Instantiate(layer);
    ASSERT_NE(second, nullptr);
    // The second clone wrote its own enabled line when it was made; clearing here leaves just the
    // click.
    journal.clear();
    EXPECT_TRUE(UIEventSystem::Current()->Click({540, 960}));
    EXPECT_EQ(second->GetComponent<PlayArea>()->clicks, 1);
    EXPECT_EQ(first->GetComponent<PlayArea>()->clicks, 0) << "the binding resolves in the clone it was clicked in";
    EXPECT_EQ(journal, Journal{"PanelLoad(Clone) clicked by btn_start"});

    // Without a parent the clone becomes a root of the active scene. The two earlier clones have
    // the same name but sit under the layer, so the search among the roots cannot find them by
    // mistake.
    const SceneNode* rootless = panel->Instantiate();
    EXPECT_EQ(SceneManager::ActiveScene().FindRoot("PanelLoad(Clone)"), rootless);
}

// Covers the two cases in which a clone does not become an enabled node at once: its parent is
// inactive, or its created hook destroys it before Instantiate returns.
TEST_F(SceneDataTest, TemplatesUnderHiddenParentsOrUndoneByTheirOwnHooks) {
    std::string error;
    NodeTemplate* key = AssetStore::Adopt(
        NodeTemplate::Parse(R"({ "nodes": [ { "name": "Key", "behaviours": [ { "type": "VanishingKey" } ] } ] })",
                            "KeyPrefab", &sprites, error));
    ASSERT_NE(key, nullptr) << error;
    NodeTemplate* vanishing = AssetStore::Adopt(NodeTemplate::Parse(
        R"({ "nodes": [ { "name": "Key", "behaviours": [ { "type": "VanishingKey", "settings": { "vanish": true } } ],
             "children": [ { "name": "face", "behaviours": [ { "type": "VanishingKey" } ] } ] } ] })",
        "KeyPrefab", &sprites, error));
    ASSERT_NE(vanishing, nullptr) << error;
    SceneNode* pool = SceneNode::Create("ObjectPool");
    pool->SetActive(false);

    journal.clear();
    for (int i = 0; i < 10; ++i) ASSERT_NE(key->Instantiate(pool), nullptr);
    EXPECT_EQ(pool->ChildCount(), 10u);
    EXPECT_EQ(journal, Journal(10, "Key(Clone):created")) << "created under a hidden parent, but not enabled";
    journal.clear();
    // As a root the clone has no hidden parent any more, so it is enabled for the first time. No
    // second created line may appear, since that hook already ran in the pool. Nine clones stay
    // behind, which the count further down relies on.
    pool->Child(3)->SetParent(nullptr, false);
    EXPECT_EQ(journal, Journal{"Key(Clone):enabled"});

    journal.clear();
    uint32_t liveBefore = ObjectTable::LiveCount();
    // The clone destroys itself in its created hook, so Instantiate has to return null and not a
    // pointer to a dead node. That must hold both under a parent and as a root.
    EXPECT_EQ(vanishing->Instantiate(pool), nullptr);
    EXPECT_EQ(vanishing->Instantiate(), nullptr);
    EXPECT_EQ(pool->ChildCount(), 9u);
    EXPECT_EQ(ObjectTable::LiveCount(), liveBefore);
    // The child face would have written "face:created", as its own vanish setting is off. Its
    // absence shows that hooks are not run on nodes that went with their parent: one line for each
    // of the two clones is all there is.
    EXPECT_EQ(journal, (Journal{"Key(Clone):created", "Key(Clone):created"})) << "the child went before its turn";
}

// The first binding names a path from the scene's roots, which cannot be checked when a template
// is read, and here nothing stands at that path. The click has to warn about it and go on to the
// second binding.
TEST_F(SceneDataTest, ABindingThatFindsNoTargetAtTheClickIsLoggedAndTheNextStillRuns) {
    std::string error;
    NodeTemplate* panel = AssetStore::Adopt(NodeTemplate::Parse(R"({ "nodes": [
        { "name": "PanelResult", "behaviours": [ { "type": "PlayArea" } ], "children": [
          { "name": "btn_again", "layout": {}, "button": { "onClick": [
              { "node": "/Canvas/Game", "type": "PlayArea", "method": "OnBtnClick" },
              { "node": "..", "type": "PlayArea", "method": "Say", "argument": "again" } ] } } ] } ] })",
                                                                "PanelResult", &sprites, error));
    ASSERT_NE(panel, nullptr) << error << ": a path from the scene roots is checked at the click";
    SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
    panel->Instantiate();
    journal.clear();
    LogCapture log;
    // Clicks by path, so neither a canvas nor the button's place on the screen matters. The call
    // still returns true though one of the two bindings found nothing.
    EXPECT_TRUE(UIEventSystem::Current()->ClickButton("PanelResult(Clone)/btn_again"));
    EXPECT_EQ(journal, Journal{"PanelResult(Clone) says again"});
    EXPECT_EQ(log.Lines(LogLevel::Warning),
              std::vector<std::string>{"Button btn_again: no PlayArea on node \"/Canvas/Game\""});
}

// The second text of each pair has to be the start of the error. That matters for the truncated
// JSON, where the rest of the message comes from the JSON library and is not compared.
TEST_F(SceneDataTest, AMalformedTemplateIsRefusedWithoutMakingAnything) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({ "nodes": [ { "name": "A" }, { "name": "B" } ] })",
         "KeyPrefab: a template holds exactly one root node, not 2"},
        {R"({ "nodes": [] })", "KeyPrefab: a template holds exactly one root node, not 0"},
        {R"({ "nodes": [ { "name": "Key", "children": [ { "name": "face", "image": { "sprite": "key_diagonal" } } ] } ] })",
         "KeyPrefab: node Key/face: field \"image.sprite\": no sprite named key_diagonal"},
        {R"({ "nodes": [ { "name": "Key" } ], "version": 2 })", "KeyPrefab: field \"version\": unknown field"},
        {R"({ "nodes": [ { "name": "Key" } ], "nodes": [] })", "KeyPrefab: field \"nodes\": given twice"},
        {R"({ "nodes": [ { "name": "Key" )", "KeyPrefab: [json.exception.parse_error"},
    };
    for (const auto& [text, expected] : cases) {
        // Refusal has to come before any node exists, including in the case where the fault sits
        // in a child and the root before it was fine.
        uint32_t liveBefore = ObjectTable::LiveCount();
        std::string error;
        EXPECT_EQ(NodeTemplate::Parse(text, "KeyPrefab", &sprites, error), nullptr) << text;
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
        EXPECT_EQ(ObjectTable::LiveCount(), liveBefore);
    }
}

// A button has two kinds of click target: bindings, which are data and are copied with the node,
// and listeners added by code, which stay with the original.
TEST_F(SceneDataTest, ClonesOfInstantiatedNodesKeepBindingsButNotCodeListeners) {
    std::string error;
    NodeTemplate* panel = AssetStore::Adopt(NodeTemplate::Parse(kPanelTemplate, "PanelLoad", &sprites, error));
    ASSERT_NE(panel, nullptr) << error;
    SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
    SceneNode* original = panel->Instantiate();
    int codeClicks = 0;
    // The listener holds a reference to the local codeClicks, so it must not be called once this
    // test has returned.
    original->Find("btn_start")->GetComponent<Button>()->onClick.AddListener([&] { ++codeClicks; });
    // Copies the live node, not the template, so "(Clone)" is added a second time and the path
    // used for the click below ends up as PanelLoad(Clone)(Clone).
    SceneNode* copy = Instantiate(*original);
    Button* copiedButton = copy->Find("btn_start")->GetComponent<Button>();
    EXPECT_EQ(copiedButton->onClick.bindings.size(), 1u);
    EXPECT_EQ(copiedButton->onClick.ListenerCount(), 0u);
    // Leaves the copy as the only active panel. Its binding "..", looked up from the copied
    // button, has to reach the copy's own PlayArea.
    original->SetActive(false);
    EXPECT_TRUE(UIEventSystem::Current()->ClickButton("PanelLoad(Clone)(Clone)/btn_start"));
    EXPECT_EQ(copy->GetComponent<PlayArea>()->clicks, 1);
    EXPECT_EQ(codeClicks, 0);
}

// Clicks a button with six bindings and compares what the methods were given. The data mixes both
// path forms and both spellings of arguments: a list, and the short "argument" for a single text.
TEST_F(SceneDataTest, AButtonFromASceneFileCallsMethodsWithTheArgumentsItsDataGives) {
    WriteScene("Shop", R"({ "nodes": [
      { "name": "EventSystem", "behaviours": [ { "type": "UIEventSystem" } ] },
      { "name": "Canvas", "canvas": {}, "layout": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
        "children": [
          { "name": "Tuner", "behaviours": [ { "type": "Tuner" } ] },
          { "name": "btn_buy", "layout": { "sizeDelta": [200, 200] },
            "button": { "onClick": [
              { "node": "../Tuner", "type": "Tuner", "method": "SetSpeed", "arguments": [120.5] },
              { "node": "../Tuner", "type": "Tuner", "method": "SetSpeed", "arguments": [3] },
              { "node": "../Tuner", "type": "Tuner", "method": "Stock", "arguments": ["ShieldItem", -2] },
              { "node": "/Canvas/Tuner", "type": "Tuner", "method": "Switch", "arguments": [7, 1.5] },
              { "node": "../Tuner", "type": "Tuner", "method": "Count", "arguments": ["Jelly"] },
              { "node": "../Tuner", "type": "Tuner", "method": "Count", "argument": "Bell" } ] } } ] } ] })");
    SceneManager::LoadScene("Shop");
    RunFrames(1);
    ASSERT_EQ(SceneManager::ActiveScene().Name(), "Shop");
    journal.clear();
    LogCapture log;
    // The button sits in the canvas's middle, where this point falls. The whole 3 is accepted for
    // a float parameter and 7 becomes a Tuner::Mode. Count's result is dropped without a warning,
    // which the last check confirms.
    EXPECT_TRUE(UIEventSystem::Current()->Click({540, 960}));
    EXPECT_EQ(journal, (Journal{"speed 120.500000", "speed 3.000000", "stock ShieldItem -2", "switch 7 1.500000",
                                "count Jelly", "count Bell"}));
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
}

// Bindings filled in by code do not pass through the reader, so their arguments are first compared
// with the method's parameters at the click. One that does not fit is skipped with a warning and
// the next one still runs.
TEST_F(SceneDataTest, ABindingMadeInCodeWhoseArgumentsDoNotFitIsRefusedAtTheClick) {
    SceneNode* tuner = SceneNode::Create("Tuner");
    tuner->AddComponent<Tuner>();
    auto* button = SceneNode::Create("btn", tuner)->AddComponent<Button>();
    // The first binding gives one argument where Stock takes two, the second gives a number where
    // a text is expected, and the third fits. That makes two equal warnings and one journal line.
    button->onClick.bindings = {{"..", "Tuner", "Stock", {std::string("ShieldItem")}},
                                {"..", "Tuner", "Stock", {3.0f, int32_t{3}}},
                                {"..", "Tuner", "Stock", {std::string("ShieldItem"), int32_t{3}}}};
    LogCapture log;
    // Called on the button directly, with no event system created. This works because Stock does
    // not ask for the selected node, as PlayArea's OnBtnClick would.
    button->Click();
    EXPECT_EQ(journal, Journal{"stock ShieldItem 3"});
    EXPECT_EQ(log.Lines(LogLevel::Warning),
              (std::vector<std::string>{"Button btn: the arguments do not fit Tuner.Stock",
                                        "Button btn: the arguments do not fit Tuner.Stock"}));
}

// Spinner is known to the reader only through its registration above, so this shows that the
// registration is enough to read, check and build a part.
TEST_F(SceneDataTest, AComponentDeclaredOutsideThePlatformIsReadAndBuiltFromData) {
    std::string error;
    std::unique_ptr<SceneData> data = SceneData::Parse(
        R"({ "nodes": [ { "name": "Wheel", "spinner": { "label": "wheel", "turnsPerSecond": 2, "axis": [1, 0] },
                          "image": { "colour": [1, 0, 0] } } ] })",
        "wheel.json", nullptr, error);
    ASSERT_NE(data, nullptr) << error;
    data->BuildAll();
    SceneNode* wheel = SceneManager::ActiveScene().FindRoot("Wheel");
    ASSERT_NE(wheel, nullptr);
    auto* spinner = wheel->GetComponent<Spinner>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->turnsPerSecond, 2);
    EXPECT_EQ(spinner->axis, (Vec2{1, 0}));
    EXPECT_TRUE(spinner->labelledBeforeFinish) << "fields are set before the part's finish step";
    // The two parts in the data give exactly two components, and ASSERT guards the indexed access
    // that follows. The data names spinner before image, yet the image comes first, so the order
    // does not follow the text.
    ASSERT_EQ(wheel->ComponentCount(), 2u);
    EXPECT_NE(dynamic_cast<ImageView*>(wheel->ComponentAt(0)), nullptr) << "parts are added in their declared order";
    EXPECT_EQ(wheel->ComponentAt(1), spinner);
}

}  // namespace
}  // namespace quorin
