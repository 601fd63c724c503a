#!/bin/sh
# The real window killed with -9 at seeded random moments (run under
# x_harness.sh with VXM_X_WM=1), each road's kill moment drawn from its own
# measured length, from the key that starts it until it is done:
#   pdf-save      a page of a PDF rotated (Ctrl+Alt+Right), Ctrl+S
#   pdf-delete    Layout > Delete Pages on a PDF's first page, Ctrl+S
#   drawing-save  a drawing's shapes nudged, Ctrl+S
#   save-as       File > Save As... (Ctrl+Shift+S) of a drawing onto another
#                 drawing that stands there, the replacing answered Yes
#   export-pdf    File > Export PDF... (Ctrl+E) of a drawing, a path typed
#   quit          the window moved, Ctrl+Q: the stores written on the way out
# After each kill: the document is its old bytes or a whole new file (qpdf,
# pdfinfo, mutool; xmllint, rsvg-convert), an exported file is absent or
# whole; then vxm started again on it shows its window and says nothing of an
# unreadable store, and once it has quit nothing is left beside the document
# nor in the settings and data folders but the stores, which read back: the
# settings keep a line every run had (nothing reset them), the recent files'
# list is JSON. With write_fault.so named, a quit onto a full settings folder
# too: vxm ends, the settings keep their old bytes, nothing is left beside.
# Usage: window_kill_crash_x.sh VXM [WRITE_FAULT_SO] [OUTDIR] [--many]
# (VXM_CRASH_KILLS=N or --many, 30 a road, for the long run; VXM_CRASH_SEED
# for the seed; VXM_CRASH_ROADS for some of the roads). Skips (77) without
# xdotool, import, qpdf, xmllint or rsvg-convert.
set -eu
. "$(dirname "$0")/../app/xserver/x_wait.sh"
vxm=$1
outdir=
many=
shim=
for a in "${2:-}" "${3:-}" "${4:-}"; do
  case $a in --many) many=1 ;; *.so) shim=$a ;; "") ;; *) outdir=$a ;; esac
done
x_out_dir "$outdir"
for tool in xdotool import qpdf xmllint rsvg-convert python3 cmp; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
kills=${VXM_CRASH_KILLS:-$([ -n "$many" ] && echo 30 || echo 1)}
seed=${VXM_CRASH_SEED:-20270105}
roads=${VXM_CRASH_ROADS:-"pdf-save pdf-delete drawing-save save-as export-pdf quit"}
echo "seed $seed, $kills kill(s) a road"
mkdir -p "$out"
base=$(mktemp -d)
pid=
trap 'x_rc=$?; [ -z "$pid" ] || { kill -9 $pid && wait $pid; } 2>/dev/null || true; rm -rf "$base"; x_out_done $x_rc' EXIT
config=$XDG_CONFIG_HOME/vxm
data=$XDG_DATA_HOME/vxm
# A line of the settings every run keeps: a store read back reset loses it.
keep='VXMCrashRunKeeps=kept'

# rand LOW HIGH: a number in [LOW, HIGH) from the seeded sequence.
rand_n=0
rand() {
  rand_n=$((rand_n + 1))
  r=$(printf '%s-%s' "$seed" "$rand_n" | cksum | cut -d' ' -f1)
  echo $(($1 + r % ($2 - $1)))
}
now_ms() { date +%s%3N; }

{
  echo '<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">'
  i=0
  while [ $i -lt 300 ]; do
    echo "  <rect x=\"$((i % 20 * 38 + 10))\" y=\"$((i / 20 * 28 + 10))\" width=\"30\" height=\"20\" fill=\"#$(printf '%02x' $((i % 256)))4080\"/>"
    i=$((i + 1))
  done
  echo '</svg>'
} > "$base/old.svg"
python3 - "$base/old.pdf" "$(dirname "$0")/../support" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from pdf_bytes import pdf_bytes
objs = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
kids = []
for i in range(3):
    content = f"BT /F1 18 Tf 72 720 Td (Page {i}) Tj ET 0.2 0.4 0.8 rg 72 500 {200 + 20 * i} 120 re f"
    objs.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {len(objs)} 0 R "
                f"/Resources << /Font << /F1 3 0 R >> >> >>")
    kids.append(f"{len(objs)} 0 R")
