#!/usr/bin/env python3
"""The Word export's corpus floor: compares the words the export writes for
each text PDF of the shared corpus (docx_corpus) with those two outside
readers write, in order, and fails when fewer than MIN_FILES of the files
agree on at least AGREE of their words, or when a file crashes or times out.

  docx_corpus_floor.py --program BUILD/tests/docx_corpus --shared SHARED_DIR
                       [--max-pages 10] [--jobs 2] [--table]
                       [--only FILE...] [--diff] [--readers] [--three-way]
                       [--causes]

A file's agreement with a reader is 2 * M / (A + B) over its first pages: A
and B the numbers of words of the two texts, M the words they have in common
in the same order (page by page, the longest matching runs). Words are
compared after NFKC normalisation (ligatures count as their letters; the
increment sign U+2206 counts as the Greek capital delta, the one letter a
glyph name gives two ways that NFKC does not fold), with
the characters of the Private Use Areas and U+FFFD left out: a symbol
font's bullet or box has no meaning outside its font, and readers write it
as the font has it (the export, for Word to draw in that font), drop it
(pdftotext) or write U+FFFD (mutool). Control characters and invisible
format characters (a soft hyphen, a zero-width joiner) are left out too:
pdftotext writes a glyph the font gives no character for as a control byte,
which the export cannot write (XML holds none).

Where the texts differ only in where the spaces fall, the same characters
in the same order, the words count as common (half the words of both
sides): a reader that parts a small capital from its word ("C HAPTER"), a
letter-spaced word or a number with thin spaces, or a sign from its word
("SAS ®"), reads the same text as one that does not. A word hyphenated at a
line end is compared the same way on both sides: a hyphen ending a word in
such a run is dropped, as pdftotext drops every hyphen ending a line
("non-" and "English" give "nonEnglish") where the export keeps the
hyphen of a word that does not go on in lower case. Nothing that changes
the order is forgiven: a run of up to MERGE words a side, matched in order.

The readers are `pdftotext -enc UTF-8` and `mutool draw -F txt`. A file's
agreement is the better of the two: where the layout leaves the reading order
open (which of two columns of a table comes first, where a side box or a
figure's labels are read, rotated text), the readers choose differently, and
each makes plain mistakes the other does not (pdftotext reads the right
column of some two-column pages first; mutool splits letter-spaced words into
letters). An export that reads a page as one of them does is reading it as a
reader does. mutool leaves a word hyphenated at a line end in two pieces
where pdftotext and the export join them; its text is compared after the
same join (a line ending in a letter and a hyphen, the next line beginning
with a lower-case letter). Without mutool, pdftotext alone is the measure.

A text PDF is one on whose first pages pdftotext finds at least MIN_WORDS
words. --table prints each file's agreement with each reader and the
better of the two. --diff prints, for each file of --only, each page's
agreement with each reader and the stretches of words that differ.
The table's last column is how far the two readers agree with each other on
the same file (a figure of the file, not one the export is measured by).
--three-way lists, for each file, the stretches where pdftotext and mutool
read the same words in the same order and the export reads otherwise (the
readers' words, then ours at that place), and the number of such stretches
and their words over the corpus: where two readers that often disagree
agree, the export's difference is the strongest lead.
--causes splits, for each file below AGREE against pdftotext, the words the
comparison loses by cause (words of both sides, so that a cause costs its
words over A + B of agreement): 'order', the same words read in another
sequence; the same letters written otherwise ('hyphen', a line-end hyphen
kept on one side where the pieces are read apart; 'split/glued', a word
parted or joined there; 'diacritic', an accent on one side only;
'punctuation', a sign or a stop on one side only); and words one side reads
and the other does not ('reader only', 'export only'). With --only it lists
the one-sided words of each page. The audit only sorts the losses: no cause
is forgiven by it, and the agreement is the same with or without it.
--readers checks the .docx packages themselves instead: each file's export
must pass `python3 -m zipfile -t`, every XML part `xmllint --noout`, and
LibreOffice (`soffice --headless --convert-to txt`) must open it and read
the same words, in order, as the export's own text. Exit 77 (a skip for CTest) when the corpus or pdftotext is
missing.
"""
import argparse
import concurrent.futures
import csv
import difflib
import os
import shutil
import subprocess
import sys
import unicodedata

