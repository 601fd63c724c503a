#!/bin/sh
# The real window killed with -9 at seeded random moments (run under
# x_harness.sh with VXM_X_WM=1), each road's kill moment drawn from its own
# measured length, from the key that starts it until it is done:
#   pdf save      a page of a PDF rotated (Ctrl+Alt+Right), Ctrl+S
#   drawing save  a drawing's shapes nudged, Ctrl+S
#   export pdf    File > Export PDF... (Ctrl+E) of a drawing, a path typed
#   quit          the window moved, Ctrl+Q: the stores written on the way out
# After each kill: the document is its old bytes or a whole new file (qpdf,
# pdfinfo, mutool; xmllint, rsvg-convert), an exported file is absent or
# whole; then vxm started again on it shows its window and says nothing of an
# unreadable store, and once it has quit nothing is left beside the document
# nor in the settings and data folders but the stores, which read back: the
# settings keep a line every run had (nothing reset them), the recent files'
# list is JSON.
# Usage: window_kill_crash_x.sh VXM [OUTDIR] [--many]
# (VXM_CRASH_KILLS=N or --many, 30 a road, for the long run; VXM_CRASH_SEED
# for the seed; VXM_CRASH_ROADS for some of the roads). Skips (77) without
# xdotool, import, qpdf, xmllint or rsvg-convert.
set -eu
. "$(dirname "$0")/../app/xserver/x_wait.sh"
vxm=$1
outdir=
many=
for a in "${2:-}" "${3:-}"; do
  case $a in --many) many=1 ;; "") ;; *) outdir=$a ;; esac
done
x_out_dir "$outdir"
for tool in xdotool import qpdf xmllint rsvg-convert python3 cmp; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
kills=${VXM_CRASH_KILLS:-$([ -n "$many" ] && echo 30 || echo 1)}
seed=${VXM_CRASH_SEED:-20270105}
roads=${VXM_CRASH_ROADS:-"pdf-save drawing-save export-pdf quit"}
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
printf '\211PNG\r\n\032\n' > "$base/png-head"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
gone() { ! kill -0 "$pid" 2>/dev/null; }

# road_doc ROAD: the document the road opens.
road_doc() { case $1 in pdf-save) echo document.pdf ;; *) echo drawing.svg ;; esac; }

# start ROAD RUN [keep]: vxm on a fresh copy of the road's document in its
# own folder (or on what the folder holds, with keep); sets dir, doc, win.
start() {
  dir="$base/$1-$2"
  name=$(road_doc "$1")
  doc="$dir/$name"
  if [ "${3:-}" != keep ]; then
    mkdir -p "$dir"
    cp "$base/old.${name##*.}" "$doc"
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
beside() { case $1 in export-pdf) echo export.pdf ;; *) ;; esac; }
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
    drawing-save)
      focus_keys "$win" ctrl+a Right
      t0=$(now_ms)
      xdotool key --clearmodifiers ctrl+s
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
    pdf-save | drawing-save) [ "$(file_stamp "$doc")" != "$stamp" ] ;;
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

printf '%-14s %5s %6s %7s\n' road runs kills faults > "$base/table"
seed_settings
for road in $roads; do
  road_failures=$failures
  # The road once without a kill: how long it takes.
  start "$road" clean || continue
  stamp=$(file_stamp "$doc")
  act "$road" || { stop; continue; }
  wait_for 120 done_yet "$road" || { fail "$road: the road never finished"; stop; continue; }
  length=$(($(now_ms) - t0))
  [ "$road" = quit ] && { wait $pid 2>/dev/null || true; pid=; }
  stop
  case $road in
    pdf-save) whole_pdf "$doc" || fail "$road: the saved PDF does not read" ;;
    drawing-save) whole_svg "$doc" || fail "$road: the saved drawing does not read" ;;
  esac
  cp "$doc" "$base/new-$road"
  echo "$road takes $length ms"
  runs=1
  struck=0
  k=0
  while [ $k -lt "$kills" ]; do
    # Spread over the road's length, and a little past it.
    at=$(rand $((length * 11 * k / 10 / kills)) $((length * 11 * (k + 1) / 10 / kills + 1)))
    what="$road, kill -9 at $at ms of $length"
    start "$road" "kill$k" || { k=$((k + 1)); continue; }
    runs=$((runs + 1))
    stamp=$(file_stamp "$doc")
    act "$road" || { stop; k=$((k + 1)); continue; }
    rest=$((at - ($(now_ms) - t0)))
    [ "$rest" -le 0 ] || sleep "$((rest / 1000)).$(printf '%03d' $((rest % 1000)))"
    if kill -9 "$pid" 2>/dev/null; then struck=$((struck + 1)); fi
    wait $pid 2>/dev/null || true
    pid=
    old="$base/old.${doc##*.}"
    if ! cmp -s "$doc" "$old" && ! cmp -s "$doc" "$base/new-$road"; then
      case $doc in
        *.pdf) whole_pdf "$doc" || fail "$what: the document is neither the old nor a whole new file" ;;
        *) whole_svg "$doc" || fail "$what: the document is neither the old nor a whole new file" ;;
      esac
    fi
    [ ! -e "$dir/export.pdf" ] || whole_pdf "$dir/export.pdf" || fail "$what: the exported file is cut"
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
      stray_now=$(stray)
      [ -z "$stray_now" ] || fail "$what: left in the settings or data folders: $stray_now"
    fi
    k=$((k + 1))
  done
  printf '%-14s %5s %6s %7s\n' "$road" "$runs" "$struck" "$((failures - road_failures))" >> "$base/table"
done
cat "$base/table"
echo "$failures fault(s)"
[ "$failures" -eq 0 ]
