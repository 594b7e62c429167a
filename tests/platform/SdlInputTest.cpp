#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ButtonKeys.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerPressHandler.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/SdlEvents.h"
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::Key;
using testing::KeyAt;
using testing::KeyRepeat;
using testing::KeyUp;
using testing::PadButton;
using testing::WorldTest;

SDL_Event Mouse(bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event Finger(bool down, float x, float y, SDL_FingerID finger) {
    SDL_Event event{};
    event.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.fingerId = finger;
    return event;
}

// Writes the presses and releases it hears, as the buttons' press effect reacts to them.
class PressRecorder : public NodeBehaviour, public PointerPressHandler {
public:
    PressRecorder() = default;
    explicit PressRecorder(testing::Journal* journal) : journal_(journal) {}
    void OnPointerDown(const PointerEvent&) override { journal_->push_back(Node()->Name() + ":down"); }
    void OnPointerUp(const PointerEvent&) override { journal_->push_back(Node()->Name() + ":up"); }

private:
    testing::Journal* journal_ = nullptr;
};

// The main scene's buttons where the game's key table looks for them: the four directions and
// the music button in the middle layer, the loading and result panels in the top layer (named
// as the clones of their templates are). Each button writes its name into the journal when
// clicked.
class SdlInputTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        events = SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        canvas = testing::CreateStretchedCanvas();
        SceneNode* mid = Layer("Layer_mid");
        SceneNode* top = Layer("Layer_top");
        const char* bottomRow[] = {"btn_left", "btn_up", "btn_down", "btn_right"};
        for (int i = 0; i < 4; ++i) MakeButton(bottomRow[i], {135.0f + 270 * i, 150}, mid);
        MakeButton("btn_music", {270, 1700}, mid);
        panelLoad = SceneNode::Create("PanelLoad(Clone)", top);
        panelLoad->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
        MakeButton("btn_start", {540, 600}, panelLoad);
        panelResult = SceneNode::Create("PanelResult(Clone)", top);
        panelResult->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
        MakeButton("btn_continue", {540, 600}, panelResult);
        panelResult->SetActive(false);
    }

    SceneNode* Layer(const std::string& name) {
        SceneNode* layer = SceneNode::Create(name, canvas);
        auto* layout = layer->AddComponent<RectLayout>();
        layout->FillParent();
        return layer;
    }
    // A 200 x 200 button centred at a canvas point.
    SceneNode* MakeButton(const std::string& name, Vec2 centre, SceneNode* parent) {
        SceneNode* node = SceneNode::Create(name, parent);
        auto* layout = node->AddComponent<RectLayout>();
        layout->SetSizeDelta({200, 200});
        layout->SetAnchoredPosition({centre.x - 540, centre.y - 960});
        node->AddComponent<Button>()->onClick.AddListener([this, node] { journal.push_back(node->Name()); });
        return node;
    }

    UIEventSystem* events = nullptr;
    SceneNode* canvas = nullptr;
    SceneNode* panelLoad = nullptr;
    SceneNode* panelResult = nullptr;
    SdlInput input{kButtonKeys};
};

TEST_F(SdlInputTest, KeysAndGamepadButtonsClickTheButtonsOfTheScreen) {
    struct Case {
        const char* what;
        SDL_Event event;
        std::vector<std::string> clicked;
    };
    const Case cases[] = {
        {"the left arrow", Key(SDLK_LEFT), {"btn_left"}},
        {"A", Key(SDLK_a), {"btn_left"}},
        {"the up arrow", Key(SDLK_UP), {"btn_up"}},
        {"W", Key(SDLK_w), {"btn_up"}},
        {"the down arrow", Key(SDLK_DOWN), {"btn_down"}},
        {"S", Key(SDLK_s), {"btn_down"}},
        {"the right arrow", Key(SDLK_RIGHT), {"btn_right"}},
        {"D", Key(SDLK_d), {"btn_right"}},
        {"M", Key(SDLK_m), {"btn_music"}},
        {"Space starts the level on the loading panel", Key(SDLK_SPACE), {"btn_start"}},
        {"so does Enter", Key(SDLK_RETURN), {"btn_start"}},
        {"the d-pad's left", PadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT), {"btn_left"}},
        {"the d-pad's down", PadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN), {"btn_down"}},
        {"the gamepad's A", PadButton(SDL_CONTROLLER_BUTTON_A), {"btn_start"}},
        {"a held key's repeats click nothing", KeyRepeat(SDLK_LEFT), {}},
        {"a key without a button clicks nothing", Key(SDLK_q), {}},
        {"a gamepad button without one neither", PadButton(SDL_CONTROLLER_BUTTON_Y), {}},
    };
    for (const Case& c : cases) {
        journal.clear();
        input.Handle(c.event);
        EXPECT_EQ(journal, c.clicked) << c.what;
    }
    EXPECT_EQ(input.ButtonClicks(), 14u);
}

