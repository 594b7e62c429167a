#include "desktop/DesktopAdScreen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/assets/AssetSource.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"

namespace quorin {
namespace {

using Ad = DesktopAdProvider::Ad;

// The game's palette, for the parts drawn without sprites.
constexpr Colour kInk{0.169f, 0.122f, 0.302f, 1};
constexpr Colour kInkSoft{0.294f, 0.227f, 0.502f, 1};
constexpr Colour kDim{0.118f, 0.078f, 0.322f, 0.78f};
constexpr Colour kCard{0.290f, 0.137f, 0.529f, 1};
constexpr Colour kStage{0.118f, 0.078f, 0.322f, 1};
constexpr Colour kGold{1, 0.824f, 0.247f, 1};
constexpr Colour kStop{0.949f, 0.329f, 0.357f, 1};
constexpr Colour kPurple{0.478f, 0.333f, 0.902f, 1};
constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kNone{1, 1, 1, 0};

// The card is 900 x 1100 canvas units; places on it are from its centre, y up.
constexpr Vec2 kCardSize{900, 1100};
constexpr float kHeaderY = 439;
// Below the progress bar: a video's countdown over its skip button; an interstitial's advert
// line over its countdown, where a video has its button.
constexpr float kLineY = -295;
constexpr float kBottomY = -415;
// Whole seconds for a countdown; a microsecond of slack, so two seconds of 1/60 s frames
// leave three of five, not three and a trifle.
// While a countdown runs it shows at least 1.
int WholeSeconds(double seconds) { return std::max(1, static_cast<int>(std::ceil(seconds - 1e-6))); }

// The advert on the stage dances through the four moves, two a second.
constexpr const char* kDancerSprites[] = {"Sprites/dance_up", "Sprites/dance_right", "Sprites/dance_down",
                                          "Sprites/dance_left"};
constexpr double kDancerFramesPerSecond = 2;
// The screen fades in over this much real time.
constexpr double kFadeInSeconds = 0.2;

SceneNode* Part(const char* name, SceneNode* parent, Vec2 centre, Vec2 size) {
    SceneNode* node = SceneNode::Create(name, parent);
    auto* layout = node->AddComponent<RectLayout>();
    layout->SetSizeDelta(size);
    layout->SetAnchoredPosition(centre);
    return node;
}

TextLabel* Words(SceneNode* node, float fontSize, Colour colour) {
    auto* label = node->AddComponent<TextLabel>();
    label->fontSize = fontSize;
    label->colour = colour;
    // Room for the longest words the screen writes, so rewriting them allocates nothing.
    label->text.reserve(32);
    return label;
}

// The sprite of that name from the source, or none; the image shows the sprite untinted, or
// the colour alone without it.
bool UseSprite(ImageView& image, AssetSource* source, const char* name, Colour withoutSprite) {
    image.sprite = source ? source->FindSprite(name) : nullptr;
    image.colour = image.sprite ? kWhite : withoutSprite;
    return static_cast<bool>(image.sprite);
}

}  // namespace

DesktopAdScreen* DesktopAdScreen::Create(std::weak_ptr<DesktopAdProvider> provider) {
    SceneNode* root = SceneNode::Create(std::string(kRootName));
    root->KeepAcrossSceneLoads();
    root->AddComponent<Canvas>();
    root->AddComponent<RectLayout>()->FillParent();
    auto* screen = root->AddComponent<DesktopAdScreen>();
    screen->provider_ = std::move(provider);
    screen->Build();
    root->SetActive(false);
    screen->hook_ = Runtime::AddStageHook(FrameStage::Render, [self = Handle<DesktopAdScreen>(screen)] {
        if (self) self->Follow();
    });
    return screen;
}

void DesktopAdScreen::OnDestroyed() { Runtime::RemoveStageHook(hook_); }

void DesktopAdScreen::Build() {
    SceneNode* root = Node();
    fade_ = root->AddComponent<FadeGroup>();

    SceneNode* dim = SceneNode::Create("Dim", root);
    dim->AddComponent<RectLayout>()->FillParent();
    auto* shade = dim->AddComponent<ImageView>();
    shade->colour = kDim;
    shade->SetBlocksPointer(true);  // the game under the ad hears nothing

    SceneNode* card = Part("Panel", root, {0, 0}, kCardSize);
    panel_ = card->AddComponent<ImageView>();
    title_ = Words(Part("Title", card, {0, kHeaderY}, {560, 110}), 60, kWhite);

    SceneNode* stage = Part("Stage", card, {0, 80}, {720, 460});
    stage_ = stage->AddComponent<ImageView>();
    logo_ = Part("Logo", stage, {0, 120}, {492, 180})->AddComponent<ImageView>();
    dancer_ = Part("Dancer", stage, {0, -90}, {210, 210})->AddComponent<ImageView>();

    SceneNode* progress = Part("Progress", card, {0, -205}, {720, 80});
    progressFrame_ = progress->AddComponent<ImageView>();
    progressBar_ = Part("Bar", progress, {0, 0}, {700, 60})->AddComponent<ImageView>();
    countdown_ = Words(Part("Countdown", card, {0, kLineY}, {800, 80}), 54, kInk);
    slogan_ = Words(Part("Slogan", card, {0, kLineY}, {800, 80}), 46, kInkSoft);

    SceneNode* close = Part("btn_close", card, {350, kHeaderY}, {150, 150});
    closeImage_ = close->AddComponent<ImageView>();
    close->AddComponent<Button>()->onClick.AddListener(this, &DesktopAdScreen::ClosePressed);
    closeWord_ = Words(Part("Word", close, {0, 0}, {150, 150}), 40, kWhite);
    close_ = close;

    SceneNode* skip = Part("btn_skip", card, {0, kBottomY}, {380, 150});
    skipImage_ = skip->AddComponent<ImageView>();
    skip->AddComponent<Button>()->onClick.AddListener(this, &DesktopAdScreen::ClosePressed);
    skipWord_ = Words(Part("Word", skip, {0, 0}, {380, 150}), 56, kWhite);
    skip_ = skip;
}

std::string_view DesktopAdScreen::CountdownText() const { return countdown_ ? countdown_->text : std::string_view{}; }

bool DesktopAdScreen::HoldsEscape() const {
    return shown_ != Ad::None || FrameClock::UnscaledTimeAsDouble() - closedAt_ < kEscapeGraceSeconds;
}

void DesktopAdScreen::ClosePressed() {
    if (auto provider = provider_.lock()) provider->Close();
}

void DesktopAdScreen::Follow() {
    std::shared_ptr<DesktopAdProvider> provider = provider_.lock();
    const Ad ad = provider ? provider->Current() : Ad::None;
    if (ad != shown_) {
        shown_ = ad;
        if (ad == Ad::None) {
            closedAt_ = FrameClock::UnscaledTimeAsDouble();
            Node()->SetActive(false);
        } else {
            Open(ad);
        }
    }
    if (ad != Ad::None) Update(*provider);
}

void DesktopAdScreen::Open(Ad ad) {
    SceneNode* root = Node();
    root->SetSiblingIndex(SceneManager::KeptScene().RootCount() - 1);  // drawn after every other root
    root->SetActive(true);

    // The sprites are taken afresh each time: the game may have loaded its archive meanwhile.
    AssetSource* source = AssetSource::ForScenes();
    const bool card = UseSprite(*panel_, source, "Sprites/ad_panel", kCard);
    // The card's sprite has the stage painted on; without it the stage is a plain one.
    stage_->colour = card ? kNone : kStage;
    stage_->sprite = nullptr;
    UseSprite(*logo_, source, "Sprites/logo", kNone);
    for (size_t i = 0; i < dancers_.size(); ++i) dancers_[i] = source ? source->FindSprite(kDancerSprites[i]) : nullptr;
    dancer_->sprite = dancers_[0];
    dancer_->colour = dancers_[0] ? kWhite : kNone;
    dancerFrame_ = -1;
    UseSprite(*progressFrame_, source, "Sprites/progress_frame", kStage);
    UseSprite(*progressBar_, source, "Sprites/progress_bar", kGold);
    countdown_->colour = card ? kInk : kWhite;
    slogan_->colour = card ? kInkSoft : kWhite;
    closeWord_->text = UseSprite(*closeImage_, source, "Sprites/btn_close", kStop) ? "" : "Close";
    skipWord_->text = UseSprite(*skipImage_, source, "Sprites/btn_skip", kPurple) ? "" : "Skip";

    const bool video = ad == Ad::RewardedVideo;
    title_->text = video ? "Rewarded video" : "Advertisement";
    slogan_->text = video ? "" : "Four arrows, one beat: dance on!";
    countdown_->Node()->GetComponent<RectLayout>()->SetAnchoredPosition({0, video ? kLineY : kBottomY});
    skip_->SetActive(ad == Ad::RewardedVideo);
    close_->SetActive(false);
    countdownNumber_ = -1;
    countdownWords_ = nullptr;
}

void DesktopAdScreen::Update(const DesktopAdProvider& provider) {
    const double length = provider.Seconds();
    const double left = provider.SecondsLeft();
    const double shown = length - left;
    fade_->alpha = static_cast<float>(std::min(1.0, shown / kFadeInSeconds));
    progressBar_->fillFraction = length > 0 ? static_cast<float>(shown / length) : 1;

    const int frame = static_cast<int>(std::floor(FrameClock::UnscaledTimeAsDouble() * kDancerFramesPerSecond)) % 4;
    if (frame != dancerFrame_ && dancers_[frame]) {
        dancerFrame_ = frame;
        dancer_->sprite = dancers_[frame];
    }

    if (shown_ == Ad::RewardedVideo) {
        WriteCountdown("Reward in ", WholeSeconds(left));
        return;
    }
    const bool closable = provider.Closable();
    if (close_->ActiveSelf() != closable) close_->SetActive(closable);
    if (closable) {
        WriteCountdown("Close it to play on", 0);
    } else {
        WriteCountdown("Close in ", WholeSeconds(DesktopAdProvider::kInterstitialCloseAfter - shown));
    }
}

void DesktopAdScreen::WriteCountdown(std::string_view words, int number) {
    if (number == countdownNumber_ && words.data() == countdownWords_) return;
    countdownNumber_ = number;
    countdownWords_ = words.data();
    char buffer[48];
    size_t length = std::min(words.size(), sizeof buffer - 12);
    std::copy_n(words.data(), length, buffer);
    if (number > 0)
        length = static_cast<size_t>(std::to_chars(buffer + length, buffer + sizeof buffer, number).ptr - buffer);
    countdown_->text.assign(buffer, length);
}

}  // namespace quorin
