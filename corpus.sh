#!/bin/sh
# corpus.sh OUT: base and new over the corpus, scored with rsvg's kept renders
C=/work/shared/corpora/resvg-tests; o=$1
rm -rf $o; mkdir -p $o
VXM_CORPUS_THREADS=8 taskset -c 2-12 /tmp/svgscore-work/base-bin $C $o/base < /tmp/svgscore-work/corpus-ids.txt | tail -1
VXM_CORPUS_THREADS=8 taskset -c 2-12 /work/wt-svgscore/build/tests/scene_render_corpus_tests $C $o/new < /tmp/svgscore-work/corpus-ids.txt | tail -1
taskset -c 2-12 /usr/bin/python3 /work/shared/tools/svgscore.py $C --by category -r base=dir:$o/base -r new=dir:$o/new -r rsvg=dir:/tmp/svgscore-work/run-corpus-rsvg/rsvg --out $o/run -j 6 2>&1 | sed -n '/^category/,/^exact/p'
/usr/bin/python3 - $o/run/results.json <<'PY'
import json,sys
d=json.load(open(sys.argv[1])); p={}
for r in d['results']: p.setdefault(r['test'],{})[r['renderer']]=r['pass']
lost=[t for t,v in p.items() if v.get('base') and not v.get('new')]
gained=[t for t,v in p.items() if v.get('new') and not v.get('base')]
print('lost',len(lost),lost); print('gained',len(gained),gained)
PY
