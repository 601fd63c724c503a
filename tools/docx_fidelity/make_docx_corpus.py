#!/usr/bin/python3
"""Makes the Word documents the Office import is measured on.

    make_docx_corpus.py OUTPUT_FOLDER [--soffice PROGRAM] [--only NAME ...]

Most documents are written with python-docx (Debian's python3-docx): headings,
paragraphs, bulleted and numbered lists, tables, pictures, page breaks,
sections, columns, headers, fonts and alignment. Footnotes and some of the
columns and lists are written as flat OpenDocument text and turned into Word
documents by LibreOffice's headless converter, as documents saved by another
office suite arrive. The text is made from a fixed word list with a seeded
generator, so every run writes the same documents.

Runs with the system's Python (/usr/bin/python3), which holds python-docx.
"""

import argparse
import base64
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import docx
from docx.enum.section import WD_ORIENT
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Inches, Pt, RGBColor

WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at which but have an they "
    "you were her she there been one all we their has would when if so no will more other its time only could new "
    "them man some these then two first may any like now my such make over our even most me state after also made "
    "many did must before back see through way where get much go well your know should down work year because come "
    "people just say each those take day good how long little own very great still public three never world place "
    "between under last might while same being found both life off against again house use part high upon small "
    "report river stone market window garden letter silver forest engine harbor paper signal copper meadow ladder "
    "candle quarter revenue budget council survey measure figure chapter section summary review project method"
).split()


def sentence(rng, lo=8, hi=18):
    n = rng.randint(lo, hi)
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + "."


def paragraph_text(rng, sentences=(3, 6)):
    return " ".join(sentence(rng) for _ in range(rng.randint(*sentences)))


def png_bytes(width, height, seed):
    """A PNG of horizontal colour bands (no imaging library needed)."""
    rng = random.Random(seed)
    bands = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(6)]
    rows = []
    for y in range(height):
        r, g, b = bands[y * len(bands) // height]
        rows.append(b"\x00" + bytes((r, g, b)) * width)
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    # 96 dots an inch, as pictures from screens arrive.
    phys = struct.pack(">IIB", 3780, 3780, 1)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"pHYs", phys) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def picture_file(folder, name, width, height, seed):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, seed))
    return path


def set_columns(section, count, space_twips=720):
    sect = section._sectPr
    cols = sect.find(qn("w:cols"))
    if cols is None:
        cols = OxmlElement("w:cols")
        sect.append(cols)
    cols.set(qn("w:num"), str(count))
    cols.set(qn("w:space"), str(space_twips))


def new_document():
    d = docx.Document()
    d.core_properties.author = "vxm corpus"
    return d


def house_style(d):
    """A house style of named fonts and single spacing, as many templates have it."""
    normal = d.styles["Normal"]
    normal.font.name = "Liberation Serif"
    normal.font.size = Pt(11)
    normal.paragraph_format.line_spacing = 1.0
    normal.paragraph_format.space_after = Pt(6)
    for name in ("Title", "Heading 1", "Heading 2", "Heading 3"):
        style = d.styles[name]
        style.font.name = "Liberation Sans"
        style.paragraph_format.line_spacing = 1.0
        # The theme's font would win over the named one.
        fonts = style.element.rPr.find(qn("w:rFonts"))
        for key in ("w:asciiTheme", "w:hAnsiTheme", "w:eastAsiaTheme", "w:cstheme"):
            fonts.attrib.pop(qn(key), None)
    for name in ("List Bullet", "List Bullet 2", "List Number"):
        ppr = d.styles[name].element.find(qn("w:pPr"))
        spacing = ppr.find(qn("w:contextualSpacing")) if ppr is not None else None
        if spacing is not None:
            ppr.remove(spacing)
    return d


# ---- documents written with python-docx ----------------------------------------------------------


