#pragma once

#include <any>
#include <optional>
#include <string>

#include "panels/PanelBase.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Object.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

// The tip panel ("PanelTips", shown by TipsManager::ShowTipsPanel): a short message under the
// caller's parent for 1.5 s of scaled time, then handed back to the panel manager, which takes
// it to the scene root and has the pool take it 0.3 s later. The template carries this
// behaviour on its root and a text node "text_tip".
//
// Every show starts its own hide, and no show cancels an earlier one: a second tip shown while
// the first is up is taken off when the first one's 1.5 s are over, and a tip shown again in
// the 0.3 s between its hide and its pooling is pooled (inactive, detached) when that pending
// step runs. The pooling deactivates the node, which ends every hide still waiting.
class PanelTip : public PanelBase {
public:
    PanelTip() = default;
    // A clone finds its own label when created.
    PanelTip(const PanelTip& other) : PanelBase(other) {}

    // The label of "text_tip" below the panel root; absent without that node or label.
    Handle<TextLabel> textStr;

    // Shows the "tips" value as text (TipText) and then starts the hide, 1.5 s from now. The
    // text is left as it was without a label, a "tips" key or a value (an empty one, or a null
    // char pointer); a value of a type without a text form leaves it too, with a warning
    // naming the type. Other keys of the map are not read.
    void InitializePanel(const PanelParameters& parameters) override;
    // Waits `delay` seconds of scaled time, then hides the panel (PanelManager::HidePanel).
    FrameTask RecyclePanelAfterDelay(float delay);
    // The tip has no buttons of its own that do anything.
    void OnBtnClick() {}

    // The text form of a tip value: texts (std::string, std::string_view, const char*, char*,
    // one char) as they are; bool as "True" or "False" and numbers (every integer and
    // floating type) in the general number form (NumberText::General: 42 -> "42",
    // 0.1f -> "0.1"), the forms of the platform that the game's number texts follow. Nothing
    // for an empty value, a null char pointer or any other type.
    static std::optional<std::string> TipText(const std::any& value);

protected:
    void OnCreated() override;
};

}  // namespace quorin
