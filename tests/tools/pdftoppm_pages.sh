#!/bin/sh
# pdftoppm as a renderer of ../shared/tools/pdfscore.py, with the pixels of
# its PNG output but written as PPM (no deflate: compressing its pages cost
# the corpus floors more than drawing them), each page under a .png name
# (the scorer collects .png files; Pillow reads a page by its content).
#
#   pdftoppm_pages.sh OUTDIR [pdftoppm options...] PDF
#
# Exits with pdftoppm's status.
out=$1
shift
pdftoppm "$@" "$out/p"
rc=$?
for page in "$out"/p*.ppm; do
  [ -e "$page" ] && mv -f -- "$page" "${page%.ppm}.png"
done
exit $rc
