#!/bin/sh
# install-and-run.sh <cmake> <build folder> <work folder>
# Installs the build into a fresh prefix inside the work folder and runs the installed program
# headless, as a player who installed the game would. Fails naming the first thing that is wrong.
set -eu
cmake=$1
build=$2
work=$3
[ -n "$work" ] || { echo "install test: no work folder given" >&2; exit 2; }
prefix=$work/prefix
fail() {
  echo "install test: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
# The program reports the folder it found through the real path of its own file.
prefix=$(cd "$prefix" && pwd -P)

for file in \
  share/quorin-dance/settings.json \
  share/quorin-dance/AssetBundles/ui_assets \
  share/quorin-dance/fonts/Comfortaa-Bold.ttf \
  share/quorin-dance/fonts/Comfortaa-LICENSE.txt \
  share/applications/com.quorin.dance.desktop \
  share/metainfo/com.quorin.dance.metainfo.xml \
  share/icons/hicolor/scalable/apps/quorin-dance.svg; do
  [ -s "$prefix/$file" ] || fail "$file is missing or empty"
done
[ -x "$prefix/bin/quorin" ] || fail "bin/quorin is missing or cannot be run"

# Each icon is a PNG of its folder's size: the theme picks a file by its folder.
for size in 16 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/quorin-dance.png
  [ -f "$icon" ] || fail "the ${size}x${size} icon is missing"
  [ "$(od -An -c -j1 -N3 "$icon" | tr -d ' ')" = PNG ] || fail "the ${size}x${size} icon is not a PNG"
  # shellcheck disable=SC2046
  set -- $(od -An -tu1 -j16 -N8 "$icon")
  wide=$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))
  high=$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))
  [ "$wide" -eq "$size" ] && [ "$high" -eq "$size" ] ||
    fail "the ${size}x${size} icon is ${wide} x ${high} pixels"
done

# An install as root must leave files every player can read; the build writes some of them
# (the scalable icon) for its owner only.
unreadable=$(find "$prefix" -type f ! -perm -004)
[ -z "$unreadable" ] || fail "files only their owner can read: $unreadable"

# The desktop entry starts the installed program with the installed icon, and the AppStream
# description names the entry.
entry=$prefix/share/applications/com.quorin.dance.desktop
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$program" ] || fail "the desktop entry starts \"$program\", which is not in bin"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the desktop entry's icon \"$icon\" is not installed"
# The window's class (the game sets it to the entry's id) ties the window to the entry.
[ "$(sed -n 's/^StartupWMClass=//p' "$entry")" = com.quorin.dance ] ||
  fail "the desktop entry's StartupWMClass is not its id com.quorin.dance, the game window's class"
grep -q '<launchable type="desktop-id">com.quorin.dance.desktop</launchable>' \
  "$prefix/share/metainfo/com.quorin.dance.metainfo.xml" || fail "the AppStream description names another desktop entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/com.quorin.dance.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "appstreamcli refuses the AppStream description"; }
fi

# The launcher opens a window unless told to run headless, once it has a window.
headless=
if "$prefix/bin/quorin" --help | grep -q -- '--headless'; then headless=--headless; fi
# Its own save folder, so that no settings file of the player's stands in for the shipped one.
output=$("$prefix/bin/quorin" $headless --frames 30 --seed 7 --save-dir "$work/save" 2>&1) ||
  { echo "$output" >&2; fail "the installed program failed"; }
echo "$output"
case $output in
  *"Data folder: $prefix/share/quorin-dance;"*) ;;
  *) fail "the installed program did not take its data from $prefix/share/quorin-dance" ;;
esac
case $output in
  *"Ads go to the desktop ad provider under the class com.quorin.dance.QuorinAdManager."*) ;;
  *) fail "the installed program did not read the shipped settings" ;;
esac
echo "install test: the installed game runs from $prefix"
