#!/bin/sh
# The real vxm in an X server (run under x_harness.sh) with a loopback
# feedback backend, three launches, each with a pending crash file:
#   1. an address and an ingest key in defaults.ini: one POST /report (type
#      "error", channel "native-crash", the key in X-Api-Key, no X-Device-Id)
#      and one GET /health; the key has left defaults.ini;
#   2. VXMSendDiagnosticLogs false: only GET /health;
#   3. no address: no request at all.
# Usage: launch_reports_x.sh VXM. Skips (77) without python3.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
command -v python3 >/dev/null || { echo "python3 missing"; exit 77; }
work=$(mktemp -d)
pid=
backend=
trap '{ kill $pid $backend && wait $pid $backend; } 2>/dev/null || true; rm -rf "$work"' EXIT
# No session bus: the key store is the process's memory, never the user's keyring.
unset DBUS_SESSION_BUS_ADDRESS || true

cat > "$work/backend.py" <<'PY'
import json, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
seen = sys.argv[1]
class Handler(BaseHTTPRequestHandler):
    def record(self, body):
        with open(seen, "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "key": self.headers.get("X-Api-Key"), "device": self.headers.get("X-Device-Id"),
                                "body": body}) + "\n")
    def answer(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(json.loads(body))
        self.answer()
    def do_GET(self):
        self.record(None)
        self.answer()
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
mkdir -p "$XDG_CONFIG_HOME/vxm" "$XDG_STATE_HOME/vxm"
ini="$XDG_CONFIG_HOME/vxm/defaults.ini"

# One launch: waits until want requests arrived (or SECONDS, 60 unless
# given), then 2 s more for any that should not come, and quits.
seen_at_least() { [ "$(wc -l < "$work/seen.jsonl")" -ge "$1" ]; }
launch() {  # want [SECONDS]
  want=$1
  : > "$work/seen.jsonl"
  printf 'NATIVE SIGNAL 11\nsignal backtrace:\nframe 0\n' > "$XDG_STATE_HOME/vxm/pending_crash.txt"
  "$vxm" > "$work/vxm.out" 2>&1 &
  pid=$!
  wait_for "${2:-60}" seen_at_least "$want" || true
  sleep 2
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  pid=
}
check() {
  python3 - "$work/seen.jsonl" "$@" <<'PY'
import json, sys
seen = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
mode = sys.argv[2]
reports = [s for s in seen if s["method"] == "POST" and s["path"] == "/report"]
health = [s for s in seen if s["method"] == "GET" and s["path"] == "/health"]
def fail(why):
    print("FAIL (%s): %s\n%s" % (mode, why, json.dumps(seen, indent=1)))
    sys.exit(1)
if mode == "configured":
    if len(reports) != 1: fail("%d reports" % len(reports))
    r = reports[0]
    if r["body"]["type"] != "error": fail("type")
    if r["body"]["context"]["channel"] != "native-crash": fail("channel")
    if not r["body"]["message"].startswith("native crash: NATIVE SIGNAL 11"): fail("message")
    if r["key"] != sys.argv[3]: fail("key %r" % r["key"])
    if r["device"] is not None: fail("a device id was sent")
    if len(health) != 1: fail("%d health checks" % len(health))
elif mode == "switched-off":
    if reports: fail("reports sent")
    if len(health) != 1: fail("%d health checks" % len(health))
else:
    if seen: fail("traffic without an address")
PY
}

key=00112233445566778899aabbccddeeff
printf '[General]\nVXMFeedbackEndpoint=http://127.0.0.1:%s\nVXMFeedbackIngestKey=%s\n' "$port" "$key" > "$ini"
launch 2
check configured "$key"
if grep -q "$key" "$ini"; then echo "FAIL: the ingest key is still in defaults.ini"; cat "$ini"; exit 1; fi

# The key lived in the memory store of that run: give it again.
printf '[General]\nVXMFeedbackEndpoint=http://127.0.0.1:%s\nVXMFeedbackIngestKey=%s\nVXMSendDiagnosticLogs=false\n' \
  "$port" "$key" > "$ini"
launch 1
check switched-off

printf '[General]\n' > "$ini"
launch 99 25 || true
check none
[ ! -e "$XDG_STATE_HOME/vxm/pending_crash.txt" ] || { echo "FAIL: the crash file stayed"; exit 1; }
echo "ok"
