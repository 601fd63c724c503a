#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) on a private session
# bus that this script starts: a drawing opened, DoScript called with gdbus
# runs a JSX that makes a rectangle and answers "OK" and one that reads the
# document's name, Ctrl+S, xmllint reads
# the rectangle in the saved file; Check for Updates… answers in its box that
# no feed is set up; then, with outside control switched off
# in the settings, the same call answers the refusal text; last, a PDF signed
# twice opens with its signature badge in the status bar (read with tesseract).
# Usage: outside_control_x.sh VXM [SIGNED_PDF]. Skips (77) without the tools it
# needs; without SIGNED_PDF (no corpus) the badge step is left out.
set -eu
. "$(dirname "$0")/../xserver/x_wait.sh"
if [ "${VXM_OUTSIDE_PRIVATE_BUS:-}" != 1 ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session missing"; exit 77; }
  VXM_OUTSIDE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
vxm=$1
signed=${2:-}
for tool in xdotool xmllint gdbus import tesseract; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then { kill $pid && wait $pid; } 2>/dev/null || true; fi; rm -rf "$work"' EXIT
drawing="$work/outside.svg"
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
</svg>
SVG
script="app.activeDocument.pathItems.rectangle(-20, 200, 50, 30); ''"

launch() {
  "$vxm" "$drawing" > "$work/vxm.out" 2>&1 &
  pid=$!
  win=$(wait_window "^outside.svg") || { echo "no document window"; cat "$work/vxm.out"; exit 1; }
  wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
  wait_for 60 bus_name_owned || { echo "vxm did not take its bus name"; cat "$work/vxm.out"; exit 1; }
}
bus_name_owned() {
  owned=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner io.vxm.Editor 2>/dev/null || true)
  [ "$owned" = "(true,)" ]
}
do_script() {
  # gdbus writes non-ASCII text as "?" outside a UTF-8 locale.
  LC_ALL=C.UTF-8 gdbus call --session --timeout 60 --dest io.vxm.Editor --object-path /io/vxm/Editor \
    --method io.vxm.Editor.Control.DoScript "$script" ""
}

launch
answer=$(do_script)
echo "DoScript: $answer"
[ "$answer" = "('OK',)" ] || { echo "expected OK"; cat "$work/vxm.out"; exit 1; }
# The script reads the document's name as its window shows it.
name=$(script="app.activeDocument.name"; do_script)
echo "DoScript name: $name"
[ "$name" = "('outside.svg',)" ] || { echo "expected the document's name"; exit 1; }
rect_count() { xmllint --xpath "count(//*[local-name()='rect'])" "$drawing" 2>/dev/null || echo 0; }
two_rects() { [ "$(rect_count)" = 2 ]; }
save_until "$win" "$drawing" two_rects || true
xmllint --noout "$drawing"
count=$(rect_count)
echo "rectangles saved: $count"
[ "$count" = 2 ] || { echo "the script's rectangle is not in the saved file"; cat "$drawing"; exit 1; }

# vxm ▸ Check for Updates… from the keyboard (File's mnemonic, Left to the
# application menu, k steps down): with no feed set up it answers in its box.
box=
for k in 1 2 3; do
  timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.2
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  xdotool key Left
  sleep 0.3
  for s in $(seq 1 "$k"); do xdotool key Down; sleep 0.1; done
  xdotool key Return
  box=$(wait_window "^Check for Updates$" 10) && break
  xdotool key Escape
  sleep 0.3
done
[ -n "$box" ] || { echo "Check for Updates… showed no answer"; exit 1; }
read_box() {
  wait_drawn "$box" 10 "$work/updates.png" || import -window "$box" "$work/updates.png"
  said=$(tesseract "$work/updates.png" - 2>/dev/null | tr -s ' \n' '  ')
}
box_says() { read_box; case "$said" in *"no update service is set up"*) return 0 ;; *) return 1 ;; esac; }
wait_for 60 box_says || true
echo "Check for Updates… says: $said"
case "$said" in
  *"no update service is set up"*) ;;
  *) echo "Check for Updates… did not say that no update service is set up"; exit 1 ;;
esac
xdotool key Return
sleep 0.3
kill $pid
wait $pid 2>/dev/null || true
pid=

# Outside control switched off in the settings: the call is refused.
mkdir -p "$XDG_CONFIG_HOME/vxm"
printf '[General]\nVXMMCPExternalControl=false\n' >> "$XDG_CONFIG_HOME/vxm/defaults.ini"
launch
answer=$(do_script)
echo "DoScript switched off: $answer"
[ "$answer" = "('ERROR: external control is disabled in Settings \\u25b8 MCP Server.',)" ] ||
  [ "$answer" = "('ERROR: external control is disabled in Settings ▸ MCP Server.',)" ] ||
  { echo "expected the refusal text"; exit 1; }
count=$(xmllint --xpath "count(//*[local-name()='rect'])" "$drawing")
[ "$count" = 2 ] || { echo "a refused call changed the file"; exit 1; }
echo "ok"

# A PDF signed twice: once its signatures are checked, the status bar's badge
# reads "Signed … (2)" (or "Changed since signing … (2)"); tesseract may drop the ")".
[ -n "$signed" ] && [ -f "$signed" ] || { echo "no signed corpus file: badge step left out"; exit 0; }
cp "$signed" "$work/signed.pdf"
"$vxm" "$work/signed.pdf" > "$work/vxm-signed.out" 2>&1 &
pid=$!
win=$(wait_window "^signed.pdf") || { echo "the signed PDF opened no window"; cat "$work/vxm-signed.out"; exit 1; }
badge=
badge_read() {
  wait_drawn "$win" 10 || true
  import -window "$win" "$work/signed.png"
  # The status bar's text is small: read it at twice its size.
  convert "$work/signed.png" -resize 200% "$work/signed2.png" 2>/dev/null || cp "$work/signed.png" "$work/signed2.png"
  badge=$(tesseract "$work/signed2.png" - 2>/dev/null | tr -s ' \n' '  ')
  case "$badge" in *"Signed"*"(2"*|*"signing"*"(2"*) return 0 ;; esac
  badge=
  return 1
}
wait_for 90 badge_read || true
[ -n "$badge" ] || { echo "no signature badge read in the window"; tesseract "$work/signed2.png" - 2>/dev/null; exit 1; }
echo "signature badge read"
