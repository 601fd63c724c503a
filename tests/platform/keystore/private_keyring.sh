#!/bin/sh
# Runs a test program on a private session bus with a throw-away keyring:
# HOME and the XDG folders point into a temporary folder before the bus
# starts (its services inherit them), gnome-keyring-daemon creates and
# unlocks a login keyring there, and nothing touches the user's own keyring.
# Exits 77 (skipped) when the bus or the keyring daemon is not installed.
set -eu
for tool in dbus-run-session gnome-keyring-daemon; do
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
exec dbus-run-session -- sh -c '
  printf "throw-away" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
