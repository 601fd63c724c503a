#!/bin/sh
# Ctrl+S of a drawing in the real window under faults (run under x_harness.sh
# with VXM_X_WM=1), with write_fault.so preloaded into vxm so that the fault
# strikes at a chosen byte of what it writes into the drawing's folder:
# - kill -9 at seeded random bytes spread over the save: the drawing then
#   holds the old bytes or the new bytes, whole (xmllint and rsvg-convert read
#   it), vxm opens it again, and once it has saved it again nothing of the
#   killed save is left in the folder;
# - a full disk (ENOSPC from a random byte on) and a read-only folder
#   (chattr +i): vxm keeps running and says so in a window of its own, the
#   drawing keeps its old bytes and nothing is left beside it;
# - a print to a PDF file killed while it draws: no file or a whole one, and
#   nothing left once it has printed to the file again.
# Usage: drawing_save_crash_x.sh VXM WRITE_FAULT_SO [OUTDIR] [--many]
# (VXM_CRASH_KILLS=N or --many for a long run, VXM_CRASH_SEED for the seed).
# Skips (77) without xdotool, import, xmllint or rsvg-convert.
set -eu
. "$(dirname "$0")/../app/xserver/x_wait.sh"
vxm=$1
shim=$2
outdir=
many=
for a in "${3:-}" "${4:-}"; do
  case $a in --many) many=1 ;; "") ;; *) outdir=$a ;; esac
done
x_out_dir "$outdir"
for tool in xdotool import xmllint rsvg-convert cmp; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
[ -f "$shim" ] || { echo "write_fault.so missing"; exit 77; }
kills=${VXM_CRASH_KILLS:-$([ -n "$many" ] && echo 20 || echo 2)}
seed=${VXM_CRASH_SEED:-20270104}
echo "seed $seed, $kills kill(s)"
mkdir -p "$out"
base=$(mktemp -d)
pid=
trap 'x_rc=$?; [ -z "$pid" ] || { kill $pid && wait $pid; } 2>/dev/null || true; chattr -R -i "$base" 2>/dev/null || true; rm -rf "$base"; x_out_done $x_rc' EXIT

# A drawing of a few hundred shapes: its save is large enough for the
# kills to fall at many places in it.
old="$base/old.svg"
{
  echo '<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">'
  i=0
  while [ $i -lt 400 ]; do
    echo "  <rect id=\"r$i\" x=\"$((i % 20 * 38 + 10))\" y=\"$((i / 20 * 28 + 10))\" width=\"30\" height=\"20\" fill=\"#$(printf '%02x' $((i % 256)))4080\"/>"
    i=$((i + 1))
  done
  echo '</svg>'
} > "$old"
printf '\211PNG\r\n\032\n' > "$base/png-head"

# rand LOW HIGH: a number in [LOW, HIGH) from the seeded sequence.
rand_n=0
rand() {
  rand_n=$((rand_n + 1))
  r=$(printf '%s-%s' "$seed" "$rand_n" | cksum | cut -d' ' -f1)
  echo $(($1 + r % ($2 - $1)))
}

# start NAME [FAULT AT]: vxm on a fresh copy of the old drawing in folder
# NAME (or on what the folder holds, with keep), the fault preloaded.
start() {
  dir="$base/$1"
  drawing="$dir/drawing.svg"
  if [ "${4:-}" != keep ]; then mkdir -p "$dir"; cp "$old" "$drawing"; fi
  : > "$out/vxm-$1.out"
  if [ -n "${2:-}" ]; then
    LD_PRELOAD=$shim VXM_FAULT=$2 VXM_FAULT_AT=${3:-0} VXM_FAULT_DIR=$dir VXM_FAULT_COUNT="$base/count" \
      "$vxm" "$drawing" > "$out/vxm-$1.out" 2>&1 &
  else
    "$vxm" "$drawing" > "$out/vxm-$1.out" 2>&1 &
  fi
  pid=$!
  win=$(wait_window "^drawing.svg" 180) || { echo "$1: no window of the drawing"; cat "$out/vxm-$1.out"; exit 1; }
  wait_past_boot "$out/vxm-$1.out" drawing.svg 120 || { echo "$1: the drawing never left its boot"; exit 1; }
  timeout 20 xdotool windowactivate --sync "$win" 2>/dev/null || true
  wait_drawn "$win" 60 || true
}

# An edit: everything selected and nudged to the right.
edit() { focus_keys "$win" ctrl+a Right; }

stop() {
  { kill $pid && wait $pid; } 2>/dev/null || true
  pid=
}

gone() { ! kill -0 "$pid" 2>/dev/null; }

# left DIR: what is in DIR beside the drawing.
left() { ls -A "$1" | grep -vx drawing.svg || true; }

readable() { xmllint --noout "$1" 2>/dev/null && rsvg-convert "$1" 2>/dev/null | cmp -s -n 8 - "$base/png-head"; }

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The save without a fault: the new bytes and how many bytes it writes.
rm -f "$base/count"
start clean count
edit
save_and_wait "$win" "$drawing" 60 || { echo "Ctrl+S wrote no file"; exit 1; }
new="$base/new.svg"
cp "$drawing" "$new"
stop
total=$(cat "$base/count" 2>/dev/null || echo 0)
cmp -s "$old" "$new" && { echo "the edit changed nothing in the saved file"; exit 1; }
readable "$new" || fail "the saved drawing does not read"
[ "$total" -gt 0 ] || { echo "the save wrote nothing the fault could see"; exit 1; }
echo "a save writes $total bytes"

