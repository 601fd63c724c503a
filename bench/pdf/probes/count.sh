#!/bin/sh
# count.sh DIR OURS: the page count each reader finds in each PDF of DIR, a
# line a file: name, ours (OURS, a pdf_render_corpus, draws every page at
# 1 dpi), MuPDF's (mutool pages) and Poppler's (pdfinfo); "-" is a refused
# file. Where MuPDF and Poppler agree and we do not, the repair differs.
set -e
dir=${1:?}; ours=${2:?}
if [ -f "$dir" ]; then
  t=$(mktemp -d /tmp/pdfr-count.XXXXXX)
  if timeout 120 "$ours" --dpi 1 "$dir" "$t" >/dev/null 2>&1; then o=$(ls "$t" | wc -l); else o=-; fi
  rm -rf "$t"
  m=$(timeout 120 mutool pages "$dir" 2>/dev/null | grep -c '<page' || true); [ "$m" = 0 ] && m=-
  p=$(timeout 120 pdfinfo "$dir" 2>/dev/null | awk '/^Pages:/{print $2}'); [ -z "$p" ] && p=-
  echo "$(basename "$dir") $o $m $p"
  exit 0
fi
find "$dir" -name '*.pdf' | sort | xargs -P 5 -I{} sh "$0" {} "$ours" 2>/dev/null | sort
