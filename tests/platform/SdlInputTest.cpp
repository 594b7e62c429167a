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
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

SDL_Event Key(SDL_Keycode key, bool repeat = false, bool down = true) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event KeyUp(SDL_Keycode key) { return Key(key, false, false); }

SDL_Event PadButton(SDL_GameControllerButton button, bool down = true) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.button = static_cast<Uint8>(button);
    return event;
}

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
        layout->SetAnchors({0, 0}, {1, 1});
        layout->SetSizeDelta({0, 0});
        layout->SetAnchoredPosition({0, 0});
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
        {"a held key's repeats click nothing", Key(SDLK_LEFT, true), {}},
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

}  // namespace
}  // namespace quorin