k=0
while [ $k -lt "$kills" ]; do
  at=$(rand $((total * k / kills)) $((total * (k + 1) / kills)))
  at=$((at + 1))
  what="kill -9 at byte $at of $total"
  start "kill$k" kill "$at"
  edit
  xdotool key --clearmodifiers ctrl+s
  wait_for 60 gone || { fail "$what: vxm was not killed by its save"; stop; k=$((k + 1)); continue; }
  wait $pid 2>/dev/null || true
  pid=
  if cmp -s "$drawing" "$old"; then :
  elif cmp -s "$drawing" "$new"; then :
  else fail "$what: the drawing is neither the old nor the new file"; fi
  readable "$drawing" || fail "$what: the drawing does not read"
  # What the killed save left, moved into the past: the clean-up leaves a
  # file written in the last minute alone (its writer may still run in
  # another process namespace), and vxm starts again at once here.
  for f in $(left "$dir"); do touch -d '-2 minutes' "$dir/$f"; done
  start "kill$k" "" "" keep
  edit
  save_and_wait "$win" "$drawing" 60 || fail "$what: Ctrl+S wrote no file once started again"
  stop
  [ -z "$(left "$dir")" ] || fail "$what: left beside once saved again: $(left "$dir")"
  k=$((k + 1))
done

# refused NAME WHAT: vxm is still running, a window of its own says the
# save failed, the drawing is the old one and nothing is beside it.
refused() {
  x_wait_alert() { [ "$(app_windows "$pid")" != "$before" ]; }
  wait_for 60 x_wait_alert || fail "$2: no window said the save failed"
  import -window root "$out/$1.png" 2>/dev/null || true
  kill -0 "$pid" 2>/dev/null || fail "$2: vxm ended"
  cmp -s "$drawing" "$old" || fail "$2: the drawing changed"
  [ -z "$(left "$dir")" ] || fail "$2: left beside: $(left "$dir")"
  stop
}

at=$(rand 0 "$total")
start full enospc "$at"
edit
before=$(app_windows "$pid")
xdotool key --clearmodifiers ctrl+s
refused full "a full disk from byte $at of $total"

if mkdir -p "$base/readonly" && chattr +i "$base/readonly" 2>/dev/null; then
  chattr -i "$base/readonly"
  start readonly
  edit
  chattr +i "$dir"
  before=$(app_windows "$pid")
  xdotool key --clearmodifiers ctrl+s
  refused readonly "a read-only folder"
  chattr -i "$dir"
else
  echo "chattr cannot make a read-only folder here: that case is skipped"
fi

# Printing to a PDF file (Ctrl+P, the desktop's print dialog, the file's
# name typed in), killed while the sheets are drawn into the file beside:
# no printed file, or a whole one, and nothing of the killed print is left
# once vxm has printed to the same file again.
# print_to FILE: the print dialog answered with printing to FILE.
print_to() {
  x_wait_dialog() { x_wait_visible "^Print"; }
  for attempt in 1 2 3; do
    focus_keys "$win" ctrl+p
    wait_for 20 x_wait_dialog && break
  done
  dialog=$(wait_window "^Print" 30) || { fail "Ctrl+P showed no print dialog"; return 1; }
  timeout 20 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  wait_drawn "$dialog" 30 || true
  xdotool key --clearmodifiers alt+f
  x_wait_field() { [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$dialog" ]; }
  wait_for 10 x_wait_field || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type "$1"
  xdotool key Return
}
printed_whole() { [ -s "$1" ] && qpdf --check "$1" >/dev/null 2>&1; }
# print_whole FILE: prints to FILE until a whole file stands there; keys
# the dialog lost on a loaded machine are typed again (a dialog still open
# takes them, a closed one is opened again).
print_whole() {
  for attempt in 1 2 3; do
    print_to "$1" || continue
    wait_for 60 printed_whole "$1" && return 0
  done
  return 1
}
if command -v qpdf >/dev/null; then
  rm -f "$base/count"
  start print-clean count
  print_whole "$dir/printed.pdf" || fail "printing wrote no sound file"
  stop
  printed_total=$(cat "$base/count" 2>/dev/null || echo 0)
  echo "a print to a file writes $printed_total bytes"
  # The first half of what it writes is the sheet drawn into the file beside.
  at=$(rand 1 $((printed_total / 2)))
  what="kill -9 at byte $at of a print's $printed_total"
  start print-kill kill "$at"
  for attempt in 1 2 3; do
    print_to "$dir/printed.pdf" || true
    wait_for 60 gone && break
  done
  gone || fail "$what: vxm was not killed by its print"
  wait $pid 2>/dev/null || true
  pid=
  [ ! -e "$dir/printed.pdf" ] || printed_whole "$dir/printed.pdf" || fail "$what: the printed file is cut"
  for f in $(left "$dir" | grep -vx printed.pdf); do touch -d '-2 minutes' "$dir/$f"; done
  start print-kill "" "" keep
  print_whole "$dir/printed.pdf" || fail "$what: printing again wrote no sound file"
  x_wait_print_ended() { [ -z "$(left "$dir" | grep -vx printed.pdf)" ]; }
  wait_for 60 x_wait_print_ended || fail "$what: left beside once printed again: $(left "$dir" | grep -vx printed.pdf)"
  stop
else
  echo "qpdf missing: the print case is skipped"
fi

echo "$kills kill(s), 1 full disk, $failures fault(s)"
[ "$failures" -eq 0 ]
