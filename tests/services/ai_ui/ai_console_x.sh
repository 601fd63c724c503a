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
# whose view draws the conversation, again when the page's process ends.
# Skips (77) without xdotool, python3, import, convert, compare, xmllint or rsvg-convert.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool python3 import convert compare xmllint rsvg-convert; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'x_rc=$?; { kill $pid $backend && wait $pid $backend; } 2>/dev/null || true; cp -r "$work" "$out/work" 2>/dev/null; rm -rf "$work"; x_out_done $x_rc' EXIT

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
port_known() { [ -s "$work/port" ]; }
wait_for 60 port_known || { echo "the loopback backend did not start"; exit 1; }
port=$(cat "$work/port")
mkdir -p "$XDG_CONFIG_HOME/vxm"
# Only the drawing's window comes up (x_sample_opened): the console follows the
# active document, which must be the drawing.
cat > "$XDG_CONFIG_HOME/vxm/defaults.ini" <<INI
[General]
VXMFeedbackEndpoint=http://127.0.0.1:$port
VXMAIDebugPrompt=false
$x_sample_opened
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
  win=$(wait_window "^dots.svg") || { echo "no document window"; cat "$out/vxm-$1.out"; exit 1; }
  wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
  ! x_sample_shown "$out/vxm-$1.out" || { echo "the first-launch sample opened"; exit 1; }
  # Launching loads no web engine: the transcript's web module comes with the console.
  if [ "$1" = 1 ] && grep -qE 'libvxm_web\.so|libQt6WebEngineCore' /proc/$pid/maps; then
    echo "the web engine was loaded at launch"; exit 1
  fi
  timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
  # A palette shown when the application quit comes back by itself.
  palette=$(wait_window "^AI Console$" 5) || { xdotool key F7; palette=$(wait_window "^AI Console$") || palette=; }
  [ -n "$palette" ] || { echo "F7 showed no AI Console"; exit 1; }
  web_module() { grep -q 'libvxm_web\.so' /proc/$pid/maps; }
  wait_for 60 web_module || { echo "the console did not open the web module"; exit 1; }
  wait_drawn "$palette" || { echo "the AI Console was never drawn"; exit 1; }
}

# The web engine's own processes are vxm's children; a page's process is one of theirs.
page_processes() {
  ps -eo pid=,ppid= | awk -v app=$pid '{ parent[$1] = $2 } END {
    for (p in parent) if (parent[p] != app && parent[parent[p]] == app) print p }'
}
web_processes() {
  ps -o pid,ppid,nlwp,stat,etime,args -p "$(printf '%s\n' $pid $(pgrep -P $pid) $(page_processes) | paste -sd, -)" | cut -c1-120
}

# The requests the backend has seen.
seen() { { wc -l < "$work/seen.jsonl"; } 2>/dev/null || echo 0; }
seen_at_least() { [ "$(seen)" -ge "$1" ]; }
# The transcript's lines, as Python reads them (nothing while it is missing or half written).
lines() { python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$transcript" 2>/dev/null || echo 0; }
lines_at_least() { [ "$(lines)" -ge "$1" ]; }

# The transcript's part of the console (above the request field), as drawn now.
transcript_shot() {
  import -window "$palette" "$out/palette-$1.png"
  convert "$out/palette-$1.png" -crop 100%x75%+0+0 +repage "$out/transcript-$1.png"
}
# Whether the transcript drawn now differs from the one before the request.
transcript_shows() {
  transcript_shot after
  diff=$(compare -metric AE "$out/transcript-before.png" "$out/transcript-after.png" null: 2>&1 || true)
  [ "${diff%% *}" != "0" ]
}

# The request is typed once the click in the field has brought the keyboard to the console (before that,
# letters go to the document window as tool keys). A click, key or typed letter can still be lost on a
# loaded machine: the request is typed again over the field's whole text (so a half-typed one is replaced)
# until the backend sees it, three times at most.
ask() {
  eval "$(xdotool getwindowgeometry --shell "$palette")"
  for attempt in 1 2 3; do
    click_to_type "$palette" $((X + WIDTH / 2)) $((Y + HEIGHT - 22)) || continue
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_for 30 seen_at_least "$2" && break
  done
  seen_at_least "$2" || { echo "the backend saw no request $2"; exit 1; }
  # The request and its answer, two lines each, reach the transcript.
  wait_for 60 lines_at_least $(($2 * 2)) || true
}

transcript="$XDG_DATA_HOME/vxm/aichats/$(printf '%s' "$drawing" | sha256sum | cut -c1-64).json"

launch 1
import -window "$win" "$out/before.png"
transcript_shot before
ask "a blue dot" 1
wait_changed "$win" "$out/before.png" || true
import -window "$win" "$out/after.png"
# The web view draws the conversation (the engine's pages draw without a shared GL context),
# once its page has laid it out.
wait_for 120 transcript_shows || true
diff=$(compare -metric AE "$out/transcript-before.png" "$out/transcript-after.png" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || {
  echo "the transcript did not show the conversation (transcript file: $(lines) lines); the web engine's processes:"
  web_processes
  echo "the application said:"
  tail -n 40 "$out/vxm-1.out"
  exit 1
}
diff=$(compare -metric AE "$out/before.png" "$out/after.png" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || { echo "the canvas did not change"; exit 1; }
# The page's process ended under the view (as the system ends one short of memory): the transcript is
# drawn again as it was.
killed=$(page_processes)
[ -n "$killed" ] || { echo "no page process under vxm"; ps -eo pid,ppid,args | grep -i webengine; exit 1; }
kill -9 $killed
reloaded() { [ -n "$(page_processes | grep -vxF "$killed")" ]; }
wait_for 60 reloaded || { echo "the page was not loaded again after its process ended"; tail -n 5 "$out/vxm-1.out"; exit 1; }
transcript_back() {
  transcript_shot back
  diff=$(compare -metric AE "$out/transcript-after.png" "$out/transcript-back.png" null: 2>&1 || true)
  [ "${diff%% *}" = "0" ]
}
wait_for 60 transcript_back || {
  echo "the transcript was not drawn again after its page's process ended; the application said:"
  tail -n 5 "$out/vxm-1.out"
  exit 1
}
has_dot() { grep -q 'ai-dot\|r="30"' "$drawing"; }
save_until "$win" "$drawing" has_dot || true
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
