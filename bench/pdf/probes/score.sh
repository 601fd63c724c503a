#!/bin/sh
# score.sh PROBES OUT BASE NEW: both builds' pdf_render_corpus beside mutool
# (the reference) and pdftoppm over the probes, a line a file: pass and the
# structure and colour scores of each against MuPDF (pdfscore.py's measure).
# A file where pdftoppm passes and NEW does not is one where both peers agree
# and we differ.
set -e
probes=${1:?}; out=${2:?}; base=${3:?}; new=${4:?}
tools=$(dirname "$0")/../../../../shared/tools
rm -rf "$out"
/usr/bin/python3 "$tools/pdfscore.py" --corpus "$probes" --out "$out" --jobs 4 \
  --renderer "base=$base --dpi {dpi} --pages {first}-{last} {pdf} {outdir}" \
  --renderer "new=$new --dpi {dpi} --pages {first}-{last} {pdf} {outdir}" > "$out.log" 2>&1
awk -F'\t' 'NR>1{k=$1; r=$3; s[k","r]=$4" "$5; p[k","r]=$11; f[k]=1} END{for(k in f) printf "%-32s base %s(%s) new %s(%s) pdftoppm %s(%s)\n", k, p[k",base"], s[k",base"], p[k",new"], s[k",new"], p[k",pdftoppm"], s[k",pdftoppm"]}' "$out/pages.tsv" | sort
