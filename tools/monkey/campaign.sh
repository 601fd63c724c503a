#!/usr/bin/env bash
# The random walk under the sanitizers, run through ./dev:
#   ./dev monkey [SECONDS] [SEED...]   build vxm with AddressSanitizer and
#                                      UndefinedBehaviorSanitizer and walk it
#                                      for SECONDS (default 300) per SEED
#                                      (default: one taken from the clock)
# The build has a folder of its own, MONKEY_BUILD_DIR (default build-monkey),
# holding only vxm, what it links and the walk's driver, with line tables for
# the reports' stack traces and no other debug information. Environment:
# MONKEY_HANG (the hang bound, seconds, default 5), MONKEY_JOBS (seeds walked
# at once, default 1), MONKEY_OUT (keep every walk's folder below it),
# MONKEY_MIX (menus: the menus mix of events, tools/monkey/README.md),
# MONKEY_SANITIZER (thread: ThreadSanitizer in place of the address and
# undefined-behaviour sanitizers, in build-monkey-tsan, for a fault that
# depends on timing), JOBS (build jobs, default 3).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
case ${MONKEY_SANITIZER:-address} in
  address) sanitizers=address,undefined default_dir=build-monkey ;;
  thread) sanitizers=thread default_dir=build-monkey-tsan ;;
  *) echo "MONKEY_SANITIZER: address or thread" >&2; exit 2 ;;
esac
build_dir=${MONKEY_BUILD_DIR:-$root/$default_dir}
seconds=${1:-300}
[ $# -gt 0 ] && shift
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=($(( $(date +%s) % 1000000 )))

san="-fsanitize=$sanitizers -fno-omit-frame-pointer"
if [ ! -f "$build_dir/build.ninja" ]; then
  # CI=true: the GCC heap setting of the small machines; the debug
  # information is named here (line tables only).
  CI=true cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXM_DEBUG_INFO=lines \
    -DVXM_LIBRARY_OPTIMIZE=OFF -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers" >/dev/null
fi
cmake --build "$build_dir" -j "${JOBS:-3}" --target vxm vxm_monkey
echo "monkey: the sanitizer build takes $(du -sh "$build_dir" | cut -f1) in $build_dir"
exec "$root/tools/monkey/monkey.sh" --hang-seconds "${MONKEY_HANG:-5}" "$build_dir/tools/vxm_monkey" \
  "$build_dir/app/vxm" "$seconds" "${seeds[@]}"
