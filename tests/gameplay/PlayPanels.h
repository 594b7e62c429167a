#pragma once

#include "tests/gameplay/MainSceneFixture.h"

namespace quorin::testing {

// The loading panel as a player meets it: a backdrop over the whole screen that takes every
// press, the start button and the bar in its frame.
constexpr char kPlayLoadingPanel[] = R"({"nodes": [{"name": "PanelLoad",
    "layout": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    "image": {"blocksPointer": true}, "behaviours": [{"type": "PanelLoad"}],
    "children": [
      {"name": "btn_start", "layout": {"sizeDelta": [400, 140], "anchoredPosition": [0, -300]}, "image": {},
       "button": {"onClick": [{"node": "..", "type": "PanelLoad", "method": "OnBtnClick"}]}},
      {"name": "progress", "layout": {"sizeDelta": [600, 40]},
       "children": [{"name": "bar", "layout": {"sizeDelta": [600, 40]}, "image": {"fillFraction": 0}}]}]}]})";

// The result panel: a backdrop, the score and the three choices.
constexpr char kPlayResultPanel[] = R"({"nodes": [{"name": "PanelResult",
    "layout": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    "image": {"blocksPointer": true}, "behaviours": [{"type": "PanelResult"}],
    "children": [
      {"name": "text_score", "layout": {"sizeDelta": [400, 100], "anchoredPosition": [0, 300]}, "text": {"text": "-"}},
      {"name": "btn_again", "layout": {"sizeDelta": [300, 120], "anchoredPosition": [-350, -300]}, "image": {},
       "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnAgainHandel"}]}},
      {"name": "btn_continue", "layout": {"sizeDelta": [300, 120], "anchoredPosition": [0, -300]}, "image": {},
       "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnContinueHandel"}]}},
      {"name": "btn_ad", "layout": {"sizeDelta": [300, 120], "anchoredPosition": [350, -300]}, "image": {},
       "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnAdHandel"}]}}]}]})";

// The test UI archive with the playable loading and result panels.
inline MainSceneAssets PlayableAssets() {
    MainSceneAssets assets;
    assets.panels["PanelLoad"] = kPlayLoadingPanel;
    assets.panels["PanelResult"] = kPlayResultPanel;
    return assets;
}

}  // namespace quorin::testing
