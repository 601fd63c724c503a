#!/usr/bin/env python3
"""The Word export's second measure: text PDFs of known layouts, written here
as flat OpenDocument files whose text order is known and set by LibreOffice
(`soffice --headless --convert-to pdf`), then read by the export
(docx_corpus) and by pdftotext and compared, word by word in order, with the
source document's own text order, which is the truth here.

  docx_layouts.py --program BUILD/tests/docx_corpus [--diff] [--keep DIR]
                  [--min AGREE]

The layouts are those the shared corpus holds: two and three columns, a side
box in the margin, a heading across columns, a footnote, a numbered list
running over a column break, a table in a column, hyphenated justified text.
Each source lists its text in the order a reader reads it: a heading across
the columns before them, the columns left to right, a side box beside them
after them, a footnote and a footer at the page's end, a table row by row.

The table gives, for each layout, the source's words and how far the export
and pdftotext agree with the source (2 * M / (A + B), M the words in common
in order, compared as docx_corpus_floor.py compares them) and with each
other. --diff prints the stretches where the export and the source differ.
The run fails when the export crashes or refuses a file, or when --min is
given and a layout's export agrees with its source on less than that share.
Exit 77 (a skip for CTest) when soffice or pdftotext is missing.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docx_corpus_floor as floor  # noqa: E402

SKIP = 77
SHY = '\u00ad'

VOCABULARY = '''
river stone garden window letter market silver winter harbour lantern meadow
engine village orchard captain journal pocket thunder valley ladder mirror
candle forest bridge summer station blanket harvest kitchen island mountain
shadow compass cottage feather velvet morning evening pepper marble copper
quarry saddle basket meadowlark hammer needle parcel ribbon signal timber
whistle anchor barrel cinder dagger falcon goblet hollow jacket kettle lizard
nutmeg oyster pillow quiver rocket saffron tunnel umbrella walnut yonder
zephyr almond beacon canvas dolphin ember fountain glacier hazel ivory juniper
kestrel lagoon mosaic nectar olive pebble quartz raven sparrow tulip vessel
willow acorn bramble cobalt driftwood echo fennel granite heather indigo
'''.split()

LONG = '''
administration understandable neighbourhood responsibilities extraordinary
characteristically establishment international incomprehensible
representatives circumstances consideration photographic environmental
'''.split()

# Where a long word may break: every fourth letter after the third, kept
# off its last three (LibreOffice draws a hyphen only where it breaks).
def soft_hyphens(word):
    return SHY.join(word[i:i + 4] for i in range(0, len(word), 4)) if len(word) > 8 else word


class Doc:
    """One source document: its body's XML, the frames anchored to the page,
    and its text in reading order."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.frames = []
        self.body = []
        self.truth = []
        self.footer = None

    def sentence(self, n, long_words=False):
        out = []
        for i in range(n):
            if long_words and i % 3 == 1:
                out.append(self.rng.choice(LONG))
            else:
                out.append(self.rng.choice(VOCABULARY))
        out[0] = out[0].capitalize()
        return ' '.join(out) + '.'

    def text(self, n, long_words=False):
        """A paragraph's text of about n words, in sentences."""
        parts = []
        while n > 0:
            k = min(n, self.rng.randint(7, 14))
            parts.append(self.sentence(k, long_words))
            n -= k
        return ' '.join(parts)

    def para(self, text, style='Body', truth=True, shy=False):
        shown = ' '.join(soft_hyphens(w) for w in text.split(' ')) if shy else text
        self.body.append('<text:p text:style-name="%s">%s</text:p>' % (style, escape(shown)))
        if truth:
            self.truth.append(text)
        return self

    def section(self, name, build):
        self.body.append('<text:section text:style-name="%s" text:name="%s%d">' % (name, name, len(self.body)))
        build()
        self.body.append('</text:section>')


