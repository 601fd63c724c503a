#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) with a fresh home:
# after the first launch (which opens the sample) the next launch shows the
# welcome window; About from the application menu keeps it with its version
# text; Help ▸ vxm Help opens "vxm Help"; Help ▸ Credits opens
# "Credits" with the file's first line; a second `vxm tq-quirnel://account`
# shows Settings at Account; a sample card opens its document window; a
# pending_crash.txt left in the state folder shows the Errors panel at the
# next launch. Text on screen is read with tesseract.
# Usage: welcome_x.sh VXM CREDITS [OUTDIR] (OUTDIR keeps the screenshots).
set -eu
# The first launch's sample is what this run looks at.
x_keep_sample=1
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
credits=$2
x_out_dir "${3:-}"
for tool in xdotool import tesseract; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
pid=
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; x_out_done $x_rc' EXIT
unset DBUS_SESSION_BUS_ADDRESS || true

fail() { echo "FAIL: $*"; cat "$out"/vxm-*.out 2>/dev/null | tail -40; exit 1; }
# The text tesseract reads in a window once it is drawn and still.
read_window() {  # window name-of-shot
  wait_drawn "$1" 60 "$out/$2.png" || import -window "$1" "$out/$2.png"
  tesseract "$out/$2.png" - 2>/dev/null | tr -s ' \n' '  '
}
# Reads the window again until its text holds every pattern (grep -F when the first is -F); the last text read.
read_until() {  # window name-of-shot [-F] pattern...
  _ru_w=$1 _ru_shot=$2
  shift 2
  _ru_end=$(($(x_wait_now) + 60))
  while :; do
    text=$(read_window "$_ru_w" "$_ru_shot")
    _ru_all=1
    _ru_f=
    for _ru_p in "$@"; do
      [ "$_ru_p" = -F ] && { _ru_f=-F; continue; }
      echo "$text" | grep -qi $_ru_f -- "$_ru_p" || _ru_all=
    done
    [ -n "$_ru_all" ] && break
    [ "$(x_wait_now)" -lt "$_ru_end" ] || break
    sleep 0.5
  done
  echo "$text"
}
# Opens a menu of the welcome window's bar by a click on its title (x from the window's left edge).
open_menu() {  # window x
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + 8)) click 1
  sleep 0.6
}
start_vxm() {
  "$vxm" "$@" > "$out/vxm-$run.out" 2>&1 &
  pid=$!
}
stop_vxm() {
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  pid=
}

# First launch: the sample opens (the welcome window goes away for it).
run=first
start_vxm
wait_window "Granite Cathedral" > /dev/null || fail "the first launch opened no sample"
# The settings note that the sample was opened (written a moment after the change).
sample_noted() { grep -q 'sample_document_opened[^,}]*true' "$XDG_CONFIG_HOME/vxm/defaults.ini" 2>/dev/null; }
wait_for 60 sample_noted || fail "the first launch did not note the sample as opened"
stop_vxm

# Second launch: the welcome window.
run=welcome
start_vxm
welcome=$(wait_window "^Welcome to vxm$") || fail "no welcome window"
timeout 10 xdotool windowfocus --sync "$welcome" 2>/dev/null || true
text=$(read_until "$welcome" welcome "Version 0.1 (1)" "Recent Files")
echo "$text" | grep -q "Version 0.1 (1)" || fail "welcome text: $text"
echo "$text" | grep -q "Recent Files" || fail "welcome text: $text"

# About from the application menu (its first item).
open_menu "$welcome" 22
xdotool key Down Return
welcome=$(wait_window "^Welcome to vxm$") || fail "About did not show the welcome window"
text=$(read_until "$welcome" about "Version 0.1 (1)")
echo "$text" | grep -q "Version 0.1 (1)" || fail "About shows: $text"

# Help ▸ vxm Help (the Help menu's first item; Help is the last title, after Window).
open_menu "$welcome" 392
xdotool key Down Return
help=$(wait_window "^vxm Help$") || fail "Help did not open the help window"
text=$(read_until "$help" help "Getting Started" "Selection")
echo "$text" | grep -q "Getting Started" || fail "help text: $text"
echo "$text" | grep -q "Selection" || fail "help text: $text"

# A second launch with the open link brings the welcome window back (no document window).
"$vxm" tq-quirnel://open > "$out/vxm-open.out" 2>&1 || fail "the second launch failed"
welcome=$(wait_window "^Welcome to vxm$") || fail "tq-quirnel://open did not bring the welcome window"
wait_drawn "$welcome" || true
timeout 10 xdotool windowfocus --sync "$welcome" 2>/dev/null || true

# Help ▸ Credits (the Help menu's last item).
open_menu "$welcome" 392
xdotool key Up Return
cw=$(wait_window "^Credits$") || fail "Credits did not open"
first=$(head -n 1 "$credits" | cut -c5-34)  # past the name, which reads poorly at this size
text=$(read_until "$cw" credits -F "$first")
echo "$text" | grep -qiF "$first" || fail "Credits shows: $text"

# A second launch with the account link: Settings at Account.
"$vxm" tq-quirnel://account > "$out/vxm-second.out" 2>&1 || fail "the second launch failed"
settings=$(wait_window "^Settings$") || fail "the link did not open Settings"
text=$(read_until "$settings" settings "vxm account")
echo "$text" | grep -q "vxm account" || fail "Settings shows: $text"
timeout 10 xdotool windowfocus --sync "$settings" 2>/dev/null || true
xdotool key Escape || true
sleep 0.5

# Escape in Settings was a key elsewhere: the welcome window went; the open link brings it back.
"$vxm" tq-quirnel://open > "$out/vxm-open2.out" 2>&1 || fail "the second launch failed"

# A sample card opens its document window.
welcome=$(wait_window "^Welcome to vxm$") || fail "the welcome window did not come back"
timeout 10 xdotool windowfocus --sync "$welcome" 2>/dev/null || true
wait_drawn "$welcome" || true
eval "$(xdotool getwindowgeometry --shell "$welcome")"
xdotool mousemove $((X + 360)) $((Y + 300)) click 1
wait_window "Granite Cathedral" > /dev/null || fail "the sample card opened no document window"
stop_vxm

# A crash left by the last run: the Errors panel at the next launch.
run=crash
mkdir -p "$XDG_STATE_HOME/vxm"
printf 'NATIVE SIGNAL 11\nsignal backtrace:\nframe 0\n' > "$XDG_STATE_HOME/vxm/pending_crash.txt"
start_vxm
errors=$(wait_window "^Errors$") || fail "no Errors panel after a crash"
text=$(read_until "$errors" errors "PREVIOUS-LAUNCH CRASH")
echo "$text" | grep -q "PREVIOUS-LAUNCH CRASH" || fail "Errors shows: $text"
stop_vxm
echo "welcome under X: all checks passed"