# Share of the text PDFs that must agree on AGREE of their words: the goal is
# 0.95; this is the floor the export holds now, to be raised as it improves.
MIN_FILES = 0.76
AGREE = 0.95
MIN_WORDS = 30
MERGE = 4
TIMEOUT = 300
SKIP = 77
# The readers' agreement with each other, for the table: how far two mature
# readers part on the same file (not a reader the export is measured by).
BETWEEN = 'mutool vs pdftotext'


def meaningful(c):
    """A character with a meaning of its own: not one of the Private Use
    Areas (a symbol font's mark, which a reader writes as the font has it,
    drops, or writes as U+FFFD) nor U+FFFD itself."""
    o = ord(c)
    if 0xE000 <= o <= 0xF8FF or 0xF0000 <= o <= 0x10FFFF or o == 0xFFFD:
        return False
    return c.isspace() or unicodedata.category(c) not in ('Cc', 'Cf')


# Letters a glyph name gives two ways: "Delta" of a symbol font is the Greek
# capital in the export (as a Greek letter, like "Omega" and "mu", whose other
# readings NFKC folds already) and the increment sign in both readers.
SAME_LETTERS = str.maketrans({'\u2206': '\u0394'})


def words(text):
    text = unicodedata.normalize('NFKC', text).translate(SAME_LETTERS)
    text = ''.join(c for c in text if meaningful(c))
    return text.split()


