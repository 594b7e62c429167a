#!/usr/bin/env bash
# The launcher's ends that are not a plain finish, each with its exit status and its line:
# stop signals headless (and in a window under Xvfb, when it is there), a summary that cannot
# be written, a data folder whose archive is gone, and a save folder where no save can land.
# launcher-faults.sh <quorin> <game's data folder> <work folder>
set -u
quorin=$1
data=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# expect <name> <status wanted> <status got> <file> <text it must hold>
expect() {
  [ "$3" -eq "$2" ] || fail "$1: exit status $3, not $2"
  grep -qF -- "$5" "$4" || { fail "$1: no \"$5\" in $4:"; tail -5 "$4"; }
}

# Stop signals, headless: the run ends at its next frame, tears down and prints its summary.
for case in "TERM 0" "INT 130" "HUP 0"; do
  set -- $case
  "$quorin" --headless --autoplay --frames 100000000 --seed 3 --save-dir "$work/save-$1" >"$work/$1.out" 2>"$work/$1.err" &
  game=$!
  # Once the game is up: the first save folder's file shows the boot is past.
  for _ in $(seq 100); do grep -q "init SoundManager" "$work/$1.err" "$work/save-$1"/quorin.log 2>/dev/null && break; sleep 0.05; done
  sleep 0.3
  kill -"$1" $game
  wait $game
  status=$?
  expect "SIG$1" "$2" $status "$work/$1.err" "Quorin Dance stops at frame"
  grep -Eq '^Autoplay: [0-9]+ levels? won' "$work/$1.out" || fail "SIG$1: no summary on stdout"
done

# A summary that cannot be written is not a success.
"$quorin" --headless --autoplay --frames 30 --save-dir "$work/save-full" >/dev/full 2>"$work/full.err"
expect "stdout on /dev/full" 8 $? "$work/full.err" "the run's summary could not be written to stdout: No space left on device"

# No archive: the game cannot be played, says so in one line and ends with its own status.
cp -r "$data" "$work/data-no-archive" && rm "$work/data-no-archive/AssetBundles/ui_assets"
"$quorin" --headless --frames 300 --data-dir "$work/data-no-archive" --save-dir "$work/save-no-archive" >"$work/no-archive.out" 2>"$work/no-archive.err"
expect "no archive" 7 $? "$work/no-archive.err" "Quorin Dance cannot be played: its UI archive (AssetBundles/ui_assets in the data folder) did not load"

# A folder where the progress file goes: every save of a headless run fails.
mkdir -p "$work/save-blocked/playerProgress.json"
"$quorin" --headless --autoplay --frames 3600 --seed 1 --save-dir "$work/save-blocked" >"$work/blocked.out" 2>"$work/blocked.err"
expect "every save failed" 9 $? "$work/blocked.err" "of the player's progress could be written to $work/save-blocked"

# In a window under Xvfb, when it is there: SIGTERM and SIGHUP end the run as Escape does.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(head -1 "$work/display")
  # The window brings in the system's GL driver and D-Bus, which keep allocations of their
  # own to the end: under the sanitizers, leak checks would report theirs, not ours.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  for case in "TERM 0" "HUP 0" "INT 130"; do
    set -- $case
    DISPLAY=$display SDL_AUDIODRIVER=dummy "$quorin" --mute --save-dir "$work/save-window-$1" >"$work/window-$1.out" 2>"$work/window-$1.err" &
    game=$!
    for _ in $(seq 200); do grep -q "First frame shown" "$work/window-$1.out" && break; sleep 0.05; done
    sleep 0.5
    kill -"$1" $game
    wait $game
    status=$?
    expect "window SIG$1" "$2" $status "$work/window-$1.err" "Quorin Dance stops at frame"
    grep -q '^Played: ' "$work/window-$1.out" || fail "window SIG$1: no summary"
  done
  # No archive in a window: the notice stands over the dead scene until the run ends, and the
  # run ends with the status of a game that cannot be played.
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$quorin" --mute --data-dir "$work/data-no-archive" \
    --save-dir "$work/save-window-no-archive" >"$work/window-no-archive.out" 2>"$work/window-no-archive.err" &
  game=$!
  for _ in $(seq 200); do grep -q "cannot be played" "$work/window-no-archive.err" && break; sleep 0.05; done
  sleep 0.3
  kill -TERM $game
  wait $game
  expect "window, no archive" 7 $? "$work/window-no-archive.err" "Quorin Dance cannot be played"
fi
exit $failed
