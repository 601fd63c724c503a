#!/bin/sh
# Runs a test program in a real X server: a private home, XDG and runtime
# folders, the xcb platform, and an Xvfb of its own at 1600 x 1000
# (VXM_X_SCREEN, as WxHxDEPTH, for another screen). Skips (77) when Xvfb or
# xdotool is missing. VXM_X_WM names a window manager started on the
# display before the program, as a desktop has one ("1" or "openbox":
# openbox, click to focus, openbox_rc.xml); the run skips (77) without it.
#
# The server picks its own free display (-displayfd): runs started together
# never race for one number, as `xvfb-run -a` does when it guesses from the
# lock files. Clients need the run's cookie (XAUTHORITY). It never resets
# when its last client leaves, so a program started again right after another
# ends is never refused while the server starts over.
set -eu
command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 77; }
command -v xauth >/dev/null || { echo "xauth missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
if [ "${VXM_X_WM:-}" = 1 ]; then
  command -v openbox >/dev/null || { echo "openbox missing (the window manager)"; exit 77; }
  command -v xprop >/dev/null || { echo "xprop missing"; exit 77; }
fi
root=$(mktemp -d)
xpid=
wmpid=
trap '[ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/state" "$root/cache" "$root/run"
chmod 700 "$root/run"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads every cookie of its file whatever display it names.
xauth -q -f "$root/server-auth" add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 "${VXM_X_SCREEN:-1600x1000x24}" -nolisten tcp -noreset -auth "$root/server-auth" \
  3>"$root/display" >"$root/xvfb.log" 2>&1 &
xpid=$!
for i in $(seq 1 600); do
  [ -s "$root/display" ] && break
  kill -0 "$xpid" 2>/dev/null || { echo "Xvfb did not start:"; cat "$root/xvfb.log"; exit 1; }
  sleep 0.1
done
[ -s "$root/display" ] || { echo "Xvfb named no display in 60 s"; cat "$root/xvfb.log"; exit 1; }
display=":$(tr -d ' \n' < "$root/display")"
xauth -q -f "$root/Xauthority" add "$display" . "$cookie" 2>/dev/null
# One thread for each tesseract (the screen readers of many runs): beside
# sixty other tests its OpenMP threads spin waiting for each other, and a
# reading that takes two seconds of one core took minutes of four.
export OMP_THREAD_LIMIT=1
# vxm shows every log line on the terminal too: the runs wait for some of them
# in its output (wait_past_boot).
export VXM_VERBOSE=1
export DISPLAY="$display" XAUTHORITY="$root/Xauthority" \
       HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" \
       QT_QPA_PLATFORM=xcb VXM_X_HARNESS=1
unset WAYLAND_DISPLAY SESSION_MANAGER || true
if [ -n "${VXM_X_WM:-}" ]; then
  wm=$VXM_X_WM
  [ "$wm" = 1 ] && wm=openbox
  command -v "$wm" >/dev/null || { echo "$wm missing"; exit 77; }
  command -v xprop >/dev/null || { echo "xprop missing"; exit 77; }
  if [ "$wm" = openbox ]; then
    openbox --sm-disable --config-file "$(cd "$(dirname "$0")" && pwd)/openbox_rc.xml" >"$root/wm.log" 2>&1 &
  else
    "$wm" >"$root/wm.log" 2>&1 &
  fi
  wmpid=$!
  # The manager is up once it names itself on the root window.
  for i in $(seq 1 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wmpid" 2>/dev/null || { echo "$wm did not start:"; cat "$root/wm.log"; exit 1; }
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "$wm did not take the screen in 60 s"; cat "$root/wm.log"; exit 1; }
fi
"$@"