objs[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count 3 >>"
open(sys.argv[1], "wb").write(pdf_bytes(objs))
EOF
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="40"/></svg>\n' \
  > "$base/other.svg"
printf '\211PNG\r\n\032\n' > "$base/png-head"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
gone() { ! kill -0 "$pid" 2>/dev/null; }
# The document's window names it changed (a "*" after its zoom).
x_modified() { xdotool getwindowname "$win" 2>/dev/null | grep -q '%\*'; }

# road_doc ROAD: the document the road opens.
road_doc() { case $1 in pdf-*) echo document.pdf ;; *) echo drawing.svg ;; esac; }
# road_target ROAD: the file the road writes, in dir.
road_target() {
  case $1 in save-as) echo other.svg ;; export-pdf) echo export.pdf ;; *) road_doc "$1" ;; esac
}

# start ROAD RUN [keep]: vxm on a fresh copy of the road's document in its
# own folder (or on what the folder holds, with keep); sets dir, doc, win.
start() {
  dir="$base/$1-$2"
  name=$(road_doc "$1")
  doc="$dir/$name"
  if [ "${3:-}" != keep ]; then
    mkdir -p "$dir"
    cp "$base/old.${name##*.}" "$doc"
    [ "$1" != save-as ] || cp "$base/other.svg" "$dir/other.svg"
  fi
  log="$out/vxm-$1-$2${3:+-again}.out"
  "$vxm" "$doc" > "$log" 2>&1 &
  pid=$!
  win=$(wait_window "^$name" 180) || { fail "$1: no window of $name"; tail -n 40 "$log"; return 1; }
  wait_past_boot "$log" "$name" 120 || { fail "$1: $name never left its boot"; return 1; }
  timeout 20 xdotool windowactivate --sync "$win" 2>/dev/null || true
  wait_drawn "$win" 60 || true
}

stop() {
  { kill $pid && wait $pid; } 2>/dev/null || true
  pid=
}

# What a road leaves beside its document when all went well.
beside() { road_target "$1"; }
left() {  # DIR ROAD
  ls -A "$1" | grep -vx "$(road_doc "$2")" | grep -vx "$(beside "$2")" || true
}
# What is in the settings and data folders beside the stores.
stray() {
  { [ -d "$config" ] && find "$config" -type f; [ -d "$data" ] && find "$data" -type f; } |
    grep -v -e '/defaults\.ini$' -e '/recents\.json$' -e '/Thumbnails/[0-9a-f]*\.png$' -e '\.sqlite\(-wal\|-shm\)\?$' \
      -e '/\.lock$' || true
}

# act ROAD: the road's keys, once its document shows; t0 is the moment of
# the key that starts the road's writing.
act() {
  case $1 in
    pdf-save)
      focus_keys "$win" ctrl+alt+Right
      t0=$(now_ms)
      xdotool key --clearmodifiers ctrl+s
      ;;
    pdf-delete)
      # The menu opens on its first item; Up goes round to the last, and
      # Delete Pages is the fourth from the end.
      focus_keys "$win" alt+l Up Up Up Up Return
      # The deletion reaches the document on the main queue.
      wait_for 30 x_modified || { fail "pdf-delete: Delete Pages marked no change"; return 1; }
      t0=$(now_ms)
      xdotool key --clearmodifiers ctrl+s
      ;;
    drawing-save)
      focus_keys "$win" ctrl+a Right
      t0=$(now_ms)
      xdotool key --clearmodifiers ctrl+s
      ;;
    save-as)
      focus_keys "$win" ctrl+a Right
      before=$(app_windows "$pid")
      focus_keys "$win" ctrl+shift+s
      panel=$(wait_new_app_window "$pid" "$before" 60) || { fail "save-as: Ctrl+Shift+S opened no panel"; return 1; }
      wait_drawn "$panel" 30 || true
      timeout 10 xdotool windowfocus --sync "$panel" 2>/dev/null || true
      xdotool key --clearmodifiers ctrl+a
      xdotool type --delay 5 "$dir/other.svg"
      before=$(app_windows "$pid")
      xdotool key Return
      ask=$(wait_new_app_window "$pid" "$before" 60) || { fail "save-as: no question whether to replace"; return 1; }
      timeout 10 xdotool windowfocus --sync "$ask" 2>/dev/null || true
      t0=$(now_ms)
      xdotool key --clearmodifiers alt+y
      ;;
    export-pdf)
      before=$(visible_windows)
      focus_keys "$win" ctrl+e
      panel=$(wait_new_window "$before" 60) || { fail "export-pdf: Ctrl+E opened no panel"; return 1; }
      wait_drawn "$panel" 30 || true
      timeout 10 xdotool windowfocus --sync "$panel" 2>/dev/null || true
      xdotool key --clearmodifiers ctrl+a
      xdotool type --delay 5 "$dir/export.pdf"
      t0=$(now_ms)
      xdotool key Return
      ;;
    quit)
      timeout 10 xdotool windowmove --sync "$win" "$(rand 20 200)" "$(rand 20 120)" 2>/dev/null || true
      timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
      t0=$(now_ms)
      xdotool key --clearmodifiers ctrl+q
      ;;
  esac
}

