#!/bin/sh
# Runs a test program on a private session bus with a throw-away keyring:
# HOME and the XDG folders point into a temporary folder before the bus
# starts (its services inherit them), gnome-keyring-daemon creates and
# unlocks a login keyring there, and nothing touches the user's own keyring.
# Exits 77 (skipped) when the bus or the keyring daemon is not installed.
set -eu
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (./dev setup installs it)"
    exit 77
  fi
done
root=$(mktemp -d "${TMPDIR:-/tmp}/vxm-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/config" "$root/data" "$root/run"
chmod 700 "$root/run"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run"
export VXM_TEST_PRIVATE_KEYRING=1
unset DBUS_SESSION_BUS_ADDRESS
# A session bus that starts no service by itself: only the daemon started
# below answers, and no helper is left behind when the session ends.
cat >"$root/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$root/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# The daemon runs in the foreground of the session, so it is there for the
# whole test, which starts once the daemon owns the Secret Service name. The
# session's output goes to a file shown at the end, so that nothing started
# in the session can hold the caller's output open.
dbus-run-session --config-file="$root/session.conf" -- sh -c '
  printf "throw-away" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 200 ]; then
      echo "the keyring daemon did not start" >&2
      kill "$keyring" 2>/dev/null
      exit 1
    fi
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null
  wait "$keyring" 2>/dev/null
  exit "$status"' sh "$@" >"$root/output" 2>&1 && status=0 || status=$?
cat "$root/output"
exit "$status"