STYLES = '''
<office:font-face-decls>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman"/>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'" style:font-family-generic="swiss"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="10pt" fo:language="en" fo:country="US"/>
 </style:default-style>
 <style:style style:name="Body" style:family="paragraph">
  <style:paragraph-properties fo:text-align="justify" fo:margin-top="0in" fo:margin-bottom="0.08in"/>
 </style:style>
 <style:style style:name="Left" style:family="paragraph">
  <style:paragraph-properties fo:text-align="start" fo:margin-bottom="0.08in"/>
 </style:style>
 <style:style style:name="Title" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.15in"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="20pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading" style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0.1in" fo:margin-bottom="0.08in"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="13pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Body">
  <style:paragraph-properties fo:break-before="column"/>
 </style:style>
 <style:style style:name="Footnote" style:family="paragraph">
  <style:paragraph-properties fo:margin-left="0.2in" fo:text-indent="-0.2in"/>
  <style:text-properties fo:font-size="8pt"/>
 </style:style>
 <style:style style:name="Footer" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
 <style:style style:name="Cell" style:family="paragraph">
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
 <text:list-style style:name="Numbers">
  <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.25in"
       fo:text-indent="-0.25in" fo:margin-left="0.25in"/>
   </style:list-level-properties>
  </text:list-level-style-number>
 </text:list-style>
 <text:notes-configuration text:note-class="footnote" style:num-format="1" text:start-value="0"
    text:footnotes-position="page" text:start-numbering-at="document"/>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Two" style:family="section">
  <style:section-properties><style:columns fo:column-count="2" fo:column-gap="0.3in"/></style:section-properties>
 </style:style>
 <style:style style:name="Three" style:family="section">
  <style:section-properties><style:columns fo:column-count="3" fo:column-gap="0.25in"/></style:section-properties>
 </style:style>
 <style:style style:name="Box" style:family="graphic">
  <style:graphic-properties style:wrap="none" style:vertical-pos="from-top" style:vertical-rel="page"
     style:horizontal-pos="from-left" style:horizontal-rel="page" fo:border="0.5pt solid #000000"
     fo:padding="0.06in" fo:background-color="#eeeeee"/>
 </style:style>
 <style:style style:name="Grid" style:family="table-cell">
  <style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.03in"/>
 </style:style>
 <style:page-layout style:name="Page">
  <style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="0.7in"
     fo:margin-bottom="0.6in" fo:margin-left="0.8in" fo:margin-right="%(right)s"/>
  <style:footer-style/>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="Page">%(footer)s</style:master-page>
</office:master-styles>
'''

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
        ' xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"'
        ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
        ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
        ' xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"'
        ' xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"'
        ' xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"'
        ' office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">\n')


def fodt(doc, right='0.8in'):
    footer = ''
    if doc.footer:
        footer = '<style:footer><text:p text:style-name="Footer">%s</text:p></style:footer>' % escape(doc.footer)
    return (HEAD + STYLES % {'right': right, 'footer': footer} + '<office:body><office:text>\n' +
            ''.join(doc.frames) + '\n'.join(doc.body) + '\n</office:text></office:body></office:document>\n')


def side_box(doc, x, y, width, height, heading, texts):
    """A framed box at a place on the page (its text read after the page's
    body, beside which it stands)."""
    inner = '<text:p text:style-name="Heading">%s</text:p>' % escape(heading)
    inner += ''.join('<text:p text:style-name="Left">%s</text:p>' % escape(t) for t in texts)
    doc.frames.append('<draw:frame draw:style-name="Box" text:anchor-type="page" text:anchor-page-number="1"'
                      ' svg:x="%s" svg:y="%s" svg:width="%s" svg:height="%s" draw:z-index="0">'
                      '<draw:text-box>%s</draw:text-box></draw:frame>' % (x, y, width, height, inner))
    return [heading] + texts


def columns_of(doc, style, paragraphs, words, heading=None, long_words=False, shy=False):
    def build():
        if heading:
            doc.para(heading, 'Heading')
        for _ in range(paragraphs):
            doc.para(doc.text(words, long_words), shy=shy)
    doc.section(style, build)


def layout_two_columns(doc):
    doc.para('A Report on Two Columns', 'Title')
    columns_of(doc, 'Two', 7, 70, heading='Opening remarks')


def layout_three_columns(doc):
    doc.para('Three Columns of Plain Text', 'Title')
    columns_of(doc, 'Three', 9, 60)


def layout_side_box(doc):
    doc.para('Columns Beside a Box', 'Title')
    columns_of(doc, 'Two', 6, 60)
    box = side_box(doc, '6.35in', '1.5in', '1.75in', '4.2in', 'In brief',
                   [doc.text(25), doc.text(30)])
    doc.truth.extend(box)


def layout_three_columns_side_box(doc):
    doc.para('Three Columns and a Note', 'Title')
    columns_of(doc, 'Three', 8, 45)
    box = side_box(doc, '6.45in', '1.4in', '1.65in', '3in', 'Note', [doc.text(30)])
    doc.truth.extend(box)


def layout_heading_across(doc):
    doc.para('Headings Across the Page', 'Title')
    columns_of(doc, 'Two', 3, 60)
    doc.para('A second part, its heading set across both columns', 'Heading')
    columns_of(doc, 'Two', 3, 60)


def layout_footnote(doc):
    doc.para('A Page With a Footnote', 'Title')
    first, note, rest = doc.text(80), doc.text(22), doc.text(40)
    doc.body.append('<text:p text:style-name="Body">%s<text:note text:id="n1" text:note-class="footnote">'
                    '<text:note-citation>1</text:note-citation><text:note-body>'
                    '<text:p text:style-name="Footnote">%s</text:p></text:note-body></text:note> %s</text:p>'
                    % (escape(first), escape(note), escape(rest)))
    # The citation is glued to the word it follows.
    doc.truth.append(first + '1 ' + rest)
    for _ in range(3):
        doc.para(doc.text(70))
    doc.truth.append('1 ' + note)


def layout_list_over_column_break(doc):
    doc.para('A Numbered List', 'Title')

    def build():
        doc.para(doc.text(90))
        doc.para(doc.text(80))
        doc.body.append('<text:list text:style-name="Numbers">')
        for i in range(1, 13):
            item = doc.text(28)
            doc.body.append('<text:list-item><text:p text:style-name="Left">%s</text:p></text:list-item>'
                            % escape(item))
            doc.truth.append('%d. %s' % (i, item))
        doc.body.append('</text:list>')
        doc.para(doc.text(60))
    doc.section('Two', build)