def run(args):
    try:
        p = subprocess.run(args, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, b''
    return p.returncode, p.stdout


def pages(raw):
    return [words(p) for p in raw.decode('utf-8', errors='replace').split('\f')]


def joined_hyphens(raw):
    """Words hyphenated at a line end joined: the hyphen after a letter, the
    next line beginning with a lower-case letter."""
    lines = raw.decode('utf-8', errors='replace').split('\n')
    out = []
    for line in lines:
        if out:
            end = out[-1].rstrip(' \t')
            if len(end) >= 2 and end[-1] == '-' and end[-2].isalpha() and line[:1].islower():
                out[-1] = end[:-1] + line
                continue
        out.append(line)
    return '\n'.join(out).encode('utf-8')


def agreement(a, b):
    """(words of a, words of b, words in common in order), page by page."""
    n = max(len(a), len(b))
    a = a + [[]] * (n - len(a))
    b = b + [[]] * (n - len(b))
    return sum(len(p) for p in a), sum(len(p) for p in b), sum(common(x, y) for x, y in zip(a, b))


def common(a, b):
    """Words of a and b in common in order: the longest matching runs, then
    inside the stretches between them the runs that are the same text
    spaced otherwise (half the words of both sides each)."""
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    total = 0.0
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == 'equal':
            total += i2 - i1
        elif op == 'replace':
            total += respaced(a[i1:i2], b[j1:j2])
    return total


def spelled(run):
    """A run of words as one: a hyphen that ends a word before another dropped."""
    return ''.join(w[:-1] if k + 1 < len(run) and len(w) >= 2 and w.endswith('-') else w for k, w in enumerate(run))


def respaced(a, b):
    """Words of a and b in common as the same text spaced otherwise (half the
    words of both sides each run)."""
    return sum((n + m) / 2.0 for _, n, _, m in respaced_runs(a, b))


def respaced_runs(a, b):
    """The runs (x, n, y, m) of a[x:x+n] and b[y:y+m] that spell the same:
    left to right, the nearest runs of up to MERGE words a side (more than
    one on some side)."""
    if len(a) * len(b) > 40000:
        return []
    runs, i, j = [], 0, 0
    while i < len(a) and j < len(b):
        best = None
        for di in range(len(a) - i):
            for dj in range(len(b) - j):
                if best and di + dj >= best[0]:
                    break
                x, y = i + di, j + dj
                if a[x][:1] != b[y][:1]:
                    continue
                found = next(((n, m) for n in range(1, MERGE + 1) for m in range(1, MERGE + 1)
                              if n + m > 2 and x + n <= len(a) and y + m <= len(b) and
                              spelled(a[x:x + n]) == spelled(b[y:y + m])), None)
                if found:
                    best = (di + dj, x, y) + found
            if best and di >= best[0]:
                break
        if not best:
            break
        _, x, y, n, m = best
        runs.append((x, n, y, m))
        i, j = x + n, y + m
    return runs


def show_differences(name, reader, theirs, ours):
    """Each page's agreement, then the stretches that differ (reader's words
    above, ours below)."""
    n = max(len(theirs), len(ours))
    theirs = theirs + [[]] * (n - len(theirs))
    ours = ours + [[]] * (n - len(ours))
    for page, (a, b) in enumerate(zip(theirs, ours), 1):
        if not a and not b:
            continue
        m = common(a, b)
        print('%s p%d vs %s: %.1f%% (%d/%d words)' % (name, page, reader, 200.0 * m / (len(a) + len(b)),
                                                       len(a), len(b)))
        matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
        for op, i1, i2, j1, j2 in matcher.get_opcodes():
            if op == 'equal' or (op == 'replace' and respaced(a[i1:i2], b[j1:j2]) * 2 == (i2 - i1) + (j2 - j1)):
                continue
            print('  %s@%d  %s: %s' % (op, i1, reader, ' '.join(a[i1:i2])[:300]))
            print('  %s        ours: %s' % (' ' * len(op), ' '.join(b[j1:j2])[:300]))


CAUSES = ('order', 'hyphen', 'split/glued', 'diacritic', 'punctuation', 'reader only', 'export only')


def unmatched(a, b):
    """The words of a and of b outside the matching runs (and outside the
    stretches that are the same text spaced otherwise), each side in order."""
    lost_a, lost_b = [], []
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == 'equal':
            continue
        kept_a, kept_b = set(), set()
        if op == 'replace':
            for x, n, y, m in respaced_runs(a[i1:i2], b[j1:j2]):
                kept_a.update(range(x, x + n))
                kept_b.update(range(y, y + m))
        lost_a.extend(w for k, w in enumerate(a[i1:i2]) if k not in kept_a)
        lost_b.extend(w for k, w in enumerate(b[j1:j2]) if k not in kept_b)
    return lost_a, lost_b


def no_marks(w):
    return ''.join(c for c in unicodedata.normalize('NFD', w) if not unicodedata.combining(c))


FORMS = (('split/glued', lambda w: w), ('hyphen', lambda w: w.replace('-', '').replace('\u2010', '')),
         ('diacritic', lambda w: no_marks(w).replace('-', '')),
         ('punctuation', lambda w: ''.join(c for c in no_marks(w) if c.isalnum())))


def causes(a, b):
    """Where the words of one page that a and b do not share went, by cause
    (words of both sides): 'order' the same words read elsewhere; then the
    same letters written otherwise, by the first of FORMS under which a run
    of up to MERGE words of one side spells a run of the other (a word
    parted or joined, a line-end hyphen kept on one side, an accent, a sign
    or a stop); the rest read by one side only."""
    from collections import Counter
    out = Counter()
    lost_a, lost_b = unmatched(a, b)
    shared = Counter(lost_a) & Counter(lost_b)
    out['order'] = 2 * sum(shared.values())
    rest_a, rest_b = [], []
    for lost, rest in ((lost_a, rest_a), (lost_b, rest_b)):
        left = Counter(shared)
        for w in lost:
            if left[w]:
                left[w] -= 1
            else:
                rest.append(w)
    for cause, fold in FORMS:
        fa, fb = [fold(w) for w in rest_a], [fold(w) for w in rest_b]
        index = {}
        for j in range(len(fb)):
            for m in range(1, MERGE + 1):
                if j + m <= len(fb):
                    index.setdefault(''.join(fb[j:j + m]), []).append((j, m))
        used_a, used_b = set(), set()
        for i in range(len(fa)):
            for n in range(1, MERGE + 1):
                if i + n > len(fa) or any(k in used_a for k in range(i, i + n)):
                    break
                key = ''.join(fa[i:i + n])
                if not key:
                    break
                hit = next(((j, m) for j, m in index.get(key, []) if n + m > 2 or cause != 'split/glued'
                            if not any(k in used_b for k in range(j, j + m))), None)
                if hit:
                    j, m = hit
                    used_a.update(range(i, i + n))
                    used_b.update(range(j, j + m))
                    out[cause] += n + m
                    break
        rest_a = [w for k, w in enumerate(rest_a) if k not in used_a]
        rest_b = [w for k, w in enumerate(rest_b) if k not in used_b]
    out['reader only'] += len(rest_a)
    out['export only'] += len(rest_b)
    return out, rest_a, rest_b


def matched(a, b):
    """The indices of a whose words b reads at the same place in order: the
    longest matching runs, and the stretches between them that are the same
    text spaced otherwise."""
    out = set()
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == 'equal' or (op == 'replace' and respaced(a[i1:i2], b[j1:j2]) * 2 == (i2 - i1) + (j2 - j1)):
            out.update(range(i1, i2))
    return out, matcher.get_opcodes()


def three_way(pdftotext, mutool, ours):
    """Per page, the stretches where both readers read the same words in
    order and the export does not: [(page, pdftotext's words, ours there)]."""
    n = max(len(pdftotext), len(mutool), len(ours))
    pad = lambda t: t + [[]] * (n - len(t))
    out = []
    for page, (a, m, b) in enumerate(zip(pad(pdftotext), pad(mutool), pad(ours)), 1):
        agreed, _ = matched(a, m)
        ours_at, ops = matched(a, b)
        i = 0
        while i < len(a):
            if i not in agreed or i in ours_at:
                i += 1
                continue
            k = i
            while k < len(a) and k in agreed and k not in ours_at:
                k += 1
            there = []
            for op, i1, i2, j1, j2 in ops:
                if op != 'equal' and i1 < k and i2 > i:
                    there.extend(b[j1:j2])
            out.append((page, a[i:k], there))
            i = k
    return out


def score(program, path, password, max_pages, mutool, diff=False, stretches=None, lost=None):
    """{reader: (reader's words, our words, words in common)}, None for a
    file pdftotext does not read, or an error text."""
    args = ['pdftotext', '-enc', 'UTF-8', '-l', str(max_pages)]
    if password:
        args += ['-upw', password]
    rc, theirs = run(args + [path, '-'])
    if rc != 0:
        return None  # not ours to judge
    readers = {'pdftotext': pages(theirs)}
    if mutool:
        args = [mutool, 'draw', '-q', '-F', 'txt', '-o', '-']
        if password:
            args += ['-p', password]
        rc, theirs = run(args + [path, '1-%d' % max_pages])
        # mutool says 1 when a page had errors, after writing what it read.
        if rc is not None and rc >= 0 and theirs:
            readers['mutool'] = pages(joined_hyphens(theirs))
    ours_args = [program, '--pages', str(max_pages)]
    if password:
        ours_args += ['--password', password]
    rc, ours = run(ours_args + [path])
    if rc is None:
        return 'timeout'
    if rc < 0:
        return 'crash (signal %d)' % -rc
    if rc != 0:
        # A file the export refuses (it does not open): nothing in common.
        return {name: (sum(len(p) for p in text), 0, 0) for name, text in readers.items()}
    b = pages(ours)
    if stretches is not None and 'mutool' in readers:
        stretches.extend(three_way(readers['pdftotext'], readers['mutool'], b))
    if lost is not None:
        n = max(len(readers['pdftotext']), len(b))
        for x, y in zip(readers['pdftotext'] + [[]] * (n - len(readers['pdftotext'])), b + [[]] * (n - len(b))):
            by_cause, only_a, only_b = causes(x, y)
            lost.append((by_cause, only_a, only_b))
    if diff:
        for name, text in readers.items():
            show_differences(os.path.basename(path), name, text, b)
    out = {name: agreement(text, b) for name, text in readers.items()}
    if 'mutool' in readers:
        out[BETWEEN] = agreement(readers['pdftotext'], readers['mutool'])
    return out


def check_readers(program, rows, corpus, max_pages):
    """Problems other readers find in the export's .docx of each file."""
    import tempfile
    import zipfile
    problems = []
    soffice, xmllint = shutil.which('soffice'), shutil.which('xmllint')
    with tempfile.TemporaryDirectory(prefix='docx-readers-') as tmp:
        texts = {}
        for r in rows:
            stem = os.path.splitext(r['file'])[0]
            out = os.path.join(tmp, stem + '.docx')
            args = [program, '--pages', str(max_pages), '--docx', out]
            if r.get('password'):
                args += ['--password', r['password']]
            rc, ours = run(args + [os.path.join(corpus, r['file'])])
            if rc != 0:
                if rc is None or rc < 0:
                    problems.append('%s: the export did not finish (%s)' % (r['file'], rc))
                continue  # a file the export refuses
            texts[stem] = ours
            try:
                with zipfile.ZipFile(out) as z:
                    bad = z.testzip()
                    if bad:
                        problems.append('%s: zip entry %s is damaged' % (r['file'], bad))
                    for name in z.namelist():
                        if xmllint and (name.endswith('.xml') or name.endswith('.rels')):
                            p = subprocess.run([xmllint, '--noout', '-'], input=z.read(name), capture_output=True)
                            if p.returncode != 0:
                                problems.append('%s: %s: %s' % (r['file'], name, p.stderr.decode()[:300]))
            except zipfile.BadZipFile as e:
                problems.append('%s: not a zip file: %s' % (r['file'], e))
        if not xmllint:
            print('(xmllint is not installed: the XML parts were not checked)')
        if not soffice:
            print('(soffice is not installed: LibreOffice was not asked)')
            return problems
        profile = os.path.join(tmp, 'profile')
        docs = sorted(os.path.join(tmp, stem + '.docx') for stem in texts)
        p = subprocess.run([soffice, '-env:UserInstallation=file://' + profile, '--headless', '--convert-to',
                            'txt:Text (encoded):UTF8', '--outdir', os.path.join(tmp, 'txt')] + docs,
                           capture_output=True, timeout=TIMEOUT * 4)
        for stem, ours in sorted(texts.items()):
            txt = os.path.join(tmp, 'txt', stem + '.txt')
            if not os.path.isfile(txt):
                problems.append('%s.docx: LibreOffice did not open it (%s)' % (stem, p.stderr.decode()[-300:]))
                continue
            with open(txt, 'rb') as f:
                theirs = f.read().decode('utf-8-sig', errors='replace')
            a, b = words(theirs), words(ours.decode('utf-8', errors='replace'))
            if a != b:
                m = difflib.SequenceMatcher(None, a, b, autojunk=False)
                op = next(o for o in m.get_opcodes() if o[0] != 'equal')
                problems.append('%s.docx: LibreOffice reads %d words, the export wrote %d; first difference at word '
                                '%d: %r against %r' % (stem, len(a), len(b), op[1], ' '.join(a[op[1]:op[2]])[:120],
                                                        ' '.join(b[op[3]:op[4]])[:120]))
        print('%d packages checked by zipfile, xmllint and LibreOffice' % len(texts))
    return problems


def show_causes(table, lost, words_too):
    """For each file below AGREE against pdftotext, the words the comparison
    loses by cause (words of both sides; points of agreement they cost)."""
    from collections import Counter
    print('file\tpdftotext %\t' + '\t'.join(CAUSES))
    total = Counter()
    for name, _, by_reader, _ in table:
        if by_reader['pdftotext'] >= AGREE:
            continue
        by_cause = sum((c for c, _, _ in lost[name]), Counter())
        total += by_cause
        print('%s\t%.1f\t%s' % (name, 100 * by_reader['pdftotext'], '\t'.join(str(by_cause[c]) for c in CAUSES)))
        if words_too:
            for page, (_, only_a, only_b) in enumerate(lost[name], 1):
                if only_a:
                    print('  p%d pdftotext only: %s' % (page, ' '.join(only_a)[:600]))
                if only_b:
                    print('  p%d export only: %s' % (page, ' '.join(only_b)[:600]))
    print('all\t\t' + '\t'.join(str(total[c]) for c in CAUSES))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--shared', required=True)
    ap.add_argument('--max-pages', type=int, default=10)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--table', action='store_true')
    ap.add_argument('--only', nargs='*', default=[])
    ap.add_argument('--diff', action='store_true')
    ap.add_argument('--readers', action='store_true')
    ap.add_argument('--three-way', action='store_true')
    ap.add_argument('--causes', action='store_true')
    args = ap.parse_args()
    mutool = shutil.which('mutool')
    corpus = os.path.join(args.shared, 'corpora', 'pdf')
    manifest = os.path.join(corpus, 'MANIFEST.tsv')
    if not os.path.isfile(manifest):
        print('skipped: no PDF corpus at %s' % corpus)
        return SKIP
    if not shutil.which('pdftotext'):
        print('skipped: pdftotext is not installed')
        return SKIP
    rows = []
    with open(manifest, newline='') as f:
        for row in csv.DictReader(f, delimiter='\t'):
            if row.get('split') != 'shared':
                continue
            if args.only and row['file'] not in args.only:
                continue
            if row.get('needs_password') == 'yes' and not row.get('password'):
                continue
            rows.append(row)
    if args.readers:
        problems = check_readers(args.program, rows, corpus, args.max_pages)
        for problem in problems:
            print('FAILED: ' + problem)
        return 1 if problems else 0
    results = {}
    stretches = {r['file']: [] for r in rows} if args.three_way else {}
    lost = {r['file']: [] for r in rows} if args.causes else {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(score, args.program, os.path.join(corpus, r['file']), r.get('password', ''),
                               args.max_pages, mutool, args.diff and bool(args.only),
                               stretches.get(r['file']), lost.get(r['file'])): r['file'] for r in rows}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]] = fut.result()
    failures = []
    table = []
    for name in sorted(results):
        r = results[name]
        if r is None:
            continue
        if isinstance(r, str):
            failures.append('%s: %s' % (name, r))
            continue
        words_in = r['pdftotext'][0]
        if words_in < MIN_WORDS:
            continue
        by_reader = {name: 2.0 * m / (a + b) if a + b else 1.0 for name, (a, b, m) in r.items()}
        table.append((name, words_in, by_reader, max(v for k, v in by_reader.items() if k != BETWEEN)))
    if args.table:
        print('file\twords\tpdftotext %\tmutool %\tagreement %\tmutool vs pdftotext %')
        for name, a, by_reader, best in table:
            cells = ['%.1f' % (100 * by_reader[n]) if n in by_reader else '-' for n in ('pdftotext', 'mutool')]
            between = '%.1f' % (100 * by_reader[BETWEEN]) if BETWEEN in by_reader else '-'
            print('%s\t%d\t%s\t%.1f\t%s' % (name, a, '\t'.join(cells), 100 * best, between))
        for n in ('pdftotext', 'mutool', BETWEEN):
            print('%s: %d of %d files at %.0f%% or more' % (
                n if n == BETWEEN else 'export vs ' + n, sum(1 for _, _, r, _ in table if r.get(n, 0) >= AGREE),
                len(table), 100 * AGREE))
    if args.three_way:
        if not mutool:
            print('(mutool is not installed: no three-way comparison)')
        texts = {name for name, _, _, _ in table}
        count = words_in = 0
        for name in sorted(texts):
            if not stretches.get(name):
                continue
            n = sum(len(a) for _, a, _ in stretches[name])
            print('%s: %d stretches, %d words both readers read otherwise' % (name, len(stretches[name]), n))
            for page, a, b in stretches[name]:
                print('  p%d readers: %s' % (page, ' '.join(a)[:300]))
                print('  p%d    ours: %s' % (page, ' '.join(b)[:300]))
            count += len(stretches[name])
            words_in += n
        print('three-way: %d stretches, %d words where both readers agree and the export does not'
              % (count, words_in))
    if args.causes:
        show_causes(table, lost, bool(args.only))
    passing = sum(1 for _, _, _, g in table if g >= AGREE)
    share = passing / len(table) if table else 1.0
    print('%d of %d text PDFs agree with %s on at least %.0f%% of their words in order (%.1f%%; floor %.0f%%)'
          % (passing, len(table), 'pdftotext or mutool' if mutool else 'pdftotext', 100 * AGREE, 100 * share,
             100 * MIN_FILES))
    for f in failures:
        print('FAILED: ' + f)
    if failures or share < MIN_FILES:
        low = sorted(table, key=lambda t: t[3])[:15]
        for name, a, _, g in low:
            print('  low: %s %.1f%% of %d words' % (name, 100 * g, a))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
