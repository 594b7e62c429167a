#pragma once

#include "core/EventHandler.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class ImageView;
class SceneNode;
class TextLabel;

// The loading panel ("PanelLoad"), shown at the start of every level. It waits for the player
// with its start button; the press hides the button, fills the progress bar over 1.5 s of
// scaled time and then runs LevelManager::StartLevelAfterLoad as a task of its own, which
// starts play and hides the panel half a second later.
//
// The panel is made once and afterwards only hidden and shown again, so its work hangs on
// being enabled: every show starts in the waiting state with the bar empty, and a hide ends
// whatever the panel was doing (its tasks end with its node).
//
// The template: this behaviour on its root; a child "btn_start" whose button calls OnBtnClick;
// a child "progress" holding the image "bar", drawn to its fill fraction; a text "text_level"
// that names the level being loaded ("Level N", following "UpdateUI" while the panel is shown,
// since the level is loaded just after the panel comes up). Without the bar the fill is not
// shown, without the text no level, and the rest of the flow runs as ever.
class PanelLoad : public NodeBehaviour {
public:
    // The image at "progress/bar"; its parent ("progress") is the progress group.
    Handle<ImageView> progressbar;
    Handle<SceneNode> btn_start;
    Handle<TextLabel> text_level;

    // The start button's click: plays "click", then, when the selected control is
    // "btn_start", starts the fill. Any other control only clicks.
    void OnBtnClick();
    // true: the start button shown, the progress group hidden; false: the other way round.
    void ChangeStatue(bool isStart);
    // The fill. Each frame shows the time measured on the frame before, so the bar reads 0 on
    // the press frame and the next one, and the hand-over comes on the first frame after the
    // one whose measure reached the duration. Time is read as a double, so a long session
    // fills as smoothly as a short one.
    FrameTask UpdateProgressBar();

    // Shows the level LevelManager holds in text_level.
    void OnEventUpdateUIHanel(const EventArgs& args);

    static constexpr float kFillDuration = 1.5f;

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void RemoveListener();
    int levelShown_ = -1;
};

}  // namespace quorin
