#pragma once

#include <array>
#include <string_view>

namespace quorin::ButtonPaths {

// The main scene's buttons that the desktop's keys and its bot press, by node path from the
// canvas (UIEventSystem::PressButton). The direction buttons are in key type order.
inline constexpr std::array<std::string_view, 4> kDirections = {
    "Canvas/Layer_mid/btn_up", "Canvas/Layer_mid/btn_down", "Canvas/Layer_mid/btn_left", "Canvas/Layer_mid/btn_right"};
inline constexpr std::string_view kUp = kDirections[0];
inline constexpr std::string_view kDown = kDirections[1];
inline constexpr std::string_view kLeft = kDirections[2];
inline constexpr std::string_view kRight = kDirections[3];
inline constexpr std::string_view kMusic = "Canvas/Layer_mid/btn_music";
// The panels are made from their templates in the top layer, and a node made from a template
// carries the clone's name.
inline constexpr std::string_view kStart = "Canvas/Layer_top/PanelLoad(Clone)/btn_start";
inline constexpr std::string_view kContinue = "Canvas/Layer_top/PanelResult(Clone)/btn_continue";
inline constexpr std::string_view kTutorialClose = "Canvas/Layer_top/PanelTutorial(Clone)/btn_close";

}  // namespace quorin::ButtonPaths
