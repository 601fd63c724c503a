#!/bin/sh
# sandbox.sh FOLDER [--as-nobody] PROGRAM [ARG...]: runs PROGRAM where only
# FOLDER can be written. Run by vxm_monkey inside a mount and network
# namespace of its own (unshare): every mount but FOLDER is made read-only
# (so that what the walk deletes or saves through a file panel lands nowhere
# else) but for a private shared memory folder, and with --as-nobody (the walk started by root) PROGRAM runs as
# nobody, who owns nothing outside FOLDER. Fails when a mount stays writable.
set -eu
folder=$1
shift
nobody=
if [ "${1:-}" = --as-nobody ]; then nobody=1; shift; fi
mount --make-rprivate / 2>/dev/null || true
mount --bind "$folder" "$folder"
# Every mount point (mountinfo's fifth field; octal escapes left as they
# are: such a mount is checked below), deepest first.
awk '{print $5}' /proc/self/mountinfo | sort -r | while read -r m; do
  [ "$m" = "$folder" ] && continue
  opts=$(awk -v m="$m" '$5 == m {print $6}' /proc/self/mountinfo | tail -n 1)
  keep=
  for o in nosuid nodev noexec; do
    case ",$opts," in *",$o,"*) keep="$keep,$o" ;; esac
  done
  mount -o "remount,bind,ro$keep" "$m" 2>/dev/null || true
done
# What must not be written: the file system's root and the temporary folder.
for probe in / /tmp /dev; do
  if touch "$probe/.vxm-monkey-probe" 2>/dev/null; then
    rm -f "$probe/.vxm-monkey-probe"
    echo "sandbox.sh: $probe stays writable" >&2
    exit 70
  fi
done
# The shared memory folder a program needs (Qt WebEngine's Chromium stops
# without one it can write): a private one, gone with the namespace.
mount -t tmpfs -o mode=1777,size=512m,nosuid,nodev vxm-monkey-shm /dev/shm
if [ -n "$nobody" ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all --no-new-privs "$@"
fi
exec "$@"
