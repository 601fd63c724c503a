#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing of two
# shapes opened, everything selected with Ctrl+A, Object > New Symbol chosen
# by its mnemonics (Alt+O, N), Ctrl+S; xmllint then reads a symbol and a use
# of it in the saved file. Usage: new_symbol_x.sh VXM OUTDIR. Skips (77)
# without xdotool, xmllint or import.
set -eu
vxm=$1
out=${2:-$(mktemp -d)}
for tool in xdotool xmllint import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
drawing="$work/shapes.svg"
cat > "$drawing" <<'EOF2'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
  <circle id="c1" cx="200" cy="150" r="30" fill="#2040c0"/>
</svg>
EOF2
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

win=
for i in $(seq 1 100); do
  win=$(xdotool search --name "^shapes.svg" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
xdotool key --clearmodifiers ctrl+a
sleep 0.5
xdotool key --clearmodifiers alt+o
sleep 0.5
import -window root "$out/object_menu.png"
xdotool key n
sleep 1.5
import -window root "$out/after_new_symbol.png"
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+s
sleep 2
symbols=$(xmllint --xpath "count(//*[local-name()='symbol'])" "$drawing")
uses=$(xmllint --xpath "count(//*[local-name()='use'])" "$drawing")
echo "symbols: $symbols, uses: $uses"
[ "$symbols" -ge 1 ] && [ "$uses" -ge 1 ] || { echo "New Symbol did not reach the saved file"; cat "$drawing"; exit 1; }
