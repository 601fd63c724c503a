#!/usr/bin/env bash
# Runs the random walk (tools/monkey/README.md) once per seed, each in an X
# server and window manager of its own (tests/app/xserver/x_harness.sh with
# VXM_X_WM=1), over a drawing and two PDFs:
#   monkey.sh [--hang-seconds H] MONKEY VXM SECONDS SEED...
# MONKEY and VXM are the built vxm_monkey and vxm; each seed walks SECONDS
# (a seed named several times walks that many times, as seed-S, seed-S.2...).
# MONKEY_JOBS walks that many seeds at once (default 1). MONKEY_OUT keeps
# every walk's folder below it (default: only a failed walk's folder is kept,
# in the temporary folder). MONKEY_MIX=menus walks the menus mix
# (monkey_walk.h) in place of every kind of event. Exits 77 (skipped) without Xvfb, xdotool or
# openbox, or where no mount and network namespace can be made for vxm
# (sandbox.sh), 1 when a seed's walk failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
hang=()
if [ "${1:-}" = --hang-seconds ]; then hang=(--hang-seconds "$2"); shift 2; fi
[ $# -ge 4 ] || { echo "usage: monkey.sh [--hang-seconds H] MONKEY VXM SECONDS SEED..." >&2; exit 2; }
monkey=$1 vxm=$2 seconds=$3
shift 3
command -v openbox >/dev/null || { echo "openbox missing (the window manager)"; exit 77; }
documents=("$root/tests/fixtures/app/monkey/drawing.svg" "$root/resources/SampleDocument.pdf"
           "$root/resources/TrailSignage.pdf")

# The sanitizers report and stop at the first fault; a leak is no fault of
# the walk's (vxm ends by SIGTERM, without an exit to check leaks at). Freed
# blocks are filled (their first 4 KiB): the libraries built without the
# sanitizer (Qt) read an object vxm freed unchecked, and the fill makes such
# a read fault at once instead of when the memory happens to be reused.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:max_free_fill_size=4096:free_fill_byte=190}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A ThreadSanitizer build (MONKEY_SANITIZER=thread) stops at its first report
# too. The locks the system's libraries take inside themselves are not
# followed (tsan.supp), so its reports of a lock's misuse are not kept.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:report_mutex_bugs=0:report_destroy_locked=0:suppressions=$root/tools/monkey/tsan.supp}
symbolizer=$(command -v llvm-symbolizer || command -v addr2line || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}

jobs=${MONKEY_JOBS:-1}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
walk() {  # SEED NAME
  local out=()
  [ -n "${MONKEY_OUT:-}" ] && out=(--out "$MONKEY_OUT/$2")
  [ -n "${MONKEY_MIX:-}" ] && out+=(--mix "$MONKEY_MIX")
  VXM_X_WM=1 "$root/tests/app/xserver/x_harness.sh" "$monkey" --vxm "$vxm" --sandbox "$root/tools/monkey/sandbox.sh" \
    --seconds "$seconds" --seed "$1" \
    "${hang[@]}" "${out[@]}" "${documents[@]}" >"$logs/$2.log" 2>&1
}
pids=() names=() failed=0 skipped=0 passed=0
finish() {  # INDEX
  local status=0
  wait "${pids[$1]}" || status=$?
  cat "$logs/${names[$1]}.log"
  case $status in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
}
# A seed named again walks again (a fault that depends on timing): its
# folder and log are "seed-S.2", "seed-S.3", ...
declare -A times=()
for seed in "$@"; do
  times[$seed]=$(( ${times[$seed]:-0} + 1 ))
  name=seed-$seed
  [ "${times[$seed]}" -gt 1 ] && name=$name.${times[$seed]}
  walk "$seed" "$name" &
  pids+=($!) names+=("$name")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    finish 0
    pids=("${pids[@]:1}") names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do finish "$i"; done
echo "monkey: $passed seed(s) walked without a fault, $failed failed, $skipped skipped"
[ $failed = 0 ] || exit 1
[ $passed -gt 0 ] || exit 77
