# Sourced by the X runs: each step waits for the condition it needs (a window
# shown and painted, a file written, a text on disk) instead of a fixed time.
# The bounds are generous, for a machine running sixty tests at once; they
# only cost time when something is wrong. xdotool's own --sync waits have no
# bound (a focus taken back by the application waits forever), so every run
# calls them under timeout.
#
# wait_for SECONDS CMD [ARG...]: runs CMD every 0.1 s until it succeeds or
#   SECONDS pass (then fails).
# wait_window PATTERN [SECONDS]: prints the first visible window whose name
#   matches PATTERN (an xdotool pattern), waited for up to 60 s.
# wait_gone PATTERN [SECONDS]: waits until no visible window's name matches.
# visible_windows: the ids of the visible named windows, sorted, on one line.
# wait_new_window BEFORE [SECONDS]: prints the first visible named window that
#   is not among BEFORE (a list visible_windows printed), waited for up to 60 s.
# app_windows PID: the visible windows of process PID, named or not (a popup
#   list has no name), sorted, on one line.
# wait_new_app_window PID BEFORE [SECONDS]: as wait_new_window, among the
#   windows app_windows PID lists.
# wait_drawn WIN [SECONDS] [FILE]: waits until window WIN is painted and still:
#   two grabs a moment apart are the same and hold more than one colour. FILE,
#   when given, keeps the last grab (any format import writes).
# wait_changed WIN BEFORE [SECONDS]: waits until window WIN shows pixels other
#   than those of the grab BEFORE, then until it is still again.
# file_stamp FILE: its inode, change time and size ("none" when it is missing);
#   a save writes a new file in its place, so the stamp differs after it.
# save_and_wait WIN FILE [SECONDS]: Ctrl+S in document window WIN, then waits
#   until FILE was written anew; a key the window took before it could act is
#   sent again every 10 s.
# save_until WIN FILE CMD [ARG...]: saves as save_and_wait does until CMD
#   holds for the saved file, up to X_SAVE_LIMIT seconds (60 unless set):
#   what a click or key started may reach the document after a first save.
# focus_keys WIN KEY...: focuses WIN and sends each key (xdotool key names).
# click_to_type WIN X Y [SECONDS]: clicks at X, Y (a field of window WIN), then
#   waits until the keyboard is on WIN, up to 30 s (fails after). With no window
#   manager the application moves the keyboard to a window clicked in only once
#   it has read the click: keys sent before then go to the window that had the
#   keyboard (a document window takes letters as tool keys).
# wait_past_boot OUTPUT NAME [SECONDS]: waits until the vxm whose output goes
#   to file OUTPUT wrote that the document of file name NAME is past its
#   boot's quiet period (after which edits mark its window), up to 60 s.
# x_sample_opened: the defaults line (under [General]) that counts the
#   first-launch sample as opened, as vxm_process.h writes it, so that only
#   the documents a run opens come up (a second window takes the palettes and
#   the keyboard with it). Sourcing this file writes it into a run's fresh
#   defaults.ini, unless x_keep_sample=1 was set before: the sample's window,
#   coming up late on a loaded machine, would take the keyboard in the middle
#   of a run's typing. A run that writes defaults.ini anew adds the line itself.
# x_sample_shown OUTPUT: whether the vxm whose output goes to OUTPUT opened
#   the sample all the same.
# x_run_documents VXM SRC NAME [SRC NAME...]: a run over documents of its
#   own, after x_out_dir: skips (77) without xdotool or import, copies each
#   file SRC into a fresh folder (in `work`) as NAME, starts VXM on them (its
#   output in $out/vxm.out, its process id in `pid`) with the EXIT trap that
#   ends it, removes the folder and calls x_out_done, then waits until each
#   NAME's window shows (3 minutes) and is past its boot's quiet period (2
#   minutes more); fails the run when one does not.
# x_alive WHAT: fails the run (exit 1) when the vxm of x_run_documents ended,
#   or its output holds a sanitizer's report; WHAT ends the message.
# x_out_dir [OUTDIR]: sets out to OUTDIR, or to a fresh temporary folder when
#   none is named; x_out_done STATUS (from the run's EXIT trap) removes that
#   temporary folder when the run passed or skipped, and keeps it (naming it)
#   when it failed, for its screenshots and output to be read. The run's own
#   EXIT trap replaces the one x_out_dir sets and so must call x_out_done.

