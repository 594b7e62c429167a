#!/usr/bin/env bash
# launcher-play.sh <quorin> <work folder>
# A player's first minute in the real window, on a virtual X server, with synthetic input:
# Space starts level 1; once it plays, the four arrow keys are pressed in turn (a direction
# with no key of it waiting costs nothing) until one hits a waiting key, and then the four
# direction buttons are clicked with the mouse until one more is hit; the window taken away
# and given back (the game pauses meanwhile); full screen (F11) there and back; a mouse click
# on the top bar's video button opens the rewarded video and Escape skips it; Escape then
# asks, and a second Escape quits. The run's closing line must tell both hits: six points a key. Skips (77) without Xvfb
# or xdotool.
set -u
quorin=$1
work=$2
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
out=$work/out.txt
: >"$out"

# Xvfb picks a free display itself and writes its number, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "play test: $*"
  cat "$out"
  exit 1
}

# seen PATTERN SECONDS [COMMAND...]: true once the game's output has a line matching PATTERN
# (an extended regular expression), running COMMAND before each look; false after SECONDS.
seen() {
  local pattern=$1 deadline=$((SECONDS + $2))
  shift 2
  while [ $SECONDS -lt $deadline ]; do
    [ $# -gt 0 ] && "$@"
    grep -Eq -- "$pattern" "$out" && return 0
    sleep 0.1
  done
  return 1
}

for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -1 "$work/display")
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

SDL_AUDIODRIVER=dummy "$quorin" --mute --verbose --seed 11 --save-dir "$work/save" >"$out" 2>&1 &
game=$!
# Found by the window class the desktop entry names, which the game gives its window, once it
# is on screen (it opens hidden and shows with its first picture): a window that exists but is
# not mapped yet cannot take the keyboard.
window=$(timeout 20 xdotool search --sync --onlyvisible --class '^com\.quorin\.dance$' | head -1)
[ -n "$window" ] || fail "no window of the class com.quorin.dance appeared"
[ "$(xdotool getwindowname "$window")" = "Quorin Dance" ] || fail "the window is not titled Quorin Dance"
# No window manager runs here to give the window the keyboard; it is handed over directly.
xdotool windowfocus --sync "$window" || fail "the window cannot take the keyboard"

# A first start: the tutorial comes up over the loading panel. Space closes it (the progress
# file is written, so it will not come again), then presses the start button; the level then
# loads and plays.
press_space() { xdotool key space; sleep 0.4; }
seen "Progress saved to: " 30 press_space || fail "Space did not close the tutorial of the first start"
seen "关卡 1 已开始" 30 press_space || fail "Space did not start level 1"

directions=(Up Down Left Right)
turn=0
press_direction() {
  xdotool key "${directions[turn % 4]}"
  turn=$((turn + 1))
}
seen "OnSuccess" 40 press_direction || fail "no arrow key hit a key in 40 s"

# Then the mouse: the four direction buttons clicked in turn until one more key is hit. They sit
# 170 units above the canvas's bottom edge, at 135 and 405 units either side of its middle.
columns=(202 337 67 472)
hits_so_far=$(grep -c "OnSuccess" "$out")
click_direction() {
  xdotool mousemove --window "$window" "${columns[turn % 4]}" 875 click 1
  turn=$((turn + 1))
}
deadline=$((SECONDS + 40))
until [ "$(grep -c "OnSuccess" "$out")" -gt "$hits_so_far" ]; do
  [ $SECONDS -lt $deadline ] || fail "no click on a direction button hit a key in 40 s"
  click_direction
  sleep 0.1
done

# The window taken away (unmapped, as when minimised) for two seconds and given back: the game
# holds still meanwhile, so it comes back at the frame it left.
lines() { grep -c -- "$1" "$out"; }
more_lines() { [ "$(lines "$1")" -gt "$2" ]; }
wait_more() {
  local deadline=$((SECONDS + 5))
  until more_lines "$1" "$2"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}
aways=$(lines "Window away at frame")
backs=$(lines "Window back at frame")
xdotool windowunmap --sync "$window"
wait_more "Window away at frame" "$aways" || fail "the window went away and the game did not pause"
sleep 2
xdotool windowmap --sync "$window"
xdotool windowfocus --sync "$window"
wait_more "Window back at frame" "$backs" || fail "the window came back and the game did not go on"
left=$(grep -o "Window away at frame [0-9]*" "$out" | tail -1 | grep -o "[0-9]*$")
back=$(grep "Window back at frame" "$out" | tail -1)
[[ $back =~ at\ frame\ ([0-9]+)\ after\ ([0-9]+)[.,]([0-9])\ s ]] || fail "unreadable: $back"
[ "${BASH_REMATCH[1]}" = "$left" ] || fail "frames ran while the window was away: left at $left, $back"
[ "${BASH_REMATCH[2]}" -ge 2 ] || [ "${BASH_REMATCH[2]}${BASH_REMATCH[3]}" -ge 15 ] || fail "away too briefly: $back"

# F11 without a window manager: full screen cannot be had, so the window stays as it is and
# the game says so, once. The video button sits at (420, 100) of the 1080 x 1920 canvas from
# its top left corner, halved in the 540 x 960 window.
xdotool key F11
seen "No full screen without a window manager" 5 || fail "F11 without a window manager said nothing"
xdotool key F11
sleep 0.5
[ "$(lines "No full screen without a window manager")" -eq 1 ] || fail "the missing full screen was told more than once"
open_video() { xdotool mousemove --window "$window" 210 50 click 1; sleep 0.5; }
seen "Ad provider: showing a rewarded video" 10 open_video || fail "a click on the video button showed no video"
xdotool key Escape
seen "Ad provider: a rewarded video was closed" 5 || fail "Escape did not skip the video"
kill -0 "$game" 2>/dev/null || fail "Escape quit the game instead of skipping the video"

# An Escape right after an ad went still belongs to it; a moment later it asks, and a second
# quits.
sleep 1
xdotool key Escape
sleep 0.5
kill -0 "$game" 2>/dev/null || fail "one Escape quit the game without asking"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "Escape did not quit the game"
wait "$game"
status=$?
game=
cat "$out"
[ $status -eq 0 ] || fail "the game ended with status $status"

summary=$(grep -E '^Played: ' "$out") || fail "no closing line of what was played"
[[ $summary =~ ^Played:\ 0\ levels\ won,\ level\ 1\ at\ score\ ([0-9]+),\ ([0-9]+)\ keys?\ hit, ]] ||
  fail "the closing line does not read as level 1's play: $summary"
score=${BASH_REMATCH[1]}
hits=${BASH_REMATCH[2]}
[ "$hits" -ge 2 ] || fail "the closing line counts $hits hits, not the keyboard's and the mouse's"
[ "$score" -eq $((6 * hits)) ] || fail "$hits hits scored $score, not six points each"
echo "play test: $hits keys hit, score $score"
