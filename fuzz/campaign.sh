#!/usr/bin/env bash
# Fuzz campaigns, run through ./dev:
#   ./dev fuzz [TARGET] [SECONDS]   build the libFuzzer programs and fuzz TARGET
#                                   (every target, one after another, when
#                                   none is named) for SECONDS each (default 60)
#   ./dev fuzz-seeds [TARGET]       add the campaign inputs that reach new code
#                                   to the checked-in seed sets
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_CC / FUZZ_CXX
# (default clang-16), FUZZ_FORK (worker processes, default 1; keep it at 2 or
# fewer on a shared machine), FUZZ_AT_ONCE (targets fuzzed side by side, default 1;
# TARGET may name several, separated by commas), FUZZ_TIMEOUT (seconds per input, default 25),
# FUZZ_RSS_MB (default 3072), VXM_SHARED_DIR (the shared corpora's folder,
# when they are not beside the clone), FUZZ_RARE_FREQ (how often a feature may be
# seen and still count as rare, default 1), FUZZ_SEED_MAX (largest seed kept, bytes,
# default 8192), FUZZ_DEBUG_INFO (the build's debug information at its first
# configure: lines, the default, for stack traces with file and line; full
# made the instrumented objects several times larger), JOBS (build jobs),
# FUZZ_PREBUILT=1 (fuzz the programs the build folder's target list names as
# they are: no configure, no build).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-3}
list=$build_dir/fuzz/fuzz-targets.tsv

configure() {
  local san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
  local flags="$san -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="${FUZZ_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-16}" \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$san" \
      -DVXM_DEBUG_INFO="${FUZZ_DEBUG_INFO:-lines}" \
      -DVXM_FUZZ=ON ${VXM_SHARED_DIR:+-DVXM_SHARED_DIR="$VXM_SHARED_DIR"} >/dev/null
  else
    cmake "$build_dir" >/dev/null
  fi
}

# Lines of the target list: name, program, seed set, max_len, dictionary (or
# -), the most inputs a campaign starts from (or -), extra corpus folders.
# TARGET may name several targets, separated by commas.
targets() {
  local want=${1:-} w
  local -A found=()
  while IFS=$'\t' read -r name exe seeds max_len dict start_max corpus; do
    if [ -z "$want" ] || [[ ",$want," == *",$name,"* ]]; then
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$exe" "$seeds" "$max_len" "$dict" "$start_max" "$corpus"
      found[$name]=1
    fi
  done <"$list"
  [ -n "$want" ] || return 0
  for w in ${want//,/ }; do
    if [ -z "${found[$w]:-}" ]; then
      echo "fuzz: no target named '$w'; targets: $(cut -f1 "$list" | tr '\n' ' ')" >&2
      return 1
    fi
  done
}

build_targets() {
  local names
  names=$(targets "${1:-}" | cut -f1 | sed 's/^/fuzz_/')
  [ -n "$names" ] || exit 1
  # shellcheck disable=SC2086
  cmake --build "$build_dir" -j "$jobs" --target $names
}

# A campaign records 2 frames of each allocation's stack, not 30: the
# unwinding and the stack store took up to a tenth of the whole-document
# targets' time (4 frames cost them 8-11% of their inputs a second against 2).
# What ASan and LSan find is the same (the suppressions match within 2
# frames); a finding is replayed with whole stacks for its report.
full_asan_options=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-$full_asan_options:malloc_context_size=2}
# Stack traces name functions when a symbolizer is installed.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Saves the minimised input of a finding into the target's seed set.
keep_finding() {
  local name=$1 exe=$2 seeds=$3 artifact=$4
  local kind min sum
  kind=$(basename "$artifact" | cut -d- -f1)
  min=$build_dir/fuzz-findings/$name/minimised
  # Minimising goes on while it makes progress: five minutes at the most,
  # keeping the smallest input found by then.
  if [ "$kind" = crash ] || [ "$kind" = leak ]; then
    timeout 300 "$exe" -minimize_crash=1 -max_total_time=60 -exact_artifact_path="$min" "$artifact" \
      >"$build_dir/fuzz-logs/$name.minimise.log" 2>&1 || true
  fi
  [ -s "$min" ] || cp "$artifact" "$min"
  sum=$(sha1sum "$min" | cut -c1-12)
  cp "$min" "$seeds/$kind-$sum"
  rm -f "$min"
  echo "fuzz: $name found a fault; its input is saved as ${seeds#"$root"/}/$kind-$sum"
  # The report with whole allocation stacks.
  local report=$build_dir/fuzz-logs/$name.$kind-$sum.report
  ASAN_OPTIONS=$full_asan_options timeout 300 "$exe" -timeout="${FUZZ_TIMEOUT:-25}" \
    -rss_limit_mb="${FUZZ_RSS_MB:-3072}" "$seeds/$kind-$sum" >"$report" 2>&1 || true
  echo "fuzz: its report: ${report#"$root"/}"
  echo "fuzz: fix it, then check with: ./dev build && ctest --test-dir build -R '^fuzz_seeds\\.$name\$' --output-on-failure"
}

