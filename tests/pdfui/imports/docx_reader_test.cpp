// The Word reader over packages made in code: text, list markers and
// indents, breaks and symbols, what is skipped, tables, sections, and the
// failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfui/imports/docx_reader.h"
#include "pdfui/imports/zip_reader.h"
#include "zip_builder.h"

namespace {

using namespace VXMDocxReader;

// Builds small Word packages in memory, reads them with readData and compares the text, paragraph
// styles, tables, paper and flags that come back. The helpers nest: run makes a text run, para
// wraps runs, documentXML wraps the body, and readBody packs the result and reads it. In the text
// read, each paragraph ends with a newline, and the expected offsets count it. Every test makes
// its own package, so no state passes between them.
const std::string kNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string documentXML(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document" + kNs + "><w:body>" + body + "</w:body></w:document>";
}
// The properties element is left out when pPr is empty, so a plain paragraph really has none.
// Texts are pasted in unescaped: callers must pass well-formed XML.
std::string para(const std::string& inner, const std::string& pPr = {}) {
  return "<w:p>" + (pPr.empty() ? std::string() : "<w:pPr>" + pPr + "</w:pPr>") + inner + "</w:p>";
}
// Without xml:space="preserve" a reader may drop outer spaces, and runs such as " world" depend on
// theirs.
std::string run(const std::string& text, const std::string& rPr = {}) {
  return "<w:r>" + (rPr.empty() ? std::string() : "<w:rPr>" + rPr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r>";
}
// Instance 1 points to definition 0. Level 0 is a bullet with a left indent of 720 twentieths of a
// point (36 points) and a hanging indent of 360 (18 points); level 1 is a decimal without indents,
// which lets a test see the fallback values.
const std::string kBulletNumbering =
    "<w:numbering" + kNs +
    "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
    "<w:lvlText w:val=\"\xE2\x80\xA2\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%2.\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";

// Numbering comes before styles here but after them in ziptest::docx. Both are strings, so a swap
// would compile without a warning.
Output readBody(const std::string& body, const std::string& numbering = {}, const std::string& styles = {}) {
  return readData(ziptest::docx(documentXML(body), styles, numbering));
}

const VXMStyledText::Paragraph& paragraphAt(const Output& o, size_t index) { return o.text.paragraphs.at(index); }

TEST(DocxReader, PlainParagraphsWithoutStyles) {
  const Output o = readBody(para(run("Hello") + run(" world", "<w:b/>")) + para(run("Second")));
  EXPECT_EQ(o.text.text, "Hello world\nSecond\n");
  // The family expected of unformatted text is asked of the reader itself, since it can depend on
  // the fonts installed on the machine.
  const VXMTextAttributes plain = attributes({}, installedFamilies());
  EXPECT_EQ(o.text.attributesAt(0)->font.size, 12);
  EXPECT_EQ(o.text.attributesAt(0)->font.family, plain.font.family);
  // "Hello" fills offsets 0 to 4 and the bold run starts with its space at 5, so offset 6 is the
  // "w" of the bold run.
  EXPECT_TRUE(o.text.attributesAt(6)->font.bold);
  EXPECT_EQ(o.text.attributesAt(6)->font.weight, 9);
  ASSERT_EQ(o.text.paragraphs.size(), 2u);
  EXPECT_EQ(paragraphAt(o, 0).style.alignment, VXMTextAlignment::natural);
  // "Hello world" and its newline take 12 characters, so the second paragraph starts at 12.
  EXPECT_EQ(paragraphAt(o, 1).start, 12u);
  EXPECT_FALSE(o.paper);
  EXPECT_FALSE(o.hasTables);
}

TEST(DocxReader, ListParagraphsGetMarkersAndIndents) {
  const Output o = readBody(para(run("Item"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
                                para(run("Plain"), "<w:numPr><w:numId w:val=\"0\"/></w:numPr>") +
                                para(run("Bold", "<w:b/>"), "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>"),
                            kBulletNumbering);
  // The second paragraph names instance 0, which means no list: it gets neither marker nor
  // indents. The third is the first use of level 1, so its "%2." gives "1.".
  EXPECT_EQ(o.text.text, "\u2022\tItem\nPlain\n1.\tBold\n");
  const VXMParagraphStyle& bullet = paragraphAt(o, 0).style;
  EXPECT_EQ(bullet.headIndent, 36);
  // The first line starts at the left indent less the hanging one, 36 - 18 = 18. The tab stop at
  // 36 then brings the text after the marker into line with the wrapped lines below it.
  EXPECT_EQ(bullet.firstLineHeadIndent, 18);
  EXPECT_EQ(bullet.tabStops, std::vector<double>{36});
  EXPECT_EQ(bullet.defaultTabInterval, 36);
  const VXMParagraphStyle& plain = paragraphAt(o, 1).style;
  EXPECT_EQ(plain.headIndent, 0);
  EXPECT_TRUE(plain.tabStops.empty());
  // Level 1 gives no indents: head 18, first line 0; the marker takes the bold run's font.
  const VXMParagraphStyle& numbered = paragraphAt(o, 2).style;
  EXPECT_EQ(numbered.headIndent, 18);
  EXPECT_EQ(numbered.firstLineHeadIndent, 0);
  // The marker is not in the document's own runs, so its place is searched for in the finished
  // text.
  const size_t marker = o.text.text.find("1.");
  EXPECT_TRUE(o.text.attributesAt(marker)->font.bold);
}

TEST(DocxReader, BreaksSymbolsAndPageBreakBefore) {
  const Output o = readBody(
      para(run("A"), "<w:pageBreakBefore/>") +
      para("<w:r><w:t>B</w:t><w:br/><w:t>C</w:t><w:br w:type=\"column\"/><w:t>D</w:t><w:br w:type=\"page\"/>"
           "<w:tab/><w:cr/><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/><w:sym w:char=\"0041\"/>"
           "<w:sym w:char=\"D800\"/></w:r>") +
      para(run("E"), "<w:pageBreakBefore/><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"));
  // The first paragraph's pageBreakBefore gives no form feed, as nothing stands before it, while
  // the last one's does. A line break, a column break and a carriage return each become U+2028,
  // and a page break a form feed. Of the symbols only 0041 gives a character, "A"; the one in the
  // Symbol font and the lone surrogate D800 give nothing. The w:tab inside w:tabs defines a stop
  // and must not be read as a tab character.
  EXPECT_EQ(o.text.text, "A\nB\u2028C\u2028D\f\t\u2028A\n\fE\n");
}

TEST(DocxReader, SkippedContentAndItsFlags) {
  const Output o = readBody(
      para(run("kept") + "<w:del><w:r><w:delText>gone</w:delText><w:t>gone too</w:t></w:r></w:del>" +
           "<w:r><w:drawing><w:txbx><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbx></w:drawing></w:r>" +
           "<mc:AlternateContent><mc:Choice><w:r><w:t>+choice</w:t></w:r></mc:Choice>"
           "<mc:Fallback><w:r><w:pict/><w:t>fallback</w:t></w:r></mc:Fallback></mc:AlternateContent>" +
           "<w:ins><w:r><w:t>+inserted</w:t></w:r></w:ins>" + "<w:r><w:instrText>PAGE</w:instrText></w:r>"));
  // Deleted runs, the text box, the fallback branch and the field instruction leave no text; the
  // choice branch and the insertion do. The text box holds a paragraph of its own, which must not
  // end the outer one: there is a single newline.
  EXPECT_EQ(o.text.text, "kept+choice+inserted\n");
  EXPECT_TRUE(o.hasDrawings);
  EXPECT_FALSE(readBody(para(run("x"))).hasDrawings);
  // An embedded object raises the same flag as a drawing.
  EXPECT_TRUE(readBody(para("<w:r><w:object/></w:r>" + run("x"))).hasDrawings);
}

// What the text leaves out, or sets otherwise than the document asks, is
// named; formatting resolves along the style chain, so a style that sets
// single spacing or a named font over the defaults clears it, and a style no
// paragraph takes asks for nothing.
TEST(DocxReader, NamesWhatTheTextLeavesOutOrSetsOtherwise) {
  auto stylesXML = [](const std::string& defaults, const std::string& styles) {
    return "<w:styles" + kNs + "><w:docDefaults>" + defaults + "</w:docDefaults>" + styles + "</w:styles>";
  };
  const std::string themeDefaults =
      "<w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/></w:rPr></w:rPrDefault>";
  // With the rule "auto", line counts in 240ths of a line: 276 is 1.15 lines, and the 240 of a
  // later case is single spacing.
  const std::string spacedDefaults =
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"200\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>";
  auto normal = [](const std::string& pPr, const std::string& rPr) {
    return "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:pPr>" + pPr + "</w:pPr><w:rPr>" +
           rPr + "</w:rPr></w:style>";
  };
  // Grid holds paragraph properties, which would change the text of the cells, while Plain holds
  // table properties only. That is the whole difference between being named and not.
  const std::string gridStyle =
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:pPr><w:spacing w:after=\"0\"/></w:pPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Plain\"><w:tblPr><w:tblInd w:w=\"0\"/></w:tblPr></w:style>";
  auto table = [](const std::string& style) {
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + style + "\"/></w:tblPr><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" +
           para(run("cell")) + "</w:tc></w:tr></w:tbl>";
  };
  // The names are compared as an ordered list, and the order is the reader's, not the document's.
  // In the last case the footnote stands before the picture and the tab stops before the spacing,
  // yet pictures and line spacing are named first.
  struct Case {
    const char* name;
    std::string body, styles;
    std::vector<std::string> leftOut;
  } cases[] = {
      {"plain text", para(run("text")), "", {}},
      {"a picture", para("<w:r><w:drawing><wp:inline xmlns:wp=\"urn:wp\"/></w:drawing></w:r>" + run("x")), "",
       {"pictures and objects"}},
      {"a footnote", para(run("x") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>"), "", {"footnotes and endnotes"}},
      {"a header", para(run("x")) + "<w:sectPr><w:headerReference w:type=\"default\" w:id=\"r1\"/></w:sectPr>", "",
       {"headers and footers"}},
      {"two columns", para(run("x")) + "<w:sectPr><w:cols w:num=\"2\"/></w:sectPr>", "", {"columns"}},
      {"one column", para(run("x")) + "<w:sectPr><w:cols w:space=\"720\"/></w:sectPr>", "", {}},
      {"a section break", para(run("x"), "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>") + para(run("y")),
       "", {"sections"}},
      {"a table style that formats text", table("Grid"), stylesXML("", gridStyle), {"table styles"}},
      {"a table style of the table only", table("Plain"), stylesXML("", gridStyle), {}},
      {"line spacing of the defaults", para(run("x")), stylesXML(spacedDefaults, ""), {"line spacing"}},
      {"single spacing over it", para(run("x")),
       stylesXML(spacedDefaults, normal("<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>", "")), {}},
      {"exact line height", para(run("x"), "<w:spacing w:line=\"300\" w:lineRule=\"exact\"/>"), "", {"line spacing"}},
      {"contextual spacing taken", para(run("x"), "<w:pStyle w:val=\"List\"/>"),
       stylesXML("", "<w:style w:type=\"paragraph\" w:styleId=\"List\"><w:pPr><w:contextualSpacing/></w:pPr></w:style>"),
       {"contextual spacing"}},
      {"contextual spacing of a style no paragraph takes", para(run("x")),
       stylesXML("", "<w:style w:type=\"paragraph\" w:styleId=\"List\"><w:pPr><w:contextualSpacing/></w:pPr></w:style>"),
       {}},
      {"theme fonts of the defaults", para(run("x")), stylesXML(themeDefaults, ""), {"theme fonts"}},
      {"a named font over them", para(run("x")),
       stylesXML(themeDefaults, normal("", "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>")), {}},
      {"a theme font wins over the name beside it", para(run("x")),
       stylesXML("", normal("", "<w:rFonts w:ascii=\"Arial\" w:asciiTheme=\"majorHAnsi\"/>")), {"theme fonts"}},
      {"tab stops", para(run("x"), "<w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs>"), "", {"tab stops"}},
      {"all of them in order",
       para(run("x") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:r><w:pict/></w:r>",
            "<w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs><w:spacing w:line=\"360\"/>") +
           "<w:sectPr><w:cols w:num=\"3\"/></w:sectPr>",
       "", {"pictures and objects", "footnotes and endnotes", "columns", "line spacing", "tab stops"}},
  };
  for (const Case& c : cases) {
    const Output o = readBody(c.body, {}, c.styles);
    EXPECT_EQ(o.leftOut, c.leftOut) << c.name;
    // Naming something as left out must not cost the document the text that could be read.
    EXPECT_FALSE(o.text.empty()) << c.name;
  }
}

TEST(DocxReader, TableCellsTakeGridColumnsAfterSpans) {
  const std::string cell2 = "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + para(run("wide")) + "</w:tc>";
  const Output o = readBody("<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>" + cell2 +
                            "<w:tc>" + para(run("right")) + "</w:tc></w:tr><w:tr><w:tc>" + para(run("next")) +
                            "</w:tc></w:tr></w:tbl>" + para(run("after")));
  EXPECT_TRUE(o.hasTables);
  ASSERT_EQ(o.text.tables.size(), 1u);
  // The grid sets the column count: the second row has a single cell and the table still has
  // three.
  EXPECT_EQ(o.text.tables[0].columns, 3);
  // Three cells give one paragraph each, and the one after the table makes four.
  ASSERT_EQ(o.text.paragraphs.size(), 4u);
  const auto& wide = paragraphAt(o, 0).style.block;
  ASSERT_TRUE(wide);
  EXPECT_EQ((std::vector<int>{wide->row, wide->column, wide->columnSpan}), (std::vector<int>{0, 0, 2}));
  const auto& right = paragraphAt(o, 1).style.block;
  // The first cell takes columns 0 and 1, so the next one stands in column 2 although it is only
  // the second cell of its row. Counting cells instead of spans would put it in column 1.
  EXPECT_EQ((std::vector<int>{right->row, right->column, right->columnSpan}), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(paragraphAt(o, 2).style.block->row, 1);
  EXPECT_EQ(paragraphAt(o, 2).style.block->column, 0);
  // A paragraph after the table has no block, which is how table text is told from body text.
  EXPECT_FALSE(paragraphAt(o, 3).style.block);
  // The markup asks for no borders or padding, so these are the values the reader fills in.
  EXPECT_EQ(right->borderWidth, 0.5);
  EXPECT_EQ(right->padding, 3);
}

TEST(DocxReader, SectionsGiveTheLastPaperAndMargins) {
  const Output o = readBody(para(run("one"), "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>") +
                            para(run("two")) + "<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:top=\"720\"/></w:sectPr>");
  ASSERT_TRUE(o.paper);
  // The last section gives a width without a height, so its size is not taken and the earlier one
  // stands: 12240 / 20 = 612 by 15840 / 20 = 792 points.
  EXPECT_EQ(*o.paper, (PaperSize{612, 792}));
  // Margins are taken singly: the top is 720 / 20 = 36, and the three sides not given stay at 72.
  EXPECT_EQ(*o.margins, (Margins{36, 72, 72, 72}));
  // A landscape size keeps its sides as given: 16838 / 20 = 841.9 wide and 11906 / 20 = 595.3
  // high.
  EXPECT_EQ(*readBody(para(run("x")) + "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\"/></w:sectPr>").paper,
            (PaperSize{841.9, 595.3}));
  // With no earlier section to fall back on, half a size gives no paper at all.
  EXPECT_FALSE(readBody(para(run("x")) + "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>").paper);
}

TEST(DocxReader, Failures) {
  // An empty paragraph is still a paragraph and reads as a bare newline, whereas a body without
  // any content is refused below as malformed.
  EXPECT_EQ(readBody("<w:p/>").text.text, "\n");
  // The "zip " prefix shows which layer refused: errors of the package reader carry it, those of
  // the Word reader do not. "read" means that nothing was thrown.
  auto failure = [](const std::string& package) -> std::string {
    try {
      readData(package);
    } catch (const Error& e) {
      return e.what();
    } catch (const VXMZipReader::Error& e) {
      return std::string("zip ") + e.what();
    }
    return "read";
  };
  EXPECT_EQ(failure(ziptest::docx(documentXML(""))), "malformed");
  EXPECT_EQ(failure(ziptest::docx(documentXML("<w:p>") )), "malformed");
  // This package opens as a zip but lacks the main document part, so the refusal comes from the
  // Word reader.
  EXPECT_EQ(failure(ziptest::build({{"word/styles.xml", "<x/>"}}).bytes), "noDocument");
  EXPECT_EQ(failure("plain text, not a package at all"), "zip notAZip");
}

TEST(DocxReader, FontNamesGoThroughTheKnownTable) {
  // The installed set is passed in, so the results are the same on every machine. Known names
  // match in any letter case ("segoe UI", "CONSOLAS"), and Arial comes back as itself although the
  // set lacks it. A missing, empty or unknown name gives Times New Roman.
  const std::set<std::string> installed = {"DejaVu Sans"};
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "Times New Roman"}, {"", "Times New Roman"},    {"DejaVu Sans", "DejaVu Sans"},
      {"Calibri", "Helvetica Neue"},     {"segoe UI", "Helvetica Neue"}, {"Cambria", "Georgia"},
      {"CONSOLAS", "Courier New"},       {"Arial", "Arial"},         {"Wingdings", "Times New Roman"}};
  for (const auto& [name, want] : cases) EXPECT_EQ(fontFamily(name, installed), want) << name.value_or("(unset)");
}

}  // namespace