// WASD are places on the keyboard and M is the letter, whatever the layout: on a French
// keyboard the cross is Z Q S D, and M sits where a US keyboard has the semicolon.
TEST_F(SdlInputTest, WasdKeepTheirPlacesOnEveryLayoutAndMIsTheLetter) {
    struct Case {
        const char* what;
        SDL_Event event;
        std::vector<std::string> clicked;
    };
    const Case cases[] = {
        {"French Z, in W's place", KeyAt(SDLK_z, SDL_SCANCODE_W), {"btn_up"}},
        {"French Q, in A's place", KeyAt(SDLK_q, SDL_SCANCODE_A), {"btn_left"}},
        {"French S", KeyAt(SDLK_s, SDL_SCANCODE_S), {"btn_down"}},
        {"French D", KeyAt(SDLK_d, SDL_SCANCODE_D), {"btn_right"}},
        {"French W, in Z's place, is no direction", KeyAt(SDLK_w, SDL_SCANCODE_Z), {}},
        {"French A, in Q's place, neither", KeyAt(SDLK_a, SDL_SCANCODE_Q), {}},
        {"French M, in the semicolon's place", KeyAt(SDLK_m, SDL_SCANCODE_SEMICOLON), {"btn_music"}},
        {"the US semicolon is not the music", KeyAt(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON), {}},
        {"a key in M's place typing another letter neither", KeyAt(SDLK_COMMA, SDL_SCANCODE_M), {}},
        {"an arrow whose place SDL does not know", KeyAt(SDLK_UP, SDL_SCANCODE_UNKNOWN), {"btn_up"}},
        {"a place whose character SDL does not know", KeyAt(SDLK_UNKNOWN, SDL_SCANCODE_D), {"btn_right"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        input.Handle(c.event);
        EXPECT_EQ(journal, c.clicked) << c.what;
        SDL_Event up = c.event;
        up.type = SDL_KEYUP;
        input.Handle(up);
    }

    // A press by place ends with the release of that place; by letter, of that letter.
    UIEventSystem::FindByPath("Canvas/Layer_mid/btn_up")->AddComponent<PressRecorder>(&journal);
    UIEventSystem::FindByPath("Canvas/Layer_mid/btn_music")->AddComponent<PressRecorder>(&journal);
    journal.clear();
    input.Handle(KeyAt(SDLK_z, SDL_SCANCODE_W));
    input.Handle(KeyAt(SDLK_m, SDL_SCANCODE_SEMICOLON));
    input.Handle(KeyAt(SDLK_z, SDL_SCANCODE_W, false));
    input.Handle(KeyAt(SDLK_m, SDL_SCANCODE_SEMICOLON, false));
    EXPECT_EQ(journal,
              (testing::Journal{"btn_up:down", "btn_up", "btn_music:down", "btn_music", "btn_up:up", "btn_music:up"}));
}

TEST_F(SdlInputTest, AKeyGoesTheWayOfAClickAndSelectsTheButton) {
    input.Handle(Key(SDLK_RIGHT));
    ASSERT_NE(events->CurrentSelected(), nullptr);
    EXPECT_EQ(events->CurrentSelected()->Name(), "btn_right") << "click handlers read the pressed control";
    // The mouse on the same button: the same click, counted the same.
    input.SetViewSize({540, 960});
    input.Handle(Mouse(true, 945 / 2, (1920 - 150) / 2));
    input.Handle(Mouse(false, 945 / 2, (1920 - 150) / 2));
    EXPECT_EQ(journal, (std::vector<std::string>{"btn_right", "btn_right"}));
}

TEST_F(SdlInputTest, SpaceContinuesFromTheResultPanelWhenItIsTheOneShown) {
    panelLoad->SetActive(false);
    panelResult->SetActive(true);
    input.Handle(Key(SDLK_SPACE));
    EXPECT_EQ(journal, (std::vector<std::string>{"btn_continue"}));
}

TEST_F(SdlInputTest, KeysForButtonsNotShownDoNothingAndSayNothing) {
    std::vector<std::string> warnings;
    const int sink = Log::AddSink([&](LogLevel level, std::string_view text) {
        if (level != LogLevel::Info) warnings.emplace_back(text);
    });
    panelLoad->SetActive(false);
    UIEventSystem::FindByPath("Canvas/Layer_mid/btn_music")->GetComponent<Button>()->interactable = false;
    DestroyImmediate(UIEventSystem::FindByPath("Canvas/Layer_mid/btn_up"));
    for (SDL_Keycode key : {SDLK_SPACE, SDLK_m, SDLK_UP}) input.Handle(Key(key));
    Log::RemoveSink(sink);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(input.ButtonClicks(), 0u);
}

// A key held on a button is a press held on it: the press effect shrinks the button while the
// key is down, and the click comes as the key goes down, so a hit is heard at once.
TEST_F(SdlInputTest, AKeyPressesItsButtonWhileHeldAndClicksAsItGoesDown) {
    for (const char* name : {"btn_left", "btn_up"}) {
        UIEventSystem::FindByPath(std::string("Canvas/Layer_mid/") + name)->AddComponent<PressRecorder>(&journal);
    }
    input.Handle(Key(SDLK_LEFT));
    EXPECT_EQ(journal, (testing::Journal{"btn_left:down", "btn_left"}));
    input.Handle(Key(SDLK_UP));
    input.Handle(KeyUp(SDLK_LEFT));
    input.Handle(KeyUp(SDLK_UP));
    input.Handle(KeyUp(SDLK_UP));
    EXPECT_EQ(journal,
              (testing::Journal{"btn_left:down", "btn_left", "btn_up:down", "btn_up", "btn_left:up", "btn_up:up"}))
        << "two keys held at once, each released on its own";

    journal.clear();
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    input.Handle(Key(SDLK_a));
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false));
    EXPECT_EQ(journal, (testing::Journal{"btn_left:down", "btn_left", "btn_left:down", "btn_left", "btn_left:up"}))
        << "the d-pad and A on one button are two presses";

    journal.clear();
    SDL_Event away{};
    away.type = SDL_WINDOWEVENT;
    away.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input.Handle(away);
    EXPECT_EQ(journal, (testing::Journal{"btn_left:up"})) << "the window losing the keyboard releases what keys held";
    EXPECT_EQ(input.ButtonClicks(), 4u);
}