# One row of the campaign's summary (fuzz-logs/summary.tsv): the runs, the
# runs a second a worker over the whole campaign and after its start (once
# the inputs it started from have all been run once: its pace from then on),
# and the faults by kind, read from the log as
# libFuzzer writes it alone ("Done N runs", stat:: lines) and in fork mode
# (its last "#N: ... oom/timeout/crash: a/b/c" line, counting every worker).
summarise() {
  local name=$1 log=$2 status=$3 seconds=$4 artifact=$5
  local runs workers=${FUZZ_FORK:-1} oom=0 timeout=0 crash=0 leak=0 line kind result=ok took= started=
  [ "$workers" -gt 1 ] || workers=1
  if [ "$workers" -gt 1 ]; then
    line=$(grep -E '^#[0-9]+: cov: .* oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' "$log" | tail -1)
    runs=$(printf '%s' "$line" | sed -nE 's/^#([0-9]+):.*/\1/p')
    read -r oom timeout crash < <(printf '%s' "$line" | sed -nE 's#.* oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 \2 \3#p')
    took=$(grep -E '^INFO: exiting: [0-9]+ time: [0-9]+s' "$log" | tail -1 | sed -nE 's/.* time: ([0-9]+)s.*/\1/p')
    # Runs and seconds at the first job's report, and at the last.
    started=$(grep -E '^#[0-9]+: cov: .* time: [0-9]+s' "$log" | sed -nE 's/^#([0-9]+):.* time: ([0-9]+)s.*/\1 \2/p' |
      awk 'NR == 1 { r0 = $1; t0 = $2 } { r = $1; t = $2 } END { if (t > t0) print r - r0, t - t0 }')
  else
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -1)
    took=$(sed -nE 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$log" | tail -1)
    # The INITED line gives the runs and the pace of the start, so its length.
    if [ -n "${took:-}" ] && [ -n "${runs:-}" ]; then
      started=$(sed -nE 's/^#([0-9]+)[[:space:]]+INITED .* exec\/s: ([0-9]+).*/\1 \2/p' "$log" | tail -1 |
        awk -v r="$runs" -v t="$took" '$2 > 0 && t > $1 / $2 { print r - $1, t - $1 / $2 }')
    fi
  fi
  # A run that stopped at a fault took less than its time.
  [ -n "${took:-}" ] && [ "$took" -gt 0 ] && seconds=$took
  runs=${runs:-0} oom=${oom:-0} timeout=${timeout:-0} crash=${crash:-0}
  if [ -n "$artifact" ]; then
    kind=$(basename "$artifact" | cut -d- -f1)
    case "$kind" in
      crash) [ "$crash" -gt 0 ] || crash=1 ;;
      leak) leak=1 ;;
      timeout) [ "$timeout" -gt 0 ] || timeout=1 ;;
      oom) [ "$oom" -gt 0 ] || oom=1 ;;
    esac
  fi
  [ $((crash + leak + timeout + oom)) = 0 ] || result=fault
  [ "$status" = 0 ] || [ "$result" = fault ] || result="stopped ($status)"
  local rate pace=-
  rate=$(awk -v r="$runs" -v s="$seconds" -v w="$workers" 'BEGIN { printf "%.1f", (s > 0 ? r / s / w : 0) }')
  [ -n "$started" ] && pace=$(printf '%s' "$started" | awk -v w="$workers" '{ printf "%.1f", $1 / $2 / w }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$runs" "$rate" "$pace" "$crash" "$leak" "$timeout" "$oom" "$result" \
    >>"$build_dir/fuzz-logs/summary.tsv"
  echo "fuzz: $name: $runs runs ($rate a second a worker, $pace after the start, $workers worker(s)); crashes $crash, leaks $leak," \
    "time-outs $timeout, out of memory $oom: $result"
}

# A process and everything it started, each held as it is found, so that it
# starts nothing new meanwhile.
held_tree() {
  local child
  kill -STOP "$1" 2>/dev/null || return 0
  echo "$1"
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do held_tree "$child"; done
}

# Ends a process and everything it started (libFuzzer's workers run under
# shells of its own). A worker that does not end when asked (one out of
# memory under the sanitizer can hang in its own exit) is killed after a few
# seconds, so no worker outlives its campaign.
kill_tree() {
  local pids pid state round alive
  pids=$(held_tree "$1")
  for pid in $pids; do
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
  done
  for round in $(seq 20); do
    alive=
    for pid in $pids; do
      state=$(ps -o stat= -p "$pid" 2>/dev/null || true)
      [ -n "$state" ] && [ "${state:0:1}" != Z ] && alive=1
    done
    [ -n "$alive" ] || return 0
    sleep 0.25
  done
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
}

