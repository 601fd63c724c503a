#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) with a loopback
# feedback backend that is stopped at first: Help > Send Feedback... through
# xdotool, a message and Return; the line reads "queued" and the outbox holds
# a file; the backend started on the same port, the report arrives and the
# line reads "sent" within the back-off (first retry after 15 s). Then a
# message left queued at quit leaves at the next launch and its line turns
# sent.
# Usage: feedback_chat_x.sh VXM. Skips (77) without python3.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
command -v python3 >/dev/null || { echo "python3 missing"; exit 77; }
work=$(mktemp -d)
pid=
backend=
trap '{ kill $pid $backend && wait $pid $backend; } 2>/dev/null || true; rm -rf "$work"' EXIT
unset DBUS_SESSION_BUS_ADDRESS || true

cat > "$work/backend.py" <<'PY'
import json, socket, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
seen, port = sys.argv[1], int(sys.argv[2])
class Handler(BaseHTTPRequestHandler):
    def answer(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(seen, "a") as f:
            f.write(json.dumps({"path": self.path, "body": json.loads(body)}) + "\n")
        self.answer()
    def do_GET(self):
        self.answer()
    def log_message(self, *args):
        pass
if port == 0:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1], flush=True)
    s.close()
    sys.exit(0)
HTTPServer.allow_reuse_address = True
HTTPServer(("127.0.0.1", port), Handler).serve_forever()
PY
port=$(python3 "$work/backend.py" "$work/seen.jsonl" 0)
mkdir -p "$XDG_CONFIG_HOME/vxm"
cat > "$XDG_CONFIG_HOME/vxm/defaults.ini" <<INI
[General]
VXMFeedbackEndpoint=http://127.0.0.1:$port
VXMSendDiagnosticLogs=false
$x_sample_opened
INI
outbox="$XDG_DATA_HOME/vxm/feedback-outbox"
drawing="$work/note.svg"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="50" height="40"/></svg>\n' > "$drawing"

"$vxm" "$drawing" > "$work/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^note.svg") || { echo "no document window"; cat "$work/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }

# Help > Send Feedback...: the Help menu from the keyboard; its first item
# (selected on opening) is the help, the feedback item comes next.
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.3
xdotool key alt+h
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Return
palette=$(wait_window "^Feedback") || { echo "Help > Send Feedback... showed no palette"; cat "$work/vxm.out"; exit 1; }
wait_drawn "$palette" || { echo "the Feedback palette was never drawn"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$palette")"
# The composer lies above the button row at the bottom; it is typed into once
# the click has brought the keyboard to the palette.
click_to_type "$palette" $((X + WIDTH / 2)) $((Y + HEIGHT - 72)) || { echo "the click left the keyboard elsewhere"; exit 1; }
xdotool type --delay 20 "hello from xvfb"
xdotool key Return

# Offline: the report waits in the outbox and the line says so.
queued_file() { [ -n "$(ls "$outbox" 2>/dev/null | grep '\.json$' || true)" ]; }
wait_for 60 queued_file || true
[ -n "$(ls "$outbox" 2>/dev/null | grep '\.json$' || true)" ] || { echo "no file in the outbox"; exit 1; }
history() {
  python3 - "$XDG_CONFIG_HOME/vxm/defaults.ini" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
m = re.search(r'^VXMFeedbackChatHistory=(.*)$', text, re.M)
print(m.group(1) if m else "")
PY
}
line_queued() { history | grep -q 'queued.\{0,4\}true'; }
wait_for 60 line_queued || true
history | grep -q 'hello from xvfb' || { echo "no history line"; history; exit 1; }
history | grep -q 'queued.\{0,4\}true' || { echo "the line is not queued"; history; exit 1; }

# The backend starts: the report arrives within the back-off and the line turns sent.
python3 "$work/backend.py" "$work/seen.jsonl" "$port" &
backend=$!
arrived() { grep -q "$1" "$work/seen.jsonl" 2>/dev/null; }
# The first retry comes 15 s after the failed send, later ones further apart.
wait_for 120 arrived 'hello from xvfb' || true
grep -q 'hello from xvfb' "$work/seen.jsonl" 2>/dev/null || { echo "the report never arrived"; exit 1; }
line_sent() { history | grep -q 'ok.\{0,4\}true'; }
wait_for 60 line_sent || true
history | grep -q 'ok.\{0,4\}true' || { echo "the line did not turn sent"; history; exit 1; }
[ -z "$(ls "$outbox" 2>/dev/null | grep '\.json$' || true)" ] || { echo "the outbox kept the file"; exit 1; }

# A message written while the backend is down, then the application quits:
# at the next launch the stored report leaves and its line turns sent.
kill $backend; wait $backend 2>/dev/null || true
backend=
eval "$(xdotool getwindowgeometry --shell "$palette")"
click_to_type "$palette" $((X + WIDTH / 2)) $((Y + HEIGHT - 72)) || { echo "the click left the keyboard elsewhere"; exit 1; }
xdotool type --delay 20 "left for the next launch"
xdotool key Return
second_queued() { queued_file && history | grep -q 'next launch'; }
wait_for 60 second_queued || true
[ -n "$(ls "$outbox" 2>/dev/null | grep '\.json$' || true)" ] || { echo "no file in the outbox (second)"; exit 1; }
history | grep -q 'next launch' || { echo "no history line (second)"; history; exit 1; }
kill $pid; wait $pid 2>/dev/null || true
pid=
python3 "$work/backend.py" "$work/seen.jsonl" "$port" &
backend=$!
"$vxm" "$drawing" > "$work/vxm2.out" 2>&1 &
pid=$!
wait_for 120 arrived 'left for the next launch' || true
grep -q 'left for the next launch' "$work/seen.jsonl" 2>/dev/null || { echo "the stored report did not leave"; exit 1; }
cat > "$work/last_ok.py" <<'PY'
import json, re, sys
raw = sys.stdin.read().strip().strip('"')
m = re.match(r"^@ByteArray\((.*)\)$", raw)
text = (m.group(1) if m else raw).replace('\\"', '"')
lines = json.loads(text)
print("yes" if lines and lines[-1].get("ok") is True and lines[-1]["text"] == "left for the next launch" else "no")
PY
last_ok() {
  history | python3 "$work/last_ok.py" 2>/dev/null || echo no
}
last_sent() { [ "$(last_ok)" = yes ]; }
wait_for 60 last_sent || true
[ "$(last_ok)" = yes ] || { echo "the earlier run's line did not turn sent"; history; exit 1; }
kill $pid; wait $pid 2>/dev/null || true
pid=
echo "feedback chat under X: queued, then sent; a report stored at quit left at the next launch"