x_wait_now() { date +%s; }

x_sample_opened='settings="@ByteArray({\"view_rulers\":true,\"view_wireframes\":false,\"pixel_perfect\":true,\"units\":\"pt\",\"sample_document_opened\":true})"'
x_sample_shown() { grep -q "Granite Cathedral" "$1"; }
if [ -z "${x_keep_sample:-}" ] && [ -n "${XDG_CONFIG_HOME:-}" ] && [ ! -e "$XDG_CONFIG_HOME/vxm/defaults.ini" ]; then
  mkdir -p "$XDG_CONFIG_HOME/vxm"
  printf '[General]\n%s\n' "$x_sample_opened" > "$XDG_CONFIG_HOME/vxm/defaults.ini"
fi

wait_for() {  # SECONDS CMD [ARG...]
  _wf_end=$(($(x_wait_now) + $1))
  shift
  while ! "$@"; do
    [ "$(x_wait_now)" -lt "$_wf_end" ] || return 1
    sleep 0.1
  done
}

x_wait_visible() {  # PATTERN; sets x_wait_window
  x_wait_window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
  [ -n "$x_wait_window" ]
}

wait_window() {  # PATTERN [SECONDS]
  wait_for "${2:-60}" x_wait_visible "$1" && echo "$x_wait_window"
}

visible_windows() { xdotool search --onlyvisible --name "." 2>/dev/null | sort | tr '\n' ' '; }

x_wait_new() {  # BEFORE [PID]; sets x_wait_window
  x_wait_window=
  for _wn in $(if [ -n "${2:-}" ]; then app_windows "$2"; else visible_windows; fi); do
    case " $1 " in *" $_wn "*) ;; *) x_wait_window=$_wn; return 0 ;; esac
  done
  return 1
}

wait_new_window() {  # BEFORE [SECONDS]
  wait_for "${2:-60}" x_wait_new "$1" && echo "$x_wait_window"
}

app_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort | tr '\n' ' '; }

wait_new_app_window() {  # PID BEFORE [SECONDS]
  wait_for "${3:-60}" x_wait_new "$2" "$1" && echo "$x_wait_window"
}

x_wait_none() { ! x_wait_visible "$1"; }

wait_gone() {  # PATTERN [SECONDS]
  wait_for "${2:-60}" x_wait_none "$1"
}

# A grab of window WIN into FILE and its digest on stdout ("" when it cannot be grabbed).
x_wait_grab() {  # WIN FILE
  import -window "$1" "ppm:$2" 2>/dev/null && md5sum < "$2" | cut -c1-32
}

x_wait_painted() {  # PPM: more than one colour
  [ "$(convert "ppm:$1" -format %k info: 2>/dev/null || echo 0)" -gt 1 ]
}

# Grabs WIN until two grabs in a row are the same, painted and (when BEFORE
# names a picture) unlike BEFORE; leaves the grab in PPM.
x_wait_still() {  # WIN SECONDS PPM BEFORE
  _ws_end=$(($(x_wait_now) + $2))
  _ws_prev=
  while :; do
    _ws_sig=$(x_wait_grab "$1" "$3" || true)
    if [ -n "$_ws_sig" ] && [ "$_ws_sig" = "$_ws_prev" ] && x_wait_painted "$3" &&
       { [ -z "$4" ] || ! compare -metric AE "$4" "ppm:$3" null: >/dev/null 2>&1; }; then
      return 0
    fi
    _ws_prev=$_ws_sig
    [ "$(x_wait_now)" -lt "$_ws_end" ] || return 1
    sleep 0.3
  done
}

wait_drawn() {  # WIN [SECONDS] [FILE]
  _wd_ppm=$(mktemp "${TMPDIR:-/tmp}/x_wait.XXXXXX")
  _wd_ok=0
  x_wait_still "$1" "${2:-60}" "$_wd_ppm" "" || _wd_ok=1
  [ -z "${3:-}" ] || convert "ppm:$_wd_ppm" "$3" 2>/dev/null || true
  rm -f "$_wd_ppm"
  return $_wd_ok
}