# The first finding written into a folder after the mark, or nothing.
first_finding() {
  local findings=$1 mark=$2
  find "$findings" -maxdepth 1 -type f -newer "$mark" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -printf '%T@ %p\n' | sort -n | head -1 | cut -d' ' -f2-
}

# The inputs a campaign starts from, when the target bounds them (its first
# pass over them is a whole run of each, and a kept corpus grows): the seed
# set whole, then the kept corpus's newest inputs, then the other corpus
# folders' inputs in a fixed shuffle, up to the bound, linked into a folder of
# their own ($1); nothing is copied when all of them fit. Prints how many it
# took and of how many.
start_sample() {
  local into=$1 max=$2 seeds=$3 work=$4
  shift 4
  local have want total
  have=$(find "$seeds" -type f | wc -l)
  total=$((have + $(find "$work" "$@" -type f 2>/dev/null | wc -l)))
  if [ "$total" -le "$max" ]; then
    echo "$total $total"
    return 1
  fi
  rm -rf "$into"
  mkdir -p "$into"
  want=$((max > have ? max - have : 0))
  { find "$work" -maxdepth 1 -type f -printf '%T@ %p\n' | sort -rn | cut -d' ' -f2-
    find "$@" -type f 2>/dev/null | shuf --random-source=<(yes); } | head -n "$want" |
    while IFS= read -r f; do ln -f "$f" "$into/$(sha1sum <"$f" | cut -c1-40)" 2>/dev/null || cp "$f" "$into/"; done
  echo "$((have + $(find "$into" -type f | wc -l))) $total"
}

