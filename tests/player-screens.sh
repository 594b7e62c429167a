#!/usr/bin/env bash
# player-screens.sh <quorin> <draw-contact-sheet> <work folder> <sheet.png> [pictures...]
# What a player sees, at fixed frames and seeds: the first start (the tutorial over the loading
# panel), the loading panel naming its level, a hit's burst and rising points with its button's
# flash, the result panel of the first level won, the busy strip of level 9 (keys cut to the
# strip, the longest-waiting key on top), and the bot's play in a real window on a virtual X
# server. Pictures the test programs drew
# (the extra arguments, where they are already there) join them. Everything lands on one labelled contact sheet.
set -u
quorin=$1
sheet_tool=$2
work=$3
sheet=$4
shift 4
rm -rf "$work" && mkdir -p "$work"
failed=0
played() {  # played NAME SEED FRAMES [first] [more options]
  local name=$1 seed=$2 frames=$3 first=${4:-}
  shift 4
  local saves=$work/save-$name
  mkdir -p "$saves"
  [ "$first" = first ] ||
    echo '{"highestLevel":0,"highestScore":0,"currentLevel":0,"currentScore":0,"dataVersion":1}' >"$saves/playerProgress.json"
  "$quorin" --headless --seed "$seed" --frames "$frames" --save-dir "$saves" --screenshot "$work/$name.png" "$@" \
    >"$work/$name.out" 2>&1 || { echo "$name: the game failed"; cat "$work/$name.out"; failed=1; }
}
played first-start 1 3 first
played loading 1 30 again
played hit 1 442 again --autoplay
played result 1 2300 again --autoplay
played level-9 7 21550 again --autoplay
pictures=(
  "first start, tutorial=$work/first-start.png" "loading, level 1=$work/loading.png"
  "hit, frame 442=$work/hit.png" "level won=$work/result.png" "level 9, seed 7=$work/level-9.png")

# The window, when a virtual X server is at hand.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$work/display")
  mkdir -p "$work/save-window"
  echo '{"highestLevel":0,"highestScore":0,"currentLevel":0,"currentScore":0,"dataVersion":1}' >"$work/save-window/playerProgress.json"
  SDL_AUDIODRIVER=dummy "$quorin" --mute --autoplay --seed 1 --frames 600 --save-dir "$work/save-window" \
    --screenshot "$work/window.png" >"$work/window.out" 2>&1 ||
    { echo "window: the game failed"; cat "$work/window.out"; failed=1; }
  pictures+=("window, bot, frame 600=$work/window.png")
fi
for picture in "$@"; do [ -f "$picture" ] && pictures+=("$(basename "$picture" .png)=$picture"); done
"$sheet_tool" "$sheet" --cell=400 --columns=4 "${pictures[@]}" || failed=1
exit $failed
