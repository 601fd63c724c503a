#!/bin/sh
# Runs a test program on a private session bus with a throw-away keyring:
# HOME and the XDG folders point into a temporary folder before the bus
# starts (its services inherit them), gnome-keyring-daemon creates and
# unlocks a login keyring there, and nothing touches the user's own keyring.
# Exits 77 (skipped) when the bus or the keyring daemon is not installed.
#
# With VXM_KEYRING_NEW=1 the keyring starts empty, as on a first login
# without one: the first key stored makes the daemon ask for the new
# keyring's password through the desktop's own prompter (gcr-prompter, a
# window on DISPLAY, started by the bus when the daemon asks for it; the run
# goes under x_harness.sh). The test answers that window as a user would;
# VXM_TEST_NEW_KEYRING=1 tells it so. Exits 77 without the prompter or a
# display.
set -eu
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (./dev setup installs it)"
    exit 77
  fi
done
new=${VXM_KEYRING_NEW:-}
prompter=/usr/libexec/gcr-prompter
if [ "$new" = 1 ]; then
  [ -x "$prompter" ] || { echo "skipped: $prompter is not installed (package gcr)"; exit 77; }
  [ -n "${DISPLAY:-}" ] || { echo "skipped: the new keyring's prompt needs a display (run under x_harness.sh)"; exit 77; }
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vxm-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/config" "$root/data" "$root/run"
chmod 700 "$root/run"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run"
export VXM_TEST_PRIVATE_KEYRING=1
unset DBUS_SESSION_BUS_ADDRESS
# The one service the bus may start: the prompter, for a new keyring.
mkdir -p "$root/services"
services=
unlock=--unlock
if [ "$new" = 1 ]; then
  printf '[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=%s\n' "$prompter" \
    >"$root/services/org.gnome.keyring.SystemPrompter.service"
  services="<servicedir>$root/services</servicedir>"
  unlock=
  export VXM_TEST_NEW_KEYRING=1
fi
# A session bus that starts no service by itself (but the prompter of a new
# keyring): only the daemon started below answers, and no helper is left
# behind when the session ends.
cat >"$root/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$root/run</listen>
  $services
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
export VXM_KEYRING_UNLOCK="$unlock"
dbus-run-session --config-file="$root/session.conf" -- sh -c '
  if [ -n "$VXM_KEYRING_UNLOCK" ]; then
    printf "throw-away" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  else
    gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null 2>&1 &
  fi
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
