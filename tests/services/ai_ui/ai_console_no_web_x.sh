#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) whose web module cannot
# be opened: a library of its name without its entry comes first on the
# loader's path. F7 still shows the AI Console, the reason drawn where the
# transcript would be, and the program carries on without the web engine.
# Usage: ai_console_no_web_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool, import or convert.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool import convert; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
# ldconfig lives in /sbin, which a user's PATH may leave out.
zlib=$({ command -v ldconfig >/dev/null && ldconfig -p || /sbin/ldconfig -p; } 2>/dev/null | awk '/libz\.so\.1 / { print $NF; exit }')
[ -n "$zlib" ] || { echo "no libz.so.1 to stand in for the module"; exit 77; }
cp "$zlib" "$work/libvxm_web.so"
cat > "$work/dots.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
</svg>
SVG
LD_LIBRARY_PATH="$work" "$vxm" "$work/dots.svg" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^dots.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
focus_keys "$win" F7
palette=$(wait_window "^AI Console$") || { echo "F7 showed no AI Console"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$palette" || { echo "the AI Console was never drawn"; exit 1; }
kill -0 $pid 2>/dev/null || { echo "vxm ended"; cat "$out/vxm.out"; exit 1; }
grep -q 'libQt6WebEngineCore' /proc/$pid/maps && { echo "the web engine was loaded"; exit 1; }
# Below the palette's title, above the request field: the reason's text.
eval "$(xdotool getwindowgeometry --shell "$palette")"
import -window "$palette" "$out/palette.png"
convert "$out/palette.png" -crop "${WIDTH}x$((HEIGHT / 2))+0+40" +repage "$out/transcript.png"
colours=$(convert "$out/transcript.png" -format %k info:)
[ "$colours" -gt 2 ] || { echo "nothing drawn in the transcript's place ($colours colours)"; exit 1; }
# The window still answers.
xdotool key Escape
sleep 0.5
kill -0 $pid 2>/dev/null || { echo "vxm ended"; cat "$out/vxm.out"; exit 1; }
echo "the console shows the reason without the web engine"