def doc_simple(out, tmp):
    """The one-page document of a first try: headings, bullets, a table, two paragraphs."""
    rng = random.Random(1)
    d = new_document()
    d.add_heading("Quarterly report", 0)
    d.add_heading("Summary", 1)
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    for t in ("Revenue grew in every region", "Costs fell for the third quarter", "Staff numbers stayed level"):
        d.add_paragraph(t, style="List Bullet")
    t = d.add_table(rows=3, cols=3)
    t.style = "Table Grid"
    for r in range(3):
        for c in range(3):
            t.cell(r, c).text = ["Region", "North", "South"][r] + " " + ["name", "sales", "costs"][c]
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_long_text(out, tmp):
    rng = random.Random(2)
    d = new_document()
    d.add_heading("A long report", 1)
    for _ in range(28):
        d.add_paragraph(paragraph_text(rng))
    d.save(out)


def doc_headings(out, tmp):
    rng = random.Random(3)
    d = new_document()
    d.add_heading("Handbook", 0)
    for chapter in range(1, 5):
        d.add_heading("Chapter %d" % chapter, 1)
        d.add_paragraph(paragraph_text(rng, (2, 4)))
        for part in range(1, 3):
            d.add_heading("Section %d.%d" % (chapter, part), 2)
            d.add_paragraph(paragraph_text(rng, (2, 4)))
            d.add_heading("Note %d.%d.1" % (chapter, part), 3)
            d.add_paragraph(paragraph_text(rng, (1, 2)))
    d.save(out)


def doc_bullets_nested(out, tmp):
    rng = random.Random(4)
    d = new_document()
    d.add_heading("Packing list", 1)
    for i in range(8):
        d.add_paragraph(sentence(rng, 4, 9), style="List Bullet")
        for _ in range(2):
            d.add_paragraph(sentence(rng, 3, 8), style="List Bullet 2")
        if i % 3 == 0:
            d.add_paragraph(sentence(rng, 3, 6), style="List Bullet 3")
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_numbered(out, tmp):
    rng = random.Random(5)
    d = new_document()
    d.add_heading("Steps", 1)
    for _ in range(12):
        d.add_paragraph(sentence(rng, 6, 20), style="List Number")
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    for _ in range(6):
        d.add_paragraph(sentence(rng, 6, 12), style="List Number 2")
    d.save(out)


def doc_long_numbered(out, tmp):
    rng = random.Random(6)
    d = new_document()
    d.add_heading("Checklist", 1)
    for _ in range(70):
        d.add_paragraph(sentence(rng, 5, 14), style="List Number")
    d.save(out)


def doc_table_simple(out, tmp):
    rng = random.Random(7)
    d = new_document()
    d.add_heading("Figures", 1)
    d.add_paragraph(paragraph_text(rng, (1, 2)))
    t = d.add_table(rows=6, cols=4)
    t.style = "Table Grid"
    for c, h in enumerate(("Item", "Count", "Price", "Remark")):
        t.cell(0, c).text = h
    for r in range(1, 6):
        t.cell(r, 0).text = rng.choice(WORDS).capitalize()
        t.cell(r, 1).text = str(rng.randint(1, 500))
        t.cell(r, 2).text = "%d.%02d" % (rng.randint(1, 99), rng.randint(0, 99))
        t.cell(r, 3).text = sentence(rng, 3, 7)
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_table_long(out, tmp):
    rng = random.Random(8)
    d = new_document()
    d.add_heading("Inventory", 1)
    t = d.add_table(rows=70, cols=3)
    t.style = "Table Grid"
    for r in range(70):
        t.cell(r, 0).text = "Row %d" % (r + 1)
        t.cell(r, 1).text = rng.choice(WORDS) + " " + rng.choice(WORDS)
        t.cell(r, 2).text = str(rng.randint(100, 9999))
    d.save(out)