run_campaign() {
  local name=$1 exe=$2 seeds=$3 max_len=$4 dict=$5 start_max=$6 corpus=$7 seconds=$8
  local work=$build_dir/fuzz-corpus/$name findings=$build_dir/fuzz-findings/$name
  local log=$build_dir/fuzz-logs/$name.log
  mkdir -p "$work" "$findings" "$build_dir/fuzz-logs"
  local dirs=()
  for d in $corpus; do [ -d "$d" ] && dirs+=("$d"); done
  # A target that bounds its start writes what it finds into a fresh folder,
  # added to the kept corpus when the campaign ends.
  local into=$work read=("$work") fresh= sample=$build_dir/fuzz-start/$name counts
  if [ "$start_max" != - ] && counts=$(start_sample "$sample" "$start_max" "$seeds" "$work" "${dirs[@]}"); then
    fresh=$build_dir/fuzz-fresh/$name
    rm -rf "$fresh"
    mkdir -p "$fresh"
    into=$fresh
    read=()
    dirs=("$sample")
    echo "fuzz: $name starts from ${counts% *} of its ${counts#* } inputs (the seed set and a sample of the rest)"
  fi
  local dict_arg=()
  [ "$dict" != - ] && dict_arg=(-dict="$dict")
  local fork=()
  # In fork mode libFuzzer counts a worker's crash, time-out or running out
  # of memory and goes on unless told not to: each is a fault here.
  [ "${FUZZ_FORK:-1}" -gt 1 ] && fork=(-fork="$FUZZ_FORK" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  # The entropic schedule keeps every feature seen fewer than 256 times as
  # rare and looks each feature of every run up in that list: on the targets
  # that reach the whole PDF stack (70,000 features) a third of the time
  # went there. Features seen more than once leave it (the 100 rarest stay).
  local schedule=(-entropic_feature_frequency_threshold="${FUZZ_RARE_FREQ:-1}")
  echo "== fuzz $name for ${seconds}s (log: ${log#"$root"/})"
  local missing=()
  for d in $corpus; do [ -d "$d" ] || missing+=("$d"); done
  [ ${#missing[@]} = 0 ] || echo "fuzz: $name starts without ${missing[*]} (not found); from its seed set and the rest"
  local status=0 mark pid started=$SECONDS artifact=
  mark=$(mktemp)
  "$exe" -max_total_time="$seconds" -max_len="$max_len" -timeout="${FUZZ_TIMEOUT:-25}" \
    -rss_limit_mb="${FUZZ_RSS_MB:-3072}" -print_final_stats=1 -artifact_prefix="$findings/" \
    "${schedule[@]}" "${dict_arg[@]}" "${fork[@]}" "$into" "${read[@]}" "$seeds" "${dirs[@]}" >"$log" 2>&1 &
  pid=$!
  # In fork mode libFuzzer first runs the inputs it starts from through a
  # pass that writes the input of a crash, a time-out or running out of
  # memory and goes on without it: the campaign stops at the first finding
  # written, whoever wrote it.
  while kill -0 "$pid" 2>/dev/null; do
    artifact=$(first_finding "$findings" "$mark")
    if [ -n "$artifact" ]; then
      kill_tree "$pid"
      break
    fi
    sleep 2
  done
  wait "$pid" || status=$?
  if [ -n "$fresh" ]; then
    find "$fresh" -maxdepth 1 -type f -exec mv -f -t "$work" {} +
    rm -rf "$fresh" "$sample"
  fi
  [ -n "$artifact" ] || artifact=$(first_finding "$findings" "$mark")
  rm -f "$mark"
  summarise "$name" "$log" "$status" "$((SECONDS - started))" "$artifact"
  if [ -n "$artifact" ]; then
    keep_finding "$name" "$exe" "$seeds" "$artifact"
    return 1
  fi
  if [ $status != 0 ]; then
    echo "fuzz: $name stopped with status $status; see ${log#"$root"/}"
    return 1
  fi
}

merge_seeds() {
  local name=$1 exe=$2 seeds=$3
  local work=$build_dir/fuzz-corpus/$name pool=$build_dir/fuzz-merge/$name
  [ -d "$work" ] || { echo "fuzz-seeds: no campaign corpus for $name yet"; return 0; }
  rm -rf "$pool"
  mkdir -p "$pool"
  find "$work" -maxdepth 1 -type f -size -"$((${FUZZ_SEED_MAX:-8192} + 1))"c -exec cp -t "$pool" {} +
  local before after
  before=$(find "$seeds" -type f | wc -l)
  # New edges only (-use_counters=0): inputs that merely run known code more
  # often stay out, so the sets stay small.
  # An input that times out in the merge is written with the findings, not
  # into the working folder.
  mkdir -p "$build_dir/fuzz-findings/$name"
  "$exe" -merge=1 -use_counters=0 -timeout="${FUZZ_TIMEOUT:-25}" -artifact_prefix="$build_dir/fuzz-findings/$name/" \
    "$seeds" "$pool" \
    >"$build_dir/fuzz-logs/$name.merge.log" 2>&1
  # Then a greedy cover of the edges drops the campaign seeds that others make
  # redundant (named seeds and findings always stay).
  python3 "$root/fuzz/seed_cover.py" "$exe" "$seeds" "$build_dir/fuzz-merge/tmp"
  after=$(find "$seeds" -type f | wc -l)
  echo "fuzz-seeds: $name: $before -> $after seeds ($(du -sh "$seeds" | cut -f1))"
}

mode=$1
shift
case "$mode" in
  run)
    target=${1:-}
    seconds=${2:-60}
    if [[ "$target" =~ ^[0-9]+$ ]] && [ -z "${2:-}" ]; then seconds=$target; target=; fi
    if [ "${FUZZ_PREBUILT:-0}" != 1 ]; then
      configure
      build_targets "$target"
    fi
    failed=0
    mkdir -p "$build_dir/fuzz-logs"
    printf 'target\truns\truns/s/worker\tafter start\tcrashes\tleaks\ttimeouts\tooms\tresult\n' >"$build_dir/fuzz-logs/summary.tsv"
    mapfile -t chosen < <(targets "$target")
    # FUZZ_AT_ONCE targets fuzzed side by side (each with FUZZ_FORK workers);
    # each runs as long, so the oldest is waited for first.
    at_once=${FUZZ_AT_ONCE:-1}
    pids=()
    for row in "${chosen[@]}"; do
      IFS=$'\t' read -r name exe seeds max_len dict start_max corpus <<<"$row"
      if [ "$at_once" -le 1 ]; then
        run_campaign "$name" "$exe" "$seeds" "$max_len" "$dict" "$start_max" "$corpus" "$seconds" </dev/null || failed=1
        continue
      fi
      if [ ${#pids[@]} -ge "$at_once" ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
      fi
      # As in the loop above, run_campaign runs where a failure is an answer.
      run_campaign "$name" "$exe" "$seeds" "$max_len" "$dict" "$start_max" "$corpus" "$seconds" </dev/null || exit 1 &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    echo "== summary (${build_dir#"$root"/}/fuzz-logs/summary.tsv)"
    column -t -s $'\t' "$build_dir/fuzz-logs/summary.tsv" 2>/dev/null || cat "$build_dir/fuzz-logs/summary.tsv"
    exit $failed
    ;;
  seeds)
    configure
    build_targets "${1:-}"
    mkdir -p "$build_dir/fuzz-logs"
    while IFS=$'\t' read -r name exe seeds _; do
      merge_seeds "$name" "$exe" "$seeds" </dev/null
    done < <(targets "${1:-}")
    ;;
  *)
    echo "usage: campaign.sh run [TARGET] [SECONDS] | seeds [TARGET]" >&2
    exit 2
    ;;
esac