# done_yet ROAD: the road finished (its file written anew, the program gone).
done_yet() {
  case $1 in
    pdf-save | pdf-delete | drawing-save | save-as) [ "$(file_stamp "$dir/$(road_target "$1")")" != "$stamp" ] ;;
    export-pdf) [ -s "$dir/export.pdf" ] && qpdf --check "$dir/export.pdf" >/dev/null 2>&1 ;;
    quit) gone ;;
  esac
}

whole_pdf() {
  qpdf --check "$1" >/dev/null 2>&1 || return 1
  ! command -v pdfinfo >/dev/null || pdfinfo "$1" >/dev/null 2>&1 || return 1
  ! command -v mutool >/dev/null || mutool info "$1" >/dev/null 2>&1
}
whole_svg() { xmllint --noout "$1" 2>/dev/null && rsvg-convert "$1" 2>/dev/null | cmp -s -n 8 - "$base/png-head"; }

# Settings as every run starts them: the sample counted as opened, and the
# line that must survive every kill.
seed_settings() {
  mkdir -p "$config"
  [ -e "$config/defaults.ini" ] || printf '[General]\n%s\n' "$x_sample_opened" > "$config/defaults.ini"
  grep -qx "$keep" "$config/defaults.ini" || printf '%s\n' "$keep" >> "$config/defaults.ini"
}

# check_stores WHAT: the stores read back whole, nothing reset.
check_stores() {
  grep -qx "$keep" "$config/defaults.ini" 2>/dev/null || fail "$1: the settings lost what they held"
  [ ! -e "$data/VXMData/RecentFiles/recents.json" ] ||
    python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$data/VXMData/RecentFiles/recents.json" 2>/dev/null ||
    fail "$1: recents.json does not read"
}