def doc_table_merged(out, tmp):
    rng = random.Random(9)
    d = new_document()
    d.add_heading("Timetable", 1)
    t = d.add_table(rows=5, cols=4)
    t.style = "Table Grid"
    t.cell(0, 0).merge(t.cell(0, 1)).text = "Morning"
    t.cell(0, 2).merge(t.cell(0, 3)).text = "Afternoon"
    for r in range(1, 5):
        for c in range(4):
            t.cell(r, c).text = rng.choice(WORDS) + " " + str(r * 10 + c)
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_image_inline(out, tmp):
    rng = random.Random(10)
    d = new_document()
    d.add_heading("A picture", 1)
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.add_picture(picture_file(tmp, "band1.png", 480, 320, 1), width=Inches(4))
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_images_many(out, tmp):
    rng = random.Random(11)
    d = new_document()
    d.add_heading("Album", 1)
    for i in range(5):
        d.add_paragraph(paragraph_text(rng, (1, 2)))
        d.add_picture(picture_file(tmp, "album%d.png" % i, 400, 300, 20 + i), width=Inches(3.5))
    d.save(out)


def doc_page_breaks(out, tmp):
    rng = random.Random(12)
    d = new_document()
    for page in range(3):
        d.add_heading("Page %d" % (page + 1), 1)
        d.add_paragraph(paragraph_text(rng, (2, 4)))
        if page < 2:
            d.add_page_break()
    d.save(out)


def doc_fonts(out, tmp):
    rng = random.Random(13)
    d = new_document()
    d.add_heading("Fonts", 1)
    for family, size in (("Arial", 11), ("Times New Roman", 12), ("Courier New", 10), ("Georgia", 11),
                         ("Liberation Sans", 14), ("DejaVu Serif", 9)):
        p = d.add_paragraph()
        run = p.add_run(paragraph_text(rng, (2, 3)))
        run.font.name = family
        run.font.size = Pt(size)
    d.save(out)


def doc_run_styles(out, tmp):
    rng = random.Random(14)
    d = new_document()
    d.add_heading("Emphasis", 1)
    for i in range(8):
        p = d.add_paragraph()
        for k in range(6):
            run = p.add_run(sentence(rng, 3, 8) + " ")
            run.bold = (i + k) % 3 == 0
            run.italic = (i + k) % 4 == 1
            run.underline = (i + k) % 5 == 2
            if (i + k) % 4 == 3:
                run.font.color.rgb = RGBColor(0xC0, 0x20, 0x20)
    d.save(out)


def doc_alignment(out, tmp):
    rng = random.Random(15)
    d = new_document()
    d.add_heading("Alignment", 1)
    for align in (WD_ALIGN_PARAGRAPH.LEFT, WD_ALIGN_PARAGRAPH.CENTER, WD_ALIGN_PARAGRAPH.RIGHT,
                  WD_ALIGN_PARAGRAPH.JUSTIFY) * 2:
        p = d.add_paragraph(paragraph_text(rng, (2, 3)))
        p.alignment = align
    d.save(out)


def doc_indents(out, tmp):
    rng = random.Random(16)
    d = new_document()
    d.add_heading("Indents", 1)
    for left, first in ((0, 0.5), (0.5, 0), (1, -0.25), (1.5, 0.25), (0, 0)):
        p = d.add_paragraph(paragraph_text(rng, (2, 3)))
        p.paragraph_format.left_indent = Inches(left)
        p.paragraph_format.first_line_indent = Inches(first)
        p.paragraph_format.space_after = Pt(12)
    d.save(out)


def doc_a4_margins(out, tmp):
    rng = random.Random(17)
    d = new_document()
    s = d.sections[0]
    s.page_width, s.page_height = docx.shared.Mm(210), docx.shared.Mm(297)
    s.left_margin = s.right_margin = docx.shared.Mm(15)
    s.top_margin = s.bottom_margin = docx.shared.Mm(20)
    d.add_heading("Narrow margins on A4", 1)
    for _ in range(14):
        d.add_paragraph(paragraph_text(rng))
    d.save(out)


