#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) with a loopback
# backend: a drawing opened, Window > AI Script Console opened from the
# keyboard, a request typed and sent with Return, the reply's script saved
# with Save to Scripts; the saved .jsx holds the reply's source and the
# backend saw the ingest key and the device id.
# Usage: script_console_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool, python3 or import.
set -eu
. "$(dirname "$0")/../../app/xserver/window_menu.sh"
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool python3 import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid $backend && wait $pid $backend; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
pid=
source_text='#target illustrator
var doc = app.activeDocument;
doc.pathItems.rectangle(10, 10, 40, 20);
$.writeln("Drew one box.");'

# The backend: answers every POST with the script and writes what it saw.
cat > "$work/backend.py" <<'PY'
import json, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
source, seen = open(sys.argv[1]).read(), sys.argv[2]
class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(seen, "a") as f:
            f.write(json.dumps({"path": self.path, "key": self.headers.get("X-Api-Key"),
                                "device": self.headers.get("X-Device-Id"), "body": json.loads(body)}) + "\n")
        reply = json.dumps({"content": json.dumps({"name": "One Box", "message": "Draws one box.", "source": source})})
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply.encode())))
        self.end_headers()
        self.wfile.write(reply.encode())
    def log_message(self, *args):
        pass
server = HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
printf '%s' "$source_text" > "$work/source.jsx"
python3 "$work/backend.py" "$work/source.jsx" "$work/seen.jsonl" > "$work/port" &
backend=$!
port_known() { [ -s "$work/port" ]; }
wait_for 60 port_known || { echo "the loopback backend did not start"; exit 1; }
port=$(cat "$work/port")
mkdir -p "$XDG_CONFIG_HOME/vxm"
cat > "$XDG_CONFIG_HOME/vxm/defaults.ini" <<INI
[General]
VXMFeedbackEndpoint=http://127.0.0.1:$port
VXMFeedbackIngestKey=00112233445566778899aabbccddeeff
$x_sample_opened
INI

drawing="$work/boxes.svg"
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <g id="l1"><title>Layer 1</title><rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/></g>
</svg>
SVG
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^boxes.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }

# Window > AI Script Console from the keyboard: the menu by its mnemonic,
# then k steps down and Return, until the palette shows (a palette toggled on
# the way is toggled off again by the same steps).
palette=$(window_menu_palette "$win" "^AI Script Console$" 50 34) || palette=
[ -n "$palette" ] || { echo "Window > AI Script Console showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the AI Script Console was never drawn"; exit 1; }
import -window root "$out/console.png"

# The prompt field: the left of the bottom row, typed into once the click has
# brought the keyboard to the console.
eval "$(xdotool getwindowgeometry --shell "$palette")"
click_prompt() {
  click_to_type "$palette" $((X + 80)) $((Y + HEIGHT - 22)) || { echo "the click left the keyboard elsewhere"; exit 1; }
}
click_prompt
xdotool type --delay 20 "draw one box"
xdotool key Return
asked() { [ -s "$work/seen.jsonl" ]; }
wait_for 60 asked || { echo "the backend saw no request"; exit 1; }
# The reply shown: the console painted anew and still.
wait_changed "$palette" "$out/console.png" || true
import -window root "$out/reply.png"
# Save to Scripts: two steps back from the prompt (Copy, then Save), then Space.
click_prompt
xdotool key shift+Tab
sleep 0.2
xdotool key shift+Tab
sleep 0.2
xdotool key space
saved="$XDG_DATA_HOME/vxm/Scripts/One Box.jsx"
saved_whole() { cmp -s "$work/source.jsx" "$saved"; }
wait_for 60 saved_whole || true
import -window root "$out/saved.png"
[ -f "$saved" ] || { echo "no saved script"; ls -la "$XDG_DATA_HOME/vxm/Scripts" 2>&1 || true; exit 1; }
cmp "$work/source.jsx" "$saved" || { echo "the saved script is not the reply's source"; exit 1; }
python3 - "$work/seen.jsonl" <<'PY'
import json, sys
seen = [json.loads(l) for l in open(sys.argv[1])]
first = seen[0]
assert first["path"] == "/ai/script", first["path"]
assert first["key"] == "00112233445566778899aabbccddeeff", "no ingest key"
assert first["device"] and first["device"] == first["device"].upper() and len(first["device"]) == 36, first["device"]
assert first["body"]["user"].endswith("Script request: draw one box"), first["body"]["user"]
assert first["body"]["purpose"] == "script" and first["body"]["system_custom"] is True
print("backend saw", len(seen), "request(s) with both headers")
PY
echo "saved $(wc -c < "$saved") bytes"
