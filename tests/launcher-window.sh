#!/usr/bin/env bash
# Starts the launcher in a real window on a virtual X server, waits for its window, quits it
# with Escape pressed twice as a player would, and checks its icon and what it said: its size, and that
# --mute silenced it. Skips (77) without Xvfb, xdotool or xprop.
# launcher-window.sh <quorin> <work folder> [<screen, e.g. 1366x768> <window size it must open at, e.g. "397 x 706">]
set -u
quorin=$1
work=$2
screen=${3:-1280x1024}
size=${4:-540 x 960}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null ||
  { echo "Xvfb, xdotool or xprop missing: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
# Xvfb picks a free display itself and writes its number, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=:$(head -1 "$work/display")
for _ in $(seq 50); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
# A player who has played before: no tutorial comes up.
mkdir -p "$work/save"
echo '{"highestLevel":1,"highestScore":36,"currentLevel":1,"currentScore":36,"dataVersion":1}' >"$work/save/playerProgress.json"
DISPLAY=$display SDL_AUDIODRIVER=dummy "$quorin" --mute --save-dir "$work/save" >"$work/out.txt" 2>&1 &
game=$!
window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name "^Quorin Dance$" | head -1)
[ -n "$window" ] || { echo "no window appeared"; cat "$work/out.txt"; kill $game; exit 1; }
sleep 1
# The game's own icon, brought down to a size an X server carries.
icon=$(DISPLAY=$display xprop -id "$window" _NET_WM_ICON | head -1)
# Escape asks first; the second, a moment later, quits.
escape() {
  DISPLAY=$display xdotool windowactivate --sync "$window" key Escape 2>/dev/null || DISPLAY=$display xdotool key --window "$window" Escape
}
escape
sleep 0.5
if ! kill -0 $game 2>/dev/null; then echo "one Escape quit the game without asking"; cat "$work/out.txt"; exit 1; fi
escape
for _ in $(seq 100); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
if kill -0 $game 2>/dev/null; then echo "Escape did not quit the game"; kill $game; exit 1; fi
wait $game
status=$?
cat "$work/out.txt"
echo "window icon: $icon"
[ $status -eq 0 ] && [[ $icon == *"Icon (128 x 128)"* ]] && grep -q "Window $size on the .* renderer; .*, muted\.$" "$work/out.txt" && grep -q "ran in a window" "$work/out.txt"
