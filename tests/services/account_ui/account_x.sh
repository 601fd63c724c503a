#!/bin/sh
# The real vxm in an X server (run under x_harness.sh, on the private session
# bus of private_keyring.sh) against the program of the account service's
# loopback fake: Settings > Account from the keyboard, the e-mail road typed
# with xdotool (the code read from the fake's mailbox), the profile read;
# after a restart the account is still signed in (its tokens in the keyring);
# without the service's address the fake sees no request at all.
# Usage: account_x.sh VXM FAKE [OUTDIR] (OUTDIR keeps the screenshots).
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
fakebin=$2
x_out_dir "${3:-}"
for tool in xdotool import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
pid=
fake=
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; touch "$work/stop"; wait $fake 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
"$fakebin" "$work" ada@example.com &
fake=$!
fake_listens() { [ -s "$work/base" ]; }
wait_for 60 fake_listens || { echo "the account fake did not start"; exit 1; }
base=$(cat "$work/base")
drawing="$work/account.svg"
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="50" height="40"/></svg>' > "$drawing"
mkdir -p "$XDG_CONFIG_HOME/vxm"

start_vxm() {  # name of the run
  "$vxm" "$drawing" > "$out/vxm-$1.out" 2>&1 &
  pid=$!
  win=$(wait_window "^account.svg") || { echo "no document window"; cat "$out/vxm-$1.out"; exit 1; }
  wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
}
open_settings() {
  timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.2
  xdotool key --clearmodifiers ctrl+comma
  settings=$(wait_window "^Settings$") || { echo "Settings did not open"; exit 1; }
  timeout 10 xdotool windowfocus --sync "$settings" 2>/dev/null || true
  wait_drawn "$settings" || { echo "Settings was never drawn"; exit 1; }
}
stop_vxm() {
  xdotool key --clearmodifiers Escape || true
  sleep 0.3
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# 1. Without the service's address: nothing leaves the machine.
start_vxm unset
open_settings
import -window root "$out/not-set-up.png"
stop_vxm
if [ -s "$work/requests" ]; then echo "requests without a service:"; cat "$work/requests"; exit 1; fi

# 2. The e-mail road, typed: Tab from the sidebar reaches the e-mail field.
printf '[General]\nVXMAccountServiceURL=%s\n%s\n' "$base" "$x_sample_opened" > "$XDG_CONFIG_HOME/vxm/defaults.ini"
start_vxm signin
open_settings
# A click in the e-mail field (the pane's first row under the logo and the
# text, at a fixed place in the 560 x 480 window) gives it the keyboard. Under
# load the pane can still be laying out when the window shows, so the click
# waits until the field's white face is painted at that place.
field=
field_shown() {
  eval "$(xdotool getwindowgeometry --shell "$settings")"
  fx=$((X + 287)); fy=$((Y + 172))
  import -window root -crop "1x1+$fx+$fy" -depth 8 txt:- 2>/dev/null | grep -qi "#FFFFFF"
}
wait_for 60 field_shown && field=1
[ -n "$field" ] || { import -window root "$out/no-field.png"; echo "the e-mail field never showed"; exit 1; }
click_to_type "$settings" "$fx" "$fy" || { echo "the click left the keyboard elsewhere"; exit 1; }
xdotool type --delay 20 "ada@example.com"
import -window root "$out/typed.png"
xdotool key Return
code_mailed() { [ -s "$work/code" ]; }
wait_for 60 code_mailed || true
[ -s "$work/code" ] || { echo "no code was mailed"; cat "$work/requests" || true; exit 1; }
# The code field takes the keyboard once the reply is in.
logged() { grep -q "$1" "$out/vxm-$2.out"; }
wait_for 60 logged "code sent" signin || { echo "the reply to the e-mail never came"; exit 1; }
# A key typed before the code field has the keyboard is lost on a loaded
# machine: the code is typed again over the field's text until the service
# is asked to verify it, three times at most.
verify_asked() { grep -q "email/verify" "$work/requests"; }
for attempt in 1 2 3; do
  wait_drawn "$settings" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$(cat "$work/code")"
  xdotool key Return
  wait_for 20 verify_asked && break
done
wait_for 60 logged "profile read" signin || true
import -window root "$out/signed-in.png"
grep -q "email/verify → 200, signed in" "$out/vxm-signin.out" || {
  echo "not signed in"; cat "$work/requests"; grep "^account: " "$out/vxm-signin.out"; exit 1; }
grep -q "profile read — 1 apps" "$out/vxm-signin.out" || { echo "no profile read"; exit 1; }
# The settings store writes its file a moment after a change.
recorded() { grep -q "VXMTelvarinAccount" "$XDG_CONFIG_HOME/vxm/defaults.ini"; }
wait_for 60 recorded || true
stop_vxm
grep -q "VXMTelvarinAccount" "$XDG_CONFIG_HOME/vxm/defaults.ini" || { echo "no account record"; exit 1; }
if grep -qi "token\|rt_" "$XDG_CONFIG_HOME/vxm/defaults.ini"; then echo "a secret in defaults.ini"; exit 1; fi

# 3. After a restart: still signed in (the profile is read with the kept session).
before=$(grep -c "POST account/signin" "$work/requests")
start_vxm restart
open_settings
wait_for 60 logged "profile read" restart || true
import -window root "$out/restarted.png"
grep -q "profile read — 1 apps" "$out/vxm-restart.out" || { echo "not signed in after the restart"; cat "$out/vxm-restart.out"; exit 1; }
[ "$(grep -c "POST account/signin" "$work/requests")" = "$before" ] || { echo "signed in again"; exit 1; }
stop_vxm
echo "account road passed"
