#pragma once

#include "core/EventHandler.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class TextLabel;

// The result panel ("PanelResult"), shown when a level ends. It shows the score and offers
// three ways on, each of which hides the panel, loads a level behind the loading panel
// (LevelManager::InitLevel with the level number the manager holds: the next one after a win)
// and sends "ResetGame":
//   again     (OnAgainHandel)     and announces the level once more ("UpdateUI");
//   continue  (OnContinueHandel);
//   ad        (OnAdHandel)        asks for a rewarded video and waits for it on screen; the
//                                 completed video ("OnRewardAds") sets the level's keep-score
//                                 flag and starts the level keeping the score. A video closed
//                                 before its end grants nothing: again or continue then start
//                                 the level at score 0, though the wait stays set, so a later
//                                 reward while the panel is shown still keeps the score.
//
// The panel is made once and afterwards only hidden and shown again: every show clears the
// pending-reward flag and shows the score, the level that ended ("Level N cleared!", or
// "Level N" for a level that was not won), the keys hit and missed in it, and one to three
// stars by the share of keys hit (StarsFor); the panel hears "OnRewardAds" only while shown.
//
// The template: this behaviour on its root, a text node "text_score" (without it the score is
// not shown), and three buttons calling OnAgainHandel, OnContinueHandel and OnAdHandel.
// Optional: the texts "text_title" and "text_keys", and the stars "star_1" to "star_3", each
// with a child "on" that is shown when the star is earned.
class PanelResult : public NodeBehaviour {
public:
    Handle<TextLabel> text_score;
    Handle<TextLabel> text_title;
    Handle<TextLabel> text_keys;
    // The earned look of each star, shown for the first StarsFor(...) of them.
    Handle<SceneNode> starsOn[3];

    // Stars for a level by the share of its judged keys that were hit: 3 from 95 %, 2 from
    // 80 %, 1 below; a level in which no key was judged gets 3, as nothing was missed.
    static int StarsFor(int hit, int missed);

    void OnAgainHandel();
    void OnContinueHandel();
    void OnAdHandel();
    // Bound by templates that give every button a click handler; does nothing.
    void OnBtnClick();
    // A completed rewarded video: starts the level keeping the score when this panel asked for
    // it; otherwise nothing (the play area hears the same event and applies its own reward).
    void OnEventOnRewardAdsHanel(const EventArgs& args);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    // Hides the panel, loads the level the level manager holds, sends "ResetGame".
    void AgainGameHandel();
    void RemoveRewardListener();
    // The title, the tallies and the stars of the level that ended.
    void ShowLevelSummary();
};

}  // namespace quorin
