/*
 * Shows one line of text at a time and takes it down when its real-time deadline passes. The
 * label's text, hideAt_ and the root's active flag are the whole state: Show sets all three, and
 * OnFrame calls Hide once the deadline is reached. ConfirmQuit reads its answer from that state
 * too, so any other line shown in between withdraws the quit question.
 */
#include "desktop/WindowNotice.h"

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"

namespace quorin {
namespace {

constexpr Vec2 kPlateSize{920, 140};
// Under the top bar, over the upper part of the strip.
constexpr float kFromTop = 330;

}  // namespace

WindowNotice* WindowNotice::Create() {
    SceneNode* root = SceneNode::Create("WindowNotice");
    root->KeepAcrossSceneLoads();
    root->AddComponent<Canvas>();
    root->AddComponent<RectLayout>()->FillParent();

    SceneNode* plate = SceneNode::Create("Plate", root);
    auto* plateLayout = plate->AddComponent<RectLayout>();
    plateLayout->Configure({0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, kPlateSize);
    plateLayout->SetAnchoredPosition({0, -kFromTop});
    plate->AddComponent<ImageView>()->colour = {0.118f, 0.078f, 0.322f, 0.86f};

    SceneNode* text = SceneNode::Create("Text", plate);
    text->AddComponent<RectLayout>()->FillParent({40, 20});
    auto* label = text->AddComponent<TextLabel>();
    label->fontSize = 46;
    label->colour = {1, 0.88f, 0.45f, 1};
    label->text.reserve(kMaxLength);

    auto* notice = root->AddComponent<WindowNotice>();
    notice->label_ = label;
    root->SetActive(false);
    return notice;
}

bool WindowNotice::Shown() const { return Node()->ActiveSelf(); }

// The view points into the label's own text, so it holds only until the next Show. Hide leaves the
// text in place, which is why ConfirmQuit checks Shown as well.
std::string_view WindowNotice::Line() const { return label_ ? std::string_view(label_->text) : std::string_view(); }

void WindowNotice::Show(std::string_view line, double seconds) {
    if (label_) label_->text.assign(line.substr(0, kMaxLength));
    hideAt_ = seconds > 0 ? FrameClock::UnscaledTimeAsDouble() + seconds : 0;
    Node()->SetActive(true);
}

void WindowNotice::Hide() {
    hideAt_ = 0;
    Node()->SetActive(false);
}

// An Escape at 10.0 s asks and sets the deadline to 11.5 s. A second at 11.2 s gives true; one
// after the line has gone asks again.
bool WindowNotice::ConfirmQuit() {
    if (Shown() && Line() == kQuitLine) {
        Hide();
        return true;
    }
    Show(kQuitLine, kQuitSeconds);
    return false;
}

void WindowNotice::SetAway(bool away) {
    Show(kPausedLine, away ? 0 : kPausedSeconds);
}

void WindowNotice::OnFrame() {
    // Without the test for 0, a line meant to stay would be hidden on the next frame.
    if (hideAt_ > 0 && FrameClock::UnscaledTimeAsDouble() >= hideAt_) Hide();
}

}  // namespace quorin
