#!/bin/sh
# Runs a test program as x_harness.sh does, inside a session bus of its own
# (dbus-run-session), so that vxm and the walk meet on the accessibility bus
# it starts on demand. Skips (77) without dbus-run-session or the
# accessibility bus launcher.
set -eu
command -v dbus-run-session >/dev/null || { echo "dbus-run-session missing"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || [ -x /usr/lib/at-spi2-core/at-spi-bus-launcher ] ||
  { echo "the accessibility bus (at-spi2-core) is missing"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
export VXM_WALK_HARNESS=1
exec "$here/x_harness.sh" dbus-run-session -- "$@"