wait_changed() {  # WIN BEFORE [SECONDS]
  _wc_ppm=$(mktemp "${TMPDIR:-/tmp}/x_wait.XXXXXX")
  _wc_ok=0
  x_wait_still "$1" "${3:-60}" "$_wc_ppm" "$2" || _wc_ok=1
  rm -f "$_wc_ppm"
  return $_wc_ok
}

file_stamp() { stat -c '%i %y %s' "$1" 2>/dev/null || echo none; }

x_wait_restamped() { [ "$(file_stamp "$1")" != "$2" ]; }

save_and_wait() {  # WIN FILE [SECONDS]
  _sw_before=$(file_stamp "$2")
  _sw_end=$(($(x_wait_now) + ${3:-60}))
  while :; do
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || true
    sleep 0.1
    xdotool key --clearmodifiers ctrl+s
    wait_for 10 x_wait_restamped "$2" "$_sw_before" && return 0
    [ "$(x_wait_now)" -lt "$_sw_end" ] || return 1
  done
}

save_until() {  # WIN FILE CMD [ARG...]
  _su_win=$1
  _su_file=$2
  shift 2
  _su_end=$(($(x_wait_now) + ${X_SAVE_LIMIT:-60}))
  while :; do
    save_and_wait "$_su_win" "$_su_file" 30 || true
    "$@" && return 0
    [ "$(x_wait_now)" -lt "$_su_end" ] || return 1
    sleep 0.5
  done
}

focus_keys() {  # WIN KEY...
  timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.1
  shift
  for _fk in "$@"; do xdotool key --clearmodifiers "$_fk"; done
}

x_wait_keyboard_on() { [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]; }

click_to_type() {  # WIN X Y [SECONDS]
  xdotool mousemove "$2" "$3" click 1
  wait_for "${4:-30}" x_wait_keyboard_on "$1"
}

x_wait_past_boot() {  # OUTPUT NAME
  grep -qF "document: «$2» past the boot's quiet period" "$1" 2>/dev/null
}
wait_past_boot() {  # OUTPUT NAME [SECONDS]
  wait_for "${3:-60}" x_wait_past_boot "$1" "$2"
}

x_out_dir() {  # [OUTDIR]
  if [ -n "${1:-}" ]; then out=$1; x_own_out=; else out=$(mktemp -d); x_own_out=1; fi
  # Until the run sets its own trap (calling x_out_done): a skip for a
  # missing tool leaves nothing behind.
  trap 'x_out_done $?' EXIT
}
x_out_done() {  # STATUS
  [ -n "${x_own_out:-}" ] || return 0
  case $1 in
    0|77) rm -rf "$out" ;;
    *) echo "output kept in $out" ;;
  esac
}

x_run_documents() {  # VXM SRC NAME [SRC NAME...]
  for _rd_tool in xdotool import; do command -v $_rd_tool >/dev/null || { echo "$_rd_tool missing"; exit 77; }; done
  _rd_vxm=$1
  shift
  mkdir -p "$out"
  work=$(mktemp -d)
  pid=
  trap 'x_rc=$?; [ -z "$pid" ] || { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
  _rd_names=
  _rd_files=
  while [ $# -ge 2 ]; do
    cp "$1" "$work/$2"
    _rd_names="$_rd_names $2"
    _rd_files="$_rd_files $work/$2"
    shift 2
  done
  # The names and the temporary folder have no spaces: the lists split on them.
  # shellcheck disable=SC2086
  "$_rd_vxm" $_rd_files > "$out/vxm.out" 2>&1 &
  pid=$!
  for _rd_n in $_rd_names; do
    wait_window "^$_rd_n" 180 >/dev/null || { echo "no window of $_rd_n"; cat "$out/vxm.out"; exit 1; }
  done
  for _rd_n in $_rd_names; do
    wait_past_boot "$out/vxm.out" "$_rd_n" 120 || { echo "$_rd_n never left its boot's quiet period"; exit 1; }
  done
}

x_alive() {  # WHAT
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "vxm ended $1"
    tail -n 60 "$out/vxm.out"
    exit 1
  fi
  if grep -q "ERROR: AddressSanitizer\|runtime error: " "$out/vxm.out"; then
    echo "a sanitizer's report $1"
    grep -A 40 "ERROR: AddressSanitizer\|runtime error: " "$out/vxm.out" | head -n 60
    exit 1
  fi
}
