#!/usr/bin/env bash
# module_symbols.sh MODULE PROGRAM: every symbol the module needs (its
# undefined, non-weak dynamic symbols) is defined by the program that opens it,
# by a library the program loads with it (the project's own, in a build that
# makes them shared) or by one of the module's own needed libraries. A missing one would make the
# module fail to open for the user; this names each with its C++ name.
set -euo pipefail
module=$1
program=$2
names() { sed 's/@.*//' | sort -u; }
needed=$(nm -D --undefined-only "$module" | awk '$1 == "U" { print $2 }' | names)
[ -n "$needed" ] || { echo "no undefined symbol in $module: not a module of this build?"; exit 1; }
defined=$({
  nm -D --defined-only "$program"
  { ldd "$program"; ldd "$module"; } | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | while read -r lib; do nm -D --defined-only "$lib"; done
} | awk 'NF >= 3 { print $3 }' | names)
missing=$(comm -23 <(printf '%s\n' "$needed") <(printf '%s\n' "$defined"))
if [ -n "$missing" ]; then
  echo "$(basename "$module") needs symbols that neither $(basename "$program") nor its libraries define:"
  printf '%s\n' "$missing" | c++filt | sed 's/^/  /'
  exit 1
fi
echo "$(basename "$module"): $(printf '%s\n' "$needed" | wc -l) symbols, all defined"
