#!/bin/sh
# Runs a test program in a real X server: a private home, XDG and runtime
# folders, the xcb platform, and xvfb-run at 1600 x 1000 (VXM_X_SCREEN, as
# WxHxDEPTH, for another screen). Skips (77) when xvfb-run or xdotool is missing.
set -eu
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/state" "$root/cache" "$root/run"
chmod 700 "$root/run"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" \
       QT_QPA_PLATFORM=xcb VXM_X_HARNESS=1
unset WAYLAND_DISPLAY SESSION_MANAGER || true
xvfb-run -a -s "-screen 0 ${VXM_X_SCREEN:-1600x1000x24}" "$@"