def layout_table_in_column(doc):
    doc.para('A Table in a Column', 'Title')

    def build():
        doc.para(doc.text(80))
        doc.para(doc.text(50))
        doc.body.append('<table:table table:name="Rows"><table:table-column table:number-columns-repeated="3"/>')
        for _ in range(5):
            cells = [doc.rng.choice(VOCABULARY).capitalize(), str(doc.rng.randint(10, 999)),
                     doc.rng.choice(VOCABULARY)]
            doc.body.append('<table:table-row>' + ''.join(
                '<table:table-cell table:style-name="Grid" office:value-type="string">'
                '<text:p text:style-name="Cell">%s</text:p></table:table-cell>' % escape(c) for c in cells) +
                '</table:table-row>')
            doc.truth.append(' '.join(cells))
        doc.body.append('</table:table>')
        for _ in range(4):
            doc.para(doc.text(70))
    doc.section('Two', build)


def layout_hyphenated(doc):
    doc.para('Hyphenated Justified Text', 'Title')
    columns_of(doc, 'Three', 8, 55, long_words=True, shy=True)


def layout_footer(doc):
    doc.footer = 'Page 1 of 1'
    doc.para('Columns Over a Footer', 'Title')
    columns_of(doc, 'Two', 6, 70, heading='Findings', long_words=True, shy=True)
    doc.truth.append(doc.footer)


LAYOUTS = [
    ('two-columns', layout_two_columns, '0.8in'),
    ('three-columns', layout_three_columns, '0.8in'),
    ('side-box', layout_side_box, '2.4in'),
    ('three-columns-side-box', layout_three_columns_side_box, '2.3in'),
    ('heading-across', layout_heading_across, '0.8in'),
    ('footnote', layout_footnote, '0.8in'),
    ('list-over-column-break', layout_list_over_column_break, '0.8in'),
    ('table-in-column', layout_table_in_column, '0.8in'),
    ('hyphenated-justified', layout_hyphenated, '0.8in'),
    ('footer-hyphenated', layout_footer, '0.8in'),
]


def flat(raw):
    return [w for page in floor.pages(raw) for w in page]


def agree(a, b):
    n = floor.common(a, b)
    return 100.0 * 2 * n / (len(a) + len(b)) if a or b else 100.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--program', required=True)
    parser.add_argument('--diff', action='store_true')
    parser.add_argument('--keep', help='write the sources and PDFs here and keep them')
    parser.add_argument('--min', type=float, help='the least share (%%) of its source a layout must agree on')
    args = parser.parse_args()
    soffice = shutil.which('soffice') or shutil.which('libreoffice')
    if not soffice or not shutil.which('pdftotext'):
        print('skipped: soffice or pdftotext is missing')
        return SKIP
    work = args.keep or tempfile.mkdtemp(prefix='docx-layouts-')
    os.makedirs(work, exist_ok=True)
    try:
        truths = {}
        for seed, (name, build, right) in enumerate(LAYOUTS):
            doc = Doc(seed)
            build(doc)
            with open(os.path.join(work, name + '.fodt'), 'w', encoding='utf-8') as f:
                f.write(fodt(doc, right))
            truths[name] = floor.words(' '.join(doc.truth))
        # A profile of its own: another LibreOffice running on the machine
        # does not take the conversion over.
        profile = os.path.join(work, 'profile')
        p = subprocess.run([soffice, '-env:UserInstallation=file://' + profile, '--headless', '--convert-to', 'pdf',
                            '--outdir', work] + [os.path.join(work, n + '.fodt') for n, _, _ in LAYOUTS],
                           capture_output=True, timeout=300)
        failed = []
        print('layout\twords\texport vs source %\tpdftotext vs source %\texport vs pdftotext %')
        for name, _, _ in LAYOUTS:
            pdf = os.path.join(work, name + '.pdf')
            if not os.path.exists(pdf):
                print('%s: LibreOffice wrote no PDF (%s)' % (name, p.stderr.decode(errors='replace').strip()))
                return SKIP
            rc, ours = floor.run([args.program, '--pages', '10', pdf])
            if rc != 0:
                failed.append('%s: the export failed (%s)' % (name, rc))
                continue
            _, theirs = floor.run(['pdftotext', '-enc', 'UTF-8', pdf, '-'])
            truth, ours, theirs = truths[name], flat(ours), flat(theirs)
            mine = agree(truth, ours)
            print('%s\t%d\t%.1f\t%.1f\t%.1f' % (name, len(truth), mine, agree(truth, theirs), agree(theirs, ours)))
            if args.diff:
                floor.show_differences(name, 'source', [truth], [ours])
            if args.min is not None and mine < args.min:
                failed.append('%s: the export agrees with its source on %.1f%%' % (name, mine))
        for f in failed:
            print(f)
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