def doc_landscape_section(out, tmp):
    rng = random.Random(18)
    d = new_document()
    d.add_heading("Portrait first", 1)
    d.add_paragraph(paragraph_text(rng))
    s = d.add_section()
    s.orientation = WD_ORIENT.LANDSCAPE
    s.page_width, s.page_height = s.page_height, s.page_width
    d.add_heading("Then landscape", 1)
    t = d.add_table(rows=4, cols=6)
    t.style = "Table Grid"
    for r in range(4):
        for c in range(6):
            t.cell(r, c).text = rng.choice(WORDS)
    d.add_paragraph(paragraph_text(rng))
    d.save(out)


def doc_two_columns(out, tmp):
    rng = random.Random(19)
    d = new_document()
    d.add_heading("Newsletter", 1)
    for _ in range(10):
        d.add_paragraph(paragraph_text(rng, (2, 4)))
    set_columns(d.sections[0], 2)
    d.save(out)


def doc_header_footer(out, tmp):
    rng = random.Random(20)
    d = new_document()
    s = d.sections[0]
    s.header.paragraphs[0].text = "Company confidential"
    s.footer.paragraphs[0].text = "Printed copy"
    d.add_heading("With a header", 1)
    for _ in range(6):
        d.add_paragraph(paragraph_text(rng))
    d.save(out)


def doc_tabs_breaks(out, tmp):
    rng = random.Random(21)
    d = new_document()
    d.add_heading("Addresses", 1)
    for i in range(6):
        p = d.add_paragraph()
        p.add_run("Name %d" % i)
        p.add_run().add_tab()
        p.add_run(rng.choice(WORDS).capitalize() + " street %d" % (i + 3))
        p.add_run().add_break(WD_BREAK.LINE)
        p.add_run("Town of " + rng.choice(WORDS))
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_mixed_long(out, tmp):
    rng = random.Random(22)
    d = new_document()
    d.add_heading("Annual review", 0)
    for chapter in range(3):
        d.add_heading("Part %d" % (chapter + 1), 1)
        d.add_paragraph(paragraph_text(rng))
        for _ in range(4):
            d.add_paragraph(sentence(rng, 5, 12), style="List Bullet")
        d.add_paragraph(paragraph_text(rng))
        t = d.add_table(rows=4, cols=3)
        t.style = "Table Grid"
        for r in range(4):
            for c in range(3):
                t.cell(r, c).text = rng.choice(WORDS) + " " + str(rng.randint(1, 99))
        d.add_paragraph(paragraph_text(rng))
    d.save(out)


def doc_single_line(out, tmp):
    d = new_document()
    d.add_paragraph("Only one line of text in the whole document.")
    d.save(out)


def doc_house_report(out, tmp):
    rng = random.Random(30)
    d = house_style(new_document())
    d.add_heading("Committee report", 0)
    for part in range(4):
        d.add_heading("Part %d" % (part + 1), 1)
        for _ in range(4):
            d.add_paragraph(paragraph_text(rng))
        d.add_heading("Findings", 2)
        d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_house_lists(out, tmp):
    rng = random.Random(31)
    d = house_style(new_document())
    d.add_heading("Procedures", 1)
    for _ in range(3):
        d.add_paragraph(paragraph_text(rng, (2, 3)))
        for _ in range(5):
            d.add_paragraph(sentence(rng, 5, 16), style="List Bullet")
        for _ in range(2):
            d.add_paragraph(sentence(rng, 4, 9), style="List Bullet 2")
        for _ in range(6):
            d.add_paragraph(sentence(rng, 5, 16), style="List Number")
    d.save(out)


def doc_house_tables(out, tmp):
    rng = random.Random(32)
    d = house_style(new_document())
    d.add_heading("Prices", 1)
    for k in range(3):
        d.add_paragraph(paragraph_text(rng, (2, 4)))
        t = d.add_table(rows=8, cols=3)
        t.style = "Table Grid"
        for r in range(8):
            for c in range(3):
                t.cell(r, c).text = rng.choice(WORDS) + " " + str(rng.randint(1, 999))
    d.add_paragraph(paragraph_text(rng, (2, 4)))
    d.save(out)