// Escape presses what its row names when a press reaches it (an ad's close or skip button);
// without one it quits, unless the game is covered.
TEST_F(SdlInputTest, EscapeClosesWhatCoversTheGameAndQuitsOtherwise) {
    SceneNode* ad = SceneNode::Create("DesktopAdScreen");
    ad->AddComponent<Canvas>();
    ad->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
    SceneNode* panel = SceneNode::Create("Panel", ad);
    panel->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
    SceneNode* close = MakeButton("btn_close", {900, 1700}, panel);
    bool covered = false;
    input.gameCovered = [&covered] { return covered; };

    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_EQ(journal, (std::vector<std::string>{"btn_close"}));
    EXPECT_FALSE(Runtime::QuitRequested());

    close->SetActive(false);
    covered = true;
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_FALSE(Runtime::QuitRequested()) << "an ad whose close button has not appeared";
    covered = false;
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(Runtime::QuitRequested()) << "the gamepad's B never quits";
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_TRUE(Runtime::QuitRequested());
}

TEST_F(SdlInputTest, EscapeAndTheCloseBoxQuit) {
    for (SDL_Event event : {Key(SDLK_ESCAPE), SDL_Event{SDL_QUIT}}) {
        Restart();
        ASSERT_FALSE(Runtime::QuitRequested());
        input.Handle(event);
        EXPECT_TRUE(Runtime::QuitRequested());
    }
}

// Where the launcher asks before quitting, an Escape that would quit asks it; only its yes
// quits. The close box never asks.
TEST_F(SdlInputTest, EscapeQuitsOnlyWhenTheQuestionSaysYes) {
    int asked = 0;
    bool yes = false;
    input.confirmQuit = [&] {
        ++asked;
        return yes;
    };
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(Runtime::QuitRequested());
    yes = true;
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Runtime::QuitRequested());

    Restart();
    input.confirmQuit = [&] {
        ++asked;
        return false;
    };
    input.Handle(SDL_Event{SDL_QUIT});
    EXPECT_TRUE(Runtime::QuitRequested()) << "the window's close box";
    EXPECT_EQ(asked, 2);
}

