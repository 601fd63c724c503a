#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) with a loopback
# backend: a drawing opened, the AI Console shown with F7 (Window > AI
# Console), a request typed and sent with Return; the backend's "insert"
# answer changes the canvas pixels and the saved drawing (xmllint, rsvg)
# holds the new artwork. Relaunched on the same private folders and the
# drawing reopened, the console reads its transcript back: the next request
# leaves the file holding both conversations in order.
# Usage: ai_console_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Launching loads no web engine; showing the console opens the web module,
# whose view draws the conversation.
# Skips (77) without xdotool, python3, import, convert, compare, xmllint or rsvg-convert.
set -eu
vxm=$1
out=${2:-$(mktemp -d)}
for tool in xdotool python3 import convert compare xmllint rsvg-convert; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'kill $pid $backend 2>/dev/null || true; cp -r "$work" "$out/work" 2>/dev/null; rm -rf "$work"' EXIT

cat > "$work/backend.py" <<'PY'
import json, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
seen = sys.argv[1]
class Handler(BaseHTTPRequestHandler):
    def reply(self, payload):
        data = json.dumps(payload).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self):
        self.reply({"model": "loopback-model"})
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        with open(seen, "a") as f:
            f.write(json.dumps({"path": self.path, "body": body}) + "\n")
        svg = '<circle id="ai-dot" cx="60" cy="200" r="30" fill="#1060e0"/>'
        self.reply({"content": json.dumps({"action": "insert", "svg": svg, "message": "Added a blue dot."})})
    def log_message(self, *args):
        pass
server = HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/backend.py" "$work/seen.jsonl" > "$work/port" &
backend=$!
for i in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
mkdir -p "$XDG_CONFIG_HOME/vxm"
cat > "$XDG_CONFIG_HOME/vxm/defaults.ini" <<INI
[General]
VXMFeedbackEndpoint=http://127.0.0.1:$port
VXMAIDebugPrompt=false
INI

drawing="$work/dots.svg"
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <g id="l1"><title>Layer 1</title><rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/></g>
</svg>
SVG

launch() {
  "$vxm" "$drawing" > "$out/vxm-$1.out" 2>&1 &
  pid=$!
  win=
  for i in $(seq 1 100); do
    win=$(xdotool search --name "^dots.svg" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    sleep 0.2
  done
  [ -n "$win" ] || { echo "no document window"; cat "$out/vxm-$1.out"; exit 1; }
  sleep 1.5
  # Launching loads no web engine: the transcript's web module comes with the console.
  if [ "$1" = 1 ] && grep -qE 'libvxm_web\.so|libQt6WebEngineCore' /proc/$pid/maps; then
    echo "the web engine was loaded at launch"; exit 1
  fi
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.3
  # A palette shown when the application quit comes back by itself.
  palette=$(xdotool search --onlyvisible --name "^AI Console$" 2>/dev/null | head -n 1 || true)
  [ -n "$palette" ] || xdotool key F7
  for i in $(seq 1 50); do
    palette=$(xdotool search --onlyvisible --name "^AI Console$" 2>/dev/null | head -n 1 || true)
    [ -n "$palette" ] && break
    sleep 0.1
  done
  [ -n "$palette" ] || { echo "F7 showed no AI Console"; exit 1; }
  grep -q 'libvxm_web\.so' /proc/$pid/maps || { echo "the console did not open the web module"; exit 1; }
  sleep 1
}

# The transcript's part of the console (above the request field), as drawn now.
transcript_shot() {
  import -window "$palette" "$out/palette-$1.png"
  convert "$out/palette-$1.png" -crop 100%x75%+0+0 +repage "$out/transcript-$1.png"
}

ask() {
  eval "$(xdotool getwindowgeometry --shell "$palette")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 22)) click 1
  sleep 0.4
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  for i in $(seq 1 100); do [ "$(wc -l < "$work/seen.jsonl" 2>/dev/null || echo 0)" -ge "$2" ] && break; sleep 0.1; done
  sleep 2
}

transcript="$XDG_DATA_HOME/vxm/aichats/$(printf '%s' "$drawing" | sha256sum | cut -c1-64).json"

launch 1
import -window "$win" "$out/before.png"
transcript_shot before
ask "a blue dot" 1
import -window "$win" "$out/after.png"
transcript_shot after
# The web view draws the conversation (the engine's pages draw without a shared GL context).
diff=$(compare -metric AE "$out/transcript-before.png" "$out/transcript-after.png" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || { echo "the transcript did not show the conversation"; exit 1; }
diff=$(compare -metric AE "$out/before.png" "$out/after.png" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || { echo "the canvas did not change"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key ctrl+s
sleep 2
grep -q 'ai-dot\|r="30"' "$drawing" || { echo "the saved drawing lacks the artwork"; cat "$drawing"; exit 1; }
xmllint --noout "$drawing"
rsvg-convert -o "$out/saved.png" "$drawing"
[ -f "$transcript" ] || { echo "no transcript file"; ls -la "$XDG_DATA_HOME/vxm/aichats" 2>&1 || true; exit 1; }
kill $pid; wait $pid 2>/dev/null || true
pid=

launch 2
ask "another dot" 2
import -window root "$out/relaunched.png"
python3 - "$transcript" <<'PY'
import json, sys
lines = json.load(open(sys.argv[1]))
texts = [(l["role"], l["text"]) for l in lines]
want = [("user", "a blue dot"), ("assistant", "Added a blue dot."), ("user", "another dot"), ("assistant", "Added a blue dot.")]
assert texts == want, texts
print("transcript back after the relaunch:", len(texts), "lines")
PY
