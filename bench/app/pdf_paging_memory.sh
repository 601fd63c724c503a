#!/bin/sh
# The real window paging a 1,000-page PDF from its first page to its last,
# the pages sidebar shown (a PDF window opens with it), and the resident
# memory of the vxm process read from /proc as it goes.
#
#   bench/app/pdf_paging_memory.sh [BUILD]     (default: build)
#
# The file is resources/SampleDocument.pdf eight pages at a time, 125 times
# (qpdf --empty --pages), so every page draws text, illustrations, charts,
# annotations and form fields. Runs under tests/app/xserver/x_harness.sh (a
# private Xvfb at 1600 x 1000, home and XDG folders of its own): the sample
# document a first launch opens is closed, the canvas is clicked, and Page
# Down is pressed 100 times a round (40 ms apart) for 12 rounds, past the
# last page. Prints the resident memory (VmRSS) and its peak (VmHWM) after
# each round (VXM_PAGING_LOG names a file for vxm's own output). Needs
# Xvfb, xauth, xdotool and qpdf.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
vxm=$build/app/vxm
for tool in qpdf xdotool Xvfb; do
  command -v $tool >/dev/null || { echo "pdf_paging_memory: $tool missing"; exit 77; }
done
[ -x "$vxm" ] || { echo "pdf_paging_memory: $vxm missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf=$work/pages1000.pdf
set --
for i in $(seq 125); do set -- "$@" "$root/resources/SampleDocument.pdf"; done
qpdf --empty --pages "$@" -- "$pdf"

cat > "$work/drive.sh" <<'DRIVE'
#!/bin/sh
vxm=$1; pdf=$2
"$vxm" "$pdf" > "${VXM_PAGING_LOG:-$HOME/vxm.log}" 2>&1 &
pid=$!
sleep 8
sample=$(xdotool search --onlyvisible --name "Granite Cathedral" 2>/dev/null | head -1 || true)
if [ -n "$sample" ]; then xdotool windowfocus --sync "$sample"; sleep 0.3; xdotool key --clearmodifiers ctrl+w; sleep 2; fi
w=$(xdotool search --onlyvisible --name "pages1000" | head -1)
xdotool windowfocus --sync "$w"; sleep 0.3
xdotool mousemove --sync 1300 700 click 1; sleep 0.5
rss() { awk '/VmRSS/{print int($2/1024)}' /proc/$pid/status; }
hwm() { awk '/VmHWM/{print int($2/1024)}' /proc/$pid/status; }
echo "opened: resident $(rss) MB"
for round in $(seq 12); do
  xdotool key --clearmodifiers --delay 40 --repeat 100 Next
  sleep 1
  echo "after $((round * 100)) Page Down: resident $(rss) MB, peak $(hwm) MB"
done
sleep 3
echo "at the last page: resident $(rss) MB, peak $(hwm) MB"
kill $pid
DRIVE
chmod +x "$work/drive.sh"
sh "$root/tests/app/xserver/x_harness.sh" "$work/drive.sh" "$vxm" "$pdf"