// The window's comings and goings, as the launcher hears them: minimised, hidden or without the
// keyboard it is away (the game pauses); shown, restored or focused it is back; uncovered it
// is to be drawn again; resized it measures pointers anew. Other window events say nothing.
TEST_F(SdlInputTest, TheWindowGoingAwayAndComingBackIsTold) {
    struct Case {
        SDL_WindowEventID event;
        const char* told;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, "away"},  {SDL_WINDOWEVENT_HIDDEN, "away"},
        {SDL_WINDOWEVENT_FOCUS_LOST, "away"}, {SDL_WINDOWEVENT_SHOWN, "back"},
        {SDL_WINDOWEVENT_RESTORED, "back"},   {SDL_WINDOWEVENT_FOCUS_GAINED, "back"},
        {SDL_WINDOWEVENT_EXPOSED, "exposed"}, {SDL_WINDOWEVENT_ENTER, ""},
        {SDL_WINDOWEVENT_MOVED, ""},
    };
    std::string told;
    input.onAway = [&told](bool away) { told = away ? "away" : "back"; };
    input.onExposed = [&told] { told = "exposed"; };
    for (const Case& c : cases) {
        told.clear();
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(c.event);
        input.Handle(event);
        EXPECT_EQ(told, c.told) << "window event " << c.event;
    }
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 300;
    resized.window.data2 = 600;
    input.Handle(resized);
    EXPECT_EQ(input.ViewSize(), (Vec2{300, 600}));
}

TEST_F(SdlInputTest, PointerPixelsBecomeCanvasUnitsThroughTheLetterbox) {
    // A window taller than the canvas's shape: half scale, bars of 120 pixels above and below.
    // The music button (canvas 270, 1700) is at pixel (135, 120 + 220 / 2).
    struct Case {
        const char* what;
        Vec2 view;
        std::vector<SDL_Event> events;
        std::vector<std::string> clicked;
    };
    const std::vector<Case> cases = {
        {"mouse over the button", {540, 1200}, {Mouse(true, 135, 230), Mouse(false, 135, 230)}, {"btn_music"}},
        {"mouse in the bar above it", {540, 1200}, {Mouse(true, 135, 60), Mouse(false, 135, 60)}, {}},
        {"a finger, at its share of the window",
         {540, 1200},
         {Finger(true, 135 / 540.0f, 230 / 1200.0f, 3), Finger(false, 135 / 540.0f, 230 / 1200.0f, 3)},
         {"btn_music"}},
        {"SDL's mouse copy of a touch is not a second press",
         {540, 1200},
         {[] {
              SDL_Event event = Mouse(true, 135, 230);
              event.button.which = SDL_TOUCH_MOUSEID;
              return event;
          }(),
          [] {
              SDL_Event event = Mouse(false, 135, 230);
              event.button.which = SDL_TOUCH_MOUSEID;
              return event;
          }()},
         {}},
        {"a press released elsewhere clicks nothing", {540, 1200}, {Mouse(true, 135, 230), Mouse(false, 400, 230)}, {}},
        {"a resized window: the full-size canvas",
         {0, 0},
         {[] {
              SDL_Event event{};
              event.type = SDL_WINDOWEVENT;
              event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
              event.window.data1 = 1080;
              event.window.data2 = 1920;
              return event;
          }(),
          Mouse(true, 270, 220), Mouse(false, 270, 220)},
         {"btn_music"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        if (c.view.x > 0) input.SetViewSize(c.view);
        for (const SDL_Event& event : c.events) input.Handle(event);
        EXPECT_EQ(journal, c.clicked) << c.what;
    }
    EXPECT_EQ(input.ViewSize(), (Vec2{1080, 1920}));
}

// A gamepad the test plugs in: SDL's virtual joystick with the buttons of a game controller,
// which SDL maps as one (its button i is the controller's button i). Its buttons change state
// as SDL next pumps its events.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.button_mask = (1u << desc.nbuttons) - 1;
        desc.name = "Test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return;
        id_ = SDL_JoystickGetDeviceInstanceID(index);
        joystick_ = SDL_JoystickOpen(index);
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Plugged() const { return joystick_ != nullptr; }
    SDL_JoystickID Id() const { return id_; }
    int DeviceIndex() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) return i;
        }
        return -1;
    }
    void Set(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void Unplug() {
        if (!joystick_) return;
        const int index = DeviceIndex();
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
    }

private:
    SDL_JoystickID id_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// The same screen with SDL's joysticks running (no display needed), for pads plugged in and
// out by the test.
class SdlInputPadTest : public SdlInputTest {
protected:
    void SetUp() override {
        SdlInputTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        joysticks = true;
        left = UIEventSystem::FindByPath("Canvas/Layer_mid/btn_left");
    }
    void TearDown() override {
        SdlInputTest::TearDown();
        if (joysticks) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    bool joysticks = false;
    SceneNode* left = nullptr;
};

TEST_F(SdlInputPadTest, APadPluggedInDuringPlayPressesItsButtonsAsAClickWould) {
    ASSERT_TRUE(input.StartGamepads());
    input.Pump();
    const size_t before = input.GamepadCount();
    RunFrames(3);
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    input.Pump();
    EXPECT_EQ(input.GamepadCount(), before + 1);
    left->AddComponent<PressRecorder>(&journal);

    pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    input.Pump();
    EXPECT_EQ(journal, (testing::Journal{"btn_left:down", "btn_left"}));
    ASSERT_NE(events->CurrentSelected(), nullptr);
    EXPECT_EQ(events->CurrentSelected()->Name(), "btn_left") << "click handlers read the pressed control";
    pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    input.Pump();
    EXPECT_EQ(journal, (testing::Journal{"btn_left:down", "btn_left", "btn_left:up"}));

    journal.clear();
    journal.reserve(8);
    {
        testing::AllocationCounter allocations;
        pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        input.Pump();
        pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
        input.Pump();
        EXPECT_EQ(allocations.Count(), 0u) << "a pad's press and release in steady play";
    }
    EXPECT_EQ(journal.size(), 3u);

    journal.clear();
    pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    input.Pump();
    pad.Unplug();
    input.Pump();
    EXPECT_EQ(journal, (testing::Journal{"btn_left:down", "btn_left", "btn_left:up"}))
        << "a pad pulled out with its d-pad held: the press ends, once";
    EXPECT_EQ(input.GamepadCount(), before);
    EXPECT_EQ(input.ButtonClicks(), 3u);
}

TEST_F(SdlInputPadTest, EachPadHoldsItsOwnPressesAndAPadPulledOutLetsGoOfThem) {
    ASSERT_TRUE(input.StartGamepads());
    VirtualPad first;
    VirtualPad second;
    ASSERT_TRUE(first.Plugged() && second.Plugged()) << SDL_GetError();
    input.Pump();
    left->AddComponent<PressRecorder>(&journal);
    first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    input.Pump();
    second.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    input.Pump();
    first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    input.Pump();
    EXPECT_EQ(journal, (testing::Journal{"btn_left:down", "btn_left", "btn_left:down", "btn_left", "btn_left:up"}))
        << "two pads on one button are two presses; the first pad's release ends its own";

    // SDL lets go of a pulled pad's buttons before it says the pad is gone; the removal alone
    // ends what the pad held, should those releases not come.
    journal.clear();
    second.Unplug();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type != SDL_CONTROLLERBUTTONUP) input.Handle(event);
    }
    EXPECT_EQ(journal, (testing::Journal{"btn_left:up"}));
    first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    input.Pump();
    EXPECT_EQ(journal, (testing::Journal{"btn_left:up", "btn_left:down", "btn_left"})) << "the other pad plays on";
}