def doc_house_plain_table(out, tmp):
    rng = random.Random(34)
    d = house_style(new_document())
    d.add_heading("Stock", 1)
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    t = d.add_table(rows=30, cols=3)
    for r in range(30):
        t.cell(r, 0).text = "Item %d" % (r + 1)
        t.cell(r, 1).text = sentence(rng, 2, 6)
        t.cell(r, 2).text = str(rng.randint(1, 500))
    d.add_paragraph(paragraph_text(rng, (2, 3)))
    d.save(out)


def doc_house_long(out, tmp):
    rng = random.Random(33)
    d = house_style(new_document())
    d.add_heading("Minutes of the year", 1)
    for i in range(40):
        if i % 8 == 0:
            d.add_heading("Meeting %d" % (i // 8 + 1), 2)
        d.add_paragraph(paragraph_text(rng))
    d.save(out)


PYTHON_DOCX = [
    ("simple", doc_simple),
    ("long_text", doc_long_text),
    ("headings", doc_headings),
    ("bullets_nested", doc_bullets_nested),
    ("numbered", doc_numbered),
    ("long_numbered", doc_long_numbered),
    ("table_simple", doc_table_simple),
    ("table_long", doc_table_long),
    ("table_merged", doc_table_merged),
    ("image_inline", doc_image_inline),
    ("images_many", doc_images_many),
    ("page_breaks", doc_page_breaks),
    ("fonts", doc_fonts),
    ("run_styles", doc_run_styles),
    ("alignment", doc_alignment),
    ("indents", doc_indents),
    ("a4_margins", doc_a4_margins),
    ("landscape_section", doc_landscape_section),
    ("two_columns", doc_two_columns),
    ("header_footer", doc_header_footer),
    ("tabs_breaks", doc_tabs_breaks),
    ("mixed_long", doc_mixed_long),
    ("single_line", doc_single_line),
    ("house_report", doc_house_report),
    ("house_lists", doc_house_lists),
    ("house_tables", doc_house_tables),
    ("house_long", doc_house_long),
    ("house_plain_table", doc_house_plain_table),
]

# ---- documents written by LibreOffice from flat OpenDocument text -----------------------------------

FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.1in"/>
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"
  style:parent-style-name="Standard" style:default-outline-level="1">
  <style:paragraph-properties fo:margin-top="0.17in" fo:margin-bottom="0.08in"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="16pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph"
  style:parent-style-name="Standard" style:default-outline-level="2">
  <style:paragraph-properties fo:margin-top="0.14in" fo:margin-bottom="0.08in"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="13pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Footnote" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties fo:font-size="10pt"/>
 </style:style>
 <text:list-style style:name="Bullets">
  <text:list-level-style-bullet text:level="1" text:bullet-char="•">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in"
     fo:text-indent="-0.25in" fo:margin-left="0.5in"/>
   </style:list-level-properties>
  </text:list-level-style-bullet>
  <text:list-level-style-bullet text:level="2" text:bullet-char="◦">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.75in"
     fo:text-indent="-0.25in" fo:margin-left="0.75in"/>
   </style:list-level-properties>
  </text:list-level-style-bullet>
 </text:list-style>
 <text:list-style style:name="Numbers">
  <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in"
     fo:text-indent="-0.25in" fo:margin-left="0.5in"/>
   </style:list-level-properties>
  </text:list-level-style-number>
  <text:list-level-style-number text:level="2" style:num-suffix=")" style:num-format="a">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.75in"
     fo:text-indent="-0.25in" fo:margin-left="0.75in"/>
   </style:list-level-properties>
  </text:list-level-style-number>
 </text:list-style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Cols2" style:family="section">
  <style:section-properties><style:columns fo:column-count="2" fo:column-gap="0.3in"/></style:section-properties>
 </style:style>
 <style:style style:name="Cols3" style:family="section">
  <style:section-properties><style:columns fo:column-count="3" fo:column-gap="0.2in"/></style:section-properties>
 </style:style>
 <style:style style:name="Grid" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.04in" fo:border="0.5pt solid #000000"/>
 </style:style>
 <style:style style:name="Picture" style:family="graphic">
  <style:graphic-properties style:wrap="none" style:vertical-pos="top" style:horizontal-pos="center"/>
 </style:style>
</office:automatic-styles>
<office:body><office:text>
"""

FODT_TAIL = "</office:text></office:body></office:document>\n"


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def fodt_p(text, style="Standard"):
    return '<text:p text:style-name="%s">%s</text:p>\n' % (style, text)


def fodt_h(text, level=1):
    return '<text:h text:style-name="Heading_20_%d" text:outline-level="%d">%s</text:h>\n' % (level, level, esc(text))


def fodt_list(items, style="Bullets", nested=None):
    out = '<text:list text:style-name="%s">\n' % style
    for i, item in enumerate(items):
        out += "<text:list-item><text:p>%s</text:p>" % esc(item)
        if nested and i in nested:
            out += "<text:list>" + "".join("<text:list-item><text:p>%s</text:p></text:list-item>" % esc(s)
                                            for s in nested[i]) + "</text:list>"
        out += "</text:list-item>\n"
    return out + "</text:list>\n"


def fodt_table(rows, name="Table1"):
    cols = max(len(r) for r in rows)
    out = '<table:table table:name="%s"><table:table-column table:number-columns-repeated="%d"/>\n' % (name, cols)
    for r in rows:
        out += "<table:table-row>" + "".join(
            '<table:table-cell table:style-name="Grid" office:value-type="string"><text:p>%s</text:p></table:table-cell>'
            % esc(c) for c in r) + "</table:table-row>\n"
    return out + "</table:table>\n"


def fodt_note(number, text):
    return ('<text:note text:id="ftn%d" text:note-class="footnote"><text:note-citation>%d</text:note-citation>'
            '<text:note-body><text:p text:style-name="Footnote">%s</text:p></text:note-body></text:note>'
            % (number, number, esc(text)))


def fodt_picture(name, width_in, height_in, seed):
    data = base64.b64encode(png_bytes(320, 200, seed)).decode()
    return ('<text:p text:style-name="Standard"><draw:frame draw:style-name="Picture" draw:name="%s" '
            'text:anchor-type="as-char" svg:width="%.2fin" svg:height="%.2fin"><draw:image>'
            '<office:binary-data>%s</office:binary-data></draw:image></draw:frame></text:p>\n'
            % (name, width_in, height_in, data))


def fodt_footnotes(rng):
    body = fodt_h("Sources and notes")
    n = 0
    for _ in range(9):
        parts = []
        for _ in range(3):
            n += 1
            parts.append(esc(sentence(rng)) + fodt_note(n, sentence(rng, 6, 14)))
        body += fodt_p(" ".join(parts))
    return body


def fodt_columns(rng):
    body = fodt_h("Two columns of news")
    body += '<text:section text:style-name="Cols2" text:name="News">\n'
    for _ in range(9):
        body += fodt_p(esc(paragraph_text(rng, (3, 5))))
    body += "</text:section>\n"
    body += fodt_p(esc(paragraph_text(rng, (2, 3))))
    return body


def fodt_three_columns(rng):
    body = fodt_h("A leaflet")
    body += fodt_p(esc(paragraph_text(rng, (2, 3))))
    body += '<text:section text:style-name="Cols3" text:name="Leaflet">\n'
    for _ in range(12):
        body += fodt_p(esc(paragraph_text(rng, (2, 3))))
    body += "</text:section>\n"
    return body


def fodt_lists(rng):
    body = fodt_h("Lists from another suite")
    body += fodt_list([sentence(rng, 4, 10) for _ in range(6)], "Bullets",
                      {1: [sentence(rng, 3, 6) for _ in range(2)], 4: [sentence(rng, 3, 6)]})
    body += fodt_p(esc(paragraph_text(rng, (2, 3))))
    body += fodt_list([sentence(rng, 5, 15) for _ in range(9)], "Numbers",
                      {2: [sentence(rng, 3, 6) for _ in range(3)]})
    body += fodt_h("Closing", 2)
    body += fodt_p(esc(paragraph_text(rng)))
    return body


def fodt_report(rng):
    body = fodt_h("Field report")
    for part in range(3):
        body += fodt_h("Site %d" % (part + 1), 2)
        body += fodt_p(esc(paragraph_text(rng)))
        body += fodt_table([["Measure", "Morning", "Evening"]] +
                           [[rng.choice(WORDS), str(rng.randint(1, 99)), str(rng.randint(1, 99))] for _ in range(5)],
                           "Site%d" % part)
        body += fodt_list([sentence(rng, 4, 9) for _ in range(3)])
    return body


def fodt_pictures_notes(rng):
    body = fodt_h("Pictures with notes")
    for i in range(3):
        body += fodt_p(esc(paragraph_text(rng, (2, 3))) + fodt_note(i + 1, sentence(rng, 5, 10)))
        body += fodt_picture("pic%d" % i, 3.0, 1.9, 40 + i)
    return body


def fodt_long(rng):
    body = fodt_h("A long account")
    for i in range(30):
        if i % 6 == 0:
            body += fodt_h("Chapter %d" % (i // 6 + 1), 2)
        body += fodt_p(esc(paragraph_text(rng, (3, 6))))
    return body


def fodt_long_table(rng):
    body = fodt_h("Register")
    body += fodt_p(esc(paragraph_text(rng, (1, 2))))
    body += fodt_table([["Entry", "Name", "Amount"]] +
                       [[str(i + 1), rng.choice(WORDS) + " " + rng.choice(WORDS), str(rng.randint(10, 9999))]
                        for i in range(60)])
    body += fodt_p(esc(paragraph_text(rng, (1, 2))))
    return body


FODT = [
    ("lo_footnotes", fodt_footnotes),
    ("lo_columns", fodt_columns),
    ("lo_three_columns", fodt_three_columns),
    ("lo_lists", fodt_lists),
    ("lo_report", fodt_report),
    ("lo_pictures_notes", fodt_pictures_notes),
    ("lo_long", fodt_long),
    ("lo_long_table", fodt_long_table),
]


def convert_with_soffice(program, sources, out_folder, work):
    """Converts flat OpenDocument files to Word documents in one run of the converter."""
    profile = os.path.join(work, "profile")
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "TMPDIR": work, "LANG": "C.UTF-8", "SAL_USE_VCLPLUGIN": "svp"}
    argv = [program, "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
            "-env:UserInstallation=file://" + profile, "--convert-to", "docx:MS Word 2007 XML",
            "--outdir", out_folder] + sources
    subprocess.run(argv, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900,
                   check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--soffice", default="soffice")
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    args.output = os.path.abspath(args.output)
    os.makedirs(args.output, exist_ok=True)
    wanted = set(args.only or [])
    work = tempfile.mkdtemp(prefix="vxm-docx-corpus-")
    written = []
    try:
        for name, make in PYTHON_DOCX:
            if wanted and name not in wanted:
                continue
            path = os.path.join(args.output, name + ".docx")
            make(path, work)
            written.append(path)
        sources = []
        for name, make in FODT:
            if wanted and name not in wanted:
                continue
            rng = random.Random(sum(map(ord, name)))
            path = os.path.join(work, name + ".fodt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(FODT_HEAD + make(rng) + FODT_TAIL)
            sources.append(path)
        if sources:
            if shutil.which(args.soffice) is None:
                print("make_docx_corpus: %s is not installed; the LibreOffice documents were not made" % args.soffice,
                      file=sys.stderr)
            else:
                convert_with_soffice(args.soffice, sources, args.output, work)
                for s in sources:
                    path = os.path.join(args.output, os.path.splitext(os.path.basename(s))[0] + ".docx")
                    if os.path.exists(path):
                        written.append(path)
                    else:
                        print("make_docx_corpus: the converter wrote no %s" % path, file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
