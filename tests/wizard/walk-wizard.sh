#!/bin/bash
# Walks varnel-qt5 as a user does, from its first page to Install, with the
# X server's own input (xdotool): keys, mouse clicks and typing.  Every page
# is photographed into SHOTS (page-NN.png; first-page.png and
# last-page.png for the welcome and the commit page).
#
#   walk-wizard.sh SHOTS COMMAND...   (COMMAND starts the wizard)
#
# Needs DISPLAY (an Xvfb screen of 1024x768 without a window manager), a disk
# tree in SPINDLE_ROOT with one blank disk, /packages (so that networking
# may be skipped) and a writable /etc/varnel.  Ends with the wizard's status.
# The positions are those of the wizard's 650x450 window at the given size.
set -euo pipefail
shots=$1
shift
mkdir -p "$shots"
"$@" &
wizard=$!
trap 'kill $wizard 2>/dev/null || true' EXIT

step=${WALK_STEP_SECONDS:-1.5}
n=0
fail() { echo "walk-wizard: $*" >&2; import -window root "$shots/failed.png" || true; exit 3; }
# The visible window with this exact title.
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
wait_window() {
  local w i
  for i in $(seq 1 600); do
    w=$(window "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 $wizard 2>/dev/null || fail "the wizard ended while waiting for '$1'"
    sleep 0.1
  done
  fail "no window '$1'"
}
# Pictures come from the root window (a window's own contents are not kept
# without a compositor), cut to the wizard's frame.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  frame="${WIDTH}x${HEIGHT}+${X}+${Y}"
}
picture() { import -window root -crop "$frame" +repage "$1"; }
shot() {
  n=$((n + 1))
  picture "$shots/page-$(printf %02d $n).png"
}
# Whether the wizard shows text in its page area at (x, y) of size w x h.
has_text() {
  local mean
  mean=$(import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" +repage png:- |
         convert png:- -colorspace gray -threshold 40% -format '%[fx:mean]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m < 0.995) }'
}
key() { xdotool key --delay 80 "$@"; sleep "$step"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep "$step"; }
type_text() { xdotool type --delay 60 "$1"; sleep "$step"; }
# The page's title as a picture checksum: a page change changes it.
title() { import -window root -crop "390x35+$((X + 250))+$((Y + 5))" +repage rgb:- | md5sum; }
# Waits until the title differs from $1; presses $2 (if given) at once and
# again every 5 s, should an emulated, still busy program not have taken it.
changed_from() {
  local i
  for i in $(seq 1 100); do
    if [ -n "${2:-}" ] && [ $((i % 25)) -eq 1 ]; then
      xdotool key "$2"
    fi
    sleep 0.2
    [ "$(title)" != "$1" ] && { sleep "$step"; return 0; }
  done
  fail "page $n did not move on"
}
# Continue (F8) to the next page, once it shows.
next() {
  shot
  changed_from "$(title)" F8
}

main=$(wait_window "Pelmora Linux System Installation")
sleep 2
geometry
picture "$shots/first-page.png"
# Intro: a click into the window gives it the keyboard (no window manager).
click "$main" 500 300
next
# Keyboard layout: click "Ukrainian", try the layout in the test field.
click "$main" 293 253
click "$main" 440 368
type_text "hello"
next
# Firmware: No.
click "$main" 265 279
next
# The disk probe moves on by itself; then click the disk.
for i in $(seq 1 300); do
  has_text 258 92 200 16 && break
  sleep 0.1
done
has_text 258 92 200 16 || fail "no disk listed"
click "$main" 310 100
next
# Erase the whole disk, and confirm in the box that asks.
click "$main" 265 177
shot
partitioning=$(title)
xdotool key F8
box=$(wait_window "Erase Disk")
click "$box" 362 101
changed_from "$partitioning"
# Networking: Skip, by its key (where the choice sits depends on the
# interfaces found).  The click hands the keyboard back to the wizard, which
# no window manager does once the box has gone.
click "$main" 100 200
key alt+s
next
# Date and time: the clock edits stay untouched; search the zone, click it.
click "$main" 440 168
type_text "lisbon"
click "$main" 400 196
next
# Computer name: typed over the default.
click "$main" 440 300
key ctrl+a
type_text "walked-pc"
next
# Software: the preselected set (KDE Plasma, Standard).
next
# Boot loader: the default.
next
# Root passphrase, typed twice.
click "$main" 510 270
type_text "correct horse"
key Tab
type_text "correct horse"
next
# One account: its personal name (the user name follows) and passphrase.
click "$main" 400 134
type_text "Jane Q Public"
click "$main" 431 159
type_text "jane's secret"
next
# The commit page: the last picture, then Install.
sleep "$step"
picture "$shots/last-page.png"
key F10
for i in $(seq 1 600); do
  kill -0 $wizard 2>/dev/null || break
  sleep 0.1
done
kill -0 $wizard 2>/dev/null && fail "the wizard did not end after Install"
trap - EXIT
wait $wizard