# The table: runs of each road (its measured one too), the kills that struck
# a live program, and the runs that found a fault.
printf '%-14s %5s %6s %7s\n' road runs kills faults > "$base/table"
: > "$base/strays-seen"
seed_settings
for road in $roads; do
  road_failures=$failures
  # The road once without a kill: how long it takes.
  start "$road" clean || continue
  target="$dir/$(road_target "$road")"
  stamp=$(file_stamp "$target")
  act "$road" || { stop; continue; }
  # Looked at every 10 ms (the quit waited for), so that the length is close.
  if [ "$road" = quit ]; then
    wait $pid 2>/dev/null || true
  else
    n=0
    while ! done_yet "$road" && [ $n -lt 12000 ]; do sleep 0.01; n=$((n + 1)); done
  fi
  length=$(($(now_ms) - t0))
  [ "$road" != quit ] || pid=
  done_yet "$road" || { fail "$road: the road never finished"; stop; continue; }
  stop
  case $target in
    *.pdf) whole_pdf "$target" || fail "$road: the written PDF does not read" ;;
    *) whole_svg "$target" || fail "$road: the written drawing does not read" ;;
  esac
  cp "$target" "$base/new-$road"
  echo "$road takes $length ms"
  runs=1
  struck=0
  faulty=0
  k=0
  while [ $k -lt "$kills" ]; do
    # Spread over the road's length, and a little past it.
    at=$(rand $((length * 11 * k / 10 / kills)) $((length * 11 * (k + 1) / 10 / kills + 1)))
    what="$road, kill -9 at $at ms of $length"
    run_failures=$failures
    start "$road" "kill$k" || { k=$((k + 1)); continue; }
    runs=$((runs + 1))
    target="$dir/$(road_target "$road")"
    old=$([ "$road" = save-as ] && echo "$base/other.svg" || echo "$base/old.${doc##*.}")
    stamp=$(file_stamp "$target")
    act "$road" || { stop; k=$((k + 1)); continue; }
    rest=$((at - ($(now_ms) - t0)))
    [ "$rest" -le 0 ] || sleep "$((rest / 1000)).$(printf '%03d' $((rest % 1000)))"
    if kill -9 "$pid" 2>/dev/null; then struck=$((struck + 1)); fi
    wait $pid 2>/dev/null || true
    pid=
    if [ "$road" = export-pdf ]; then
      [ ! -e "$target" ] || whole_pdf "$target" || fail "$what: the exported file is cut"
    elif ! cmp -s "$target" "$old" && ! cmp -s "$target" "$base/new-$road"; then
      case $target in
        *.pdf) whole_pdf "$target" || fail "$what: the file is neither the old nor a whole new one" ;;
        *) whole_svg "$target" || fail "$what: the file is neither the old nor a whole new one" ;;
      esac
    fi
    cmp -s "$doc" "$base/old.${doc##*.}" || [ "$road" != save-as ] || fail "$what: Save As changed the drawing it came from"
    check_stores "$what"
    # Started again: the window comes, no store is said to be unreadable.
    if start "$road" "kill$k" keep; then
      if grep -qi "unreadable\|could not be read\|starting a new list" "$log"; then
        fail "$what: started again, a store was unreadable: $(grep -i 'unreadable\|could not be read\|starting a new list' "$log" | head -n 3)"
      fi
      left_now=$(left "$dir" "$road")
      [ -z "$left_now" ] || fail "$what: left beside the document once started again: $left_now"
      focus_keys "$win" ctrl+q
      wait_for 60 gone || fail "$what: Ctrl+Q did not end vxm started again"
      stop
      check_stores "$what, started again"
      # Each thing left is told once, by the run that left it.
      stray_now=$(stray | grep -vxF -f "$base/strays-seen" || true)
      [ -z "$stray_now" ] || fail "$what: left in the settings or data folders: $stray_now"
      printf '%s\n' "$stray_now" >> "$base/strays-seen"
    fi
    [ "$failures" -eq "$run_failures" ] || faulty=$((faulty + 1))
    k=$((k + 1))
  done
  printf '%-14s %5s %6s %7s\n' "$road" "$runs" "$struck" "$faulty" >> "$base/table"
done
# A quit onto a full settings folder: write_fault.so answers ENOSPC to every
# write into it. vxm ends, the settings keep their old bytes, nothing is
# left beside them, and the next start reads them.
if [ -n "$shim" ] && [ -f "$shim" ]; then
  road_failures=$failures
  cp "$config/defaults.ini" "$base/settings-before"
  dir="$base/full-again"
  mkdir -p "$dir"
  cp "$base/old.svg" "$dir/drawing.svg"
  log="$out/vxm-full.out"
  LD_PRELOAD=$shim VXM_FAULT=enospc VXM_FAULT_AT=0 VXM_FAULT_DIR=$config "$vxm" "$dir/drawing.svg" > "$log" 2>&1 &
  pid=$!
  if win=$(wait_window "^drawing.svg" 180) && wait_past_boot "$log" drawing.svg 120; then
    timeout 10 xdotool windowmove --sync "$win" "$(rand 20 200)" "$(rand 20 120)" 2>/dev/null || true
    focus_keys "$win" ctrl+q
    wait_for 60 gone || fail "a quit onto a full disk: vxm did not end"
    stop
    cmp -s "$base/settings-before" "$config/defaults.ini" || fail "a quit onto a full disk: the settings changed"
    stray_now=$(stray | grep -vxF -f "$base/strays-seen" || true)
    [ -z "$stray_now" ] || fail "a quit onto a full disk: left in the settings or data folders: $stray_now"
    grep -q "could not be written" "$log" || fail "a quit onto a full disk: the log says nothing of the failed write"
    if start full again keep; then
      grep -qi "unreadable\|could not be read" "$log" && fail "a quit onto a full disk: started again, a store was unreadable"
      stop
    fi
    check_stores "a quit onto a full disk"
  else
    fail "a quit onto a full disk: no window of the drawing"
    stop
  fi
  printf '%-14s %5s %6s %7s\n' quit-full-disk 1 0 "$([ "$failures" -eq "$road_failures" ] && echo 0 || echo 1)" >> "$base/table"
fi
cat "$base/table"
echo "$failures fault(s)"
[ "$failures" -eq 0 ]