// SDL frees every open pad when its game controller subsystem stops; the input holds a start
// of its own and closes its pads before it gives that back. (A close after the free is not
// seen from outside: SDL reads the freed pad in its own, unsanitized code and says nothing.
// What is seen is that the input lets go of the subsystem, and closes each pad once.)
TEST_F(SdlInputPadTest, TheInputClosesItsPadsBeforeItLetsGoOfTheSubsystem) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    {
        SdlInput own(kButtonKeys);
        ASSERT_TRUE(own.StartGamepads());
        own.Pump();
        EXPECT_NE(SDL_GameControllerFromInstanceID(pad.Id()), nullptr) << "a pad plugged in before the start is opened";
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the input gave back its start of the subsystem";

    // With another start and another open of the pad standing, the input's close is its own
    // one: the pad stays open for its other user.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_GameController* mine = SDL_GameControllerOpen(pad.DeviceIndex());
    ASSERT_NE(mine, nullptr) << SDL_GetError();
    {
        SdlInput own(kButtonKeys);
        ASSERT_TRUE(own.StartGamepads());
        own.Pump();
        int plugged = 0;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) plugged += SDL_IsGameController(i) ? 1 : 0;
        EXPECT_EQ(own.GamepadCount(), static_cast<size_t>(plugged)) << "the pad other code opened is the input's too";
    }
    EXPECT_EQ(SDL_GameControllerFromInstanceID(pad.Id()), mine);
    EXPECT_TRUE(SDL_GameControllerGetAttached(mine));
    SDL_GameControllerClose(mine);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(pad.Id()), nullptr) << "closed once by the input, once here";
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace quorin
