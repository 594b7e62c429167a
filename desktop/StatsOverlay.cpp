/*
 * Counts frames on real time while the overlay is visible and turns each refresh period into three
 * lines of text. OnFrame adds to running sums, and once they cover kRefreshSeconds it hands the
 * results to Write and starts again from zero. SetShown clears the same sums on every change, so
 * each showing starts its own measurement. Write composes the text in a fixed stack buffer through
 * Line, then copies it into the label.
 */
#include "desktop/StatsOverlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"

namespace quorin {
namespace {

constexpr Vec2 kPanelSize{520, 190};
constexpr float kMargin = 24;

// An inactive node ends the descent, so its whole subtree counts as 0, even children that are
// active themselves.
int CountKeysUnder(const SceneNode& node) {
    if (!node.ActiveSelf()) return 0;
    int count = node.CompareTag("Key") ? 1 : 0;
    for (size_t i = 0; i < node.ChildCount(); ++i) count += CountKeysUnder(*node.Child(i));
    return count;
}

// Writes into a fixed buffer; what does not fit is cut off.
class Line {
public:
    void Add(std::string_view words) {
        const size_t room = std::min(words.size(), static_cast<size_t>(end_ - at_));
        at_ = std::copy_n(words.data(), room, at_);
    }
    void Add(long long number) { at_ = std::to_chars(at_, end_, number).ptr; }
    // Tenths, with the player's decimal separator: 16.7.
    void AddTenths(double value) {
        // Rounding to whole tenths before splitting lets a carry reach the integer part: 16.96
        // becomes 170 tenths and prints as 17.0. Negative values print as 0.0.
        const long long tenths = std::llround(std::max(0.0, value) * 10);
        Add(tenths / 10);
        Add(NumberText::DecimalSeparator());
        Add(tenths % 10);
    }
    std::string_view Text() const { return {buffer_, static_cast<size_t>(at_ - buffer_)}; }

private:
    // at_ and end_ point into this object's own buffer, so a Line must not be copied: the copy
    // would write into the original.
    char buffer_[96];
    char* at_ = buffer_;
    char* end_ = buffer_ + sizeof buffer_;
};

}  // namespace

StatsOverlay* StatsOverlay::Create() {
    SceneNode* root = SceneNode::Create("StatsOverlay");
    root->KeepAcrossSceneLoads();
    root->AddComponent<Canvas>();
    root->AddComponent<RectLayout>()->FillParent();

    // A dark plate in the top-left corner; it blocks no presses.
    SceneNode* panel = SceneNode::Create("Panel", root);
    auto* panelLayout = panel->AddComponent<RectLayout>();
    panelLayout->Configure({0, 1}, {0, 1}, {0, 1}, kPanelSize);
    panelLayout->SetAnchoredPosition({kMargin, -kMargin});
    panel->AddComponent<ImageView>()->colour = {0.118f, 0.078f, 0.322f, 0.72f};

    SceneNode* text = SceneNode::Create("Text", panel);
    text->AddComponent<RectLayout>()->FillParent({36, 24});
    auto* label = text->AddComponent<TextLabel>();
    label->fontSize = 46;
    label->alignment = TextLabel::Alignment::Left;
    label->colour = {1, 0.965f, 0.878f, 1};
    // Matches the size of Line's buffer, so no text that Write assigns makes the string grow.
    label->text.reserve(96);

    auto* overlay = root->AddComponent<StatsOverlay>();
    overlay->label_ = label;
    root->SetActive(false);
    return overlay;
}

bool StatsOverlay::Shown() const { return Node()->ActiveSelf(); }

const std::string& StatsOverlay::Text() const { return label_->text; }

void StatsOverlay::SetShown(bool shown) {
    if (shown == Shown()) return;
    frames_ = 0;
    seconds_ = 0;
    worstSeconds_ = 0;
    // Written before the root is activated, so the words of an earlier showing do not reappear.
    if (shown) Write(0, 0, 0);  // the keys at once; the times after the first quarter second
    Node()->SetActive(shown);
}

int StatsOverlay::CountKeysAlive() {
    int count = 0;
    SceneManager::ForEachLoadedRoot([&count](SceneNode& root) { count += CountKeysUnder(root); });
    return count;
}

void StatsOverlay::OnFrame() {
    const double delta = FrameClock::UnscaledDeltaTime();
    ++frames_;
    seconds_ += delta;
    worstSeconds_ = std::max(worstSeconds_, delta);
    // Past this check seconds_ is at least 0.25 and frames_ at least 1, so neither division below
    // can be by zero.
    if (seconds_ < kRefreshSeconds) return;
    Write(frames_ / seconds_, 1000 * seconds_ / frames_, 1000 * worstSeconds_);
    frames_ = 0;
    seconds_ = 0;
    worstSeconds_ = 0;
}

void StatsOverlay::Write(double framesPerSecond, double meanMilliseconds, double worstMilliseconds) {
    Line line;
    // A rate of 0, as SetShown passes, means nothing is measured yet and gives dashes.
    if (framesPerSecond > 0) {
        line.Add(std::llround(framesPerSecond));
        line.Add(" fps\n");
        line.AddTenths(meanMilliseconds);
        line.Add(" ms, worst ");
        line.AddTenths(worstMilliseconds);
        line.Add(" ms");
    } else {
        line.Add("-- fps\n-- ms");
    }
    line.Add("\n");
    const int keys = CountKeysAlive();
    line.Add(keys);
    line.Add(keys == 1 ? " key alive" : " keys alive");
    label_->text.assign(line.Text());
}

}  // namespace quorin
