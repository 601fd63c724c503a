#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing of two
# shapes opened, everything selected with Ctrl+A, Object > New Symbol chosen
# by its mnemonics (Alt+O, N), Ctrl+S; xmllint then reads a symbol and a use
# of it in the saved file. Usage: new_symbol_x.sh VXM OUTDIR. Skips (77)
# without xdotool, xmllint or import.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
drawing="$work/shapes.svg"
cat > "$drawing" <<'EOF2'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
  <circle id="c1" cx="200" cy="150" r="30" fill="#2040c0"/>
</svg>
EOF2
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^shapes.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers alt+o
import -window root "$out/object_menu.png"
xdotool key n
counts() {
  symbols=$(xmllint --xpath "count(//*[local-name()='symbol'])" "$drawing" 2>/dev/null || echo 0)
  uses=$(xmllint --xpath "count(//*[local-name()='use'])" "$drawing" 2>/dev/null || echo 0)
}
made() { counts; [ "$symbols" -ge 1 ] && [ "$uses" -ge 1 ]; }
save_until "$win" "$drawing" made || true
import -window root "$out/after_new_symbol.png"
counts
echo "symbols: $symbols, uses: $uses"
[ "$symbols" -ge 1 ] && [ "$uses" -ge 1 ] || { echo "New Symbol did not reach the saved file"; cat "$drawing"; exit 1; }
