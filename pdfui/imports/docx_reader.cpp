/*
 * Turns the XML of a Word package into styled text in one pass. The entry points unzip the wanted
 * entries, build the style sheet and numbering from them, and let parseXML drive a Builder over
 * the document. The Builder appends text run by run as elements close, then finishes each
 * paragraph at its end tag, when its properties and text are both known. While doing so it records
 * what it skipped or could not honour, and readDocumentPart turns those flags into the list of
 * names in the answer.
 */
#include "pdfui/imports/docx_reader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "platform/tolvendi/code_point.h"
#include "pdfui/imports/zip_reader.h"

namespace VXMDocxReader {

namespace {

const std::string* readerAttr(const Attributes& a, const char* key) {
  auto it = a.find(key);
  return it == a.end() ? nullptr : &it->second;
}

std::optional<std::string> readerValue(const Attributes& a, const char* key) {
  const std::string* v = readerAttr(a, key);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

// A line break inside a paragraph; "\n" is kept for the paragraph's end.
constexpr const char* kLineSeparator = "\u2028";

// The handler parseXML calls with start tags, end tags and character data. Its state follows the
// nesting of the XML, so the flags set at a start tag are cleared at the matching end tag. It
// borrows the style sheet, which must outlive it.
class Builder {
 public:
  // Position within an open table: `table` indexes out.tables, row and col are -1 before the first
  // row or cell, and span is the width of the current cell in grid columns.
  struct TableState {
    int table = 0;
    int row = -1, col = -1, cols = 0, span = 1;
  };

  Builder(const StyleSheet& s, Numbering n) : styles(s), numbering(std::move(n)) {}

  VXMStyledText out;
  std::optional<PaperSize> paper;
  std::optional<Margins> margins;
  bool sawDrawing = false, sawTable = false;
  bool sawNote = false, sawHeaderFooter = false, sawColumns = false, sawSectionBreak = false, sawTableStyle = false;
  unsigned unread = unreadNone;            // the UnreadBits the body's text takes
  UnreadFormatting paraUnread, runUnread;  // of the paragraph's and the run's own properties
  const StyleSheet& styles;
  Numbering numbering;
  std::optional<std::string> paraStyleId;
  ParaProps paraDirect;
  // Where the open paragraph begins in `out`; marker, page break and paragraph style are all
  // placed from here.
  size_t paraStart = 0;
  bool inPPr = false, inParaRPr = false;
  RunProps runDirect;
  std::optional<std::string> runStyleId;
  bool inRPr = false, inText = false;
  std::string text;
  std::vector<TableState> tables;
  bool inTcPr = false;
  // Number of open elements inside a skipped subtree, its root included. For a `del` holding `r`
  // holding `t` it goes 1, 2, 3 and back to 0, and only then is content read again.
  int64_t skipDepth = 0;
  const std::set<std::string>& installed = installedFamilies();

  std::optional<std::string> paragraphStyleId() const {
    return paraStyleId ? paraStyleId : styles.defaultParagraphStyleId;
  }

  // Later layers win: the paragraph style's run properties, then the character style, then the
  // run's own formatting.
  RunProps runProps() const {
    RunProps props = styles.resolve(paragraphStyleId()).runProps;
    if (runStyleId) props.overlay(styles.resolveRun(runStyleId));
    props.overlay(runDirect);
    return props;
  }

  VXMTextAttributes runAttributes() const { return attributes(runProps(), installed); }

  void appendText(std::string_view piece) {
    if (piece.empty()) return;
    // Text whose font only the theme names is set in the fallback family.
    UnreadFormatting u = styles.unreadOf(paragraphStyleId(), true);
    if (runStyleId) u.overlay(styles.unreadOf(runStyleId, false));
    u.overlay(runUnread);
    // Recorded only when text is really appended, so an unused style with a theme font does not
    // count.
    unread |= u.on & unreadThemeFonts;
    out.append(piece, runAttributes());
  }

  // The list level's indents sit between the style and the paragraph's own properties. With a
  // style left of 0, a level left of 36 and a direct left of 18, the result is 18; without the
  // direct value it is 36.
  ParaProps effectiveParagraph() const {
    ParaProps props = styles.resolve(paragraphStyleId());
    const std::optional<std::string> numId = paraDirect.numId ? paraDirect.numId : props.numId;
    if (numId) {
      const int64_t level = paraDirect.ilvl ? *paraDirect.ilvl : props.ilvl.value_or(0);
      if (const std::optional<Numbering::Level> lvl = numbering.level(*numId, level)) {
        if (lvl->left) props.left = lvl->left;
        if (lvl->hanging) props.hanging = lvl->hanging;
      }
    }
    props.overlay(paraDirect);
    return props;
  }

  // Runs at the paragraph's end tag, and the order matters. The marker goes in at paraStart, then
  // the page break at the same place so that it precedes the marker, then the closing newline. The
  // paragraph style is set last, so its range covers all of them.
  void endParagraph() {
    UnreadFormatting u = styles.unreadOf(paragraphStyleId(), true);
    u.overlay(paraUnread);
    unread |= u.on & (unreadLineSpacing | unreadContextualSpacing | unreadTabStops);
    const ParaProps props = effectiveParagraph();
    const VXMTextAttributes mark = attributes(props.runProps, installed);
    // A numId of "0" is Word's way of taking a paragraph out of the list its style puts it in.
    const bool list = props.numId && *props.numId != "0";
    if (list) {
      const std::string marker = numbering.label(*props.numId, props.ilvl.value_or(0));
      if (!marker.empty()) {
        VXMTextAttributes a = mark;
        // The marker takes the font of the paragraph's first character; an empty item keeps the
        // paragraph mark's font.
        if (out.length() > paraStart)
          if (const VXMTextAttributes* first = out.attributesAt(paraStart)) a.font = first->font;
        out.insert(paraStart, marker + "\t", a);
      }
    }
    // Left out at the very start of the text, where it would only produce a blank first page.
    if (props.pageBreakBefore && paraStart > 0) out.insert(paraStart, "\f", mark);
    out.append("\n", mark);

    VXMParagraphStyle style;
    if (props.alignment) {
      switch (*props.alignment) {
        case Alignment::left: style.alignment = VXMTextAlignment::left; break;
        case Alignment::center: style.alignment = VXMTextAlignment::center; break;
        case Alignment::right: style.alignment = VXMTextAlignment::right; break;
        case Alignment::justified: style.alignment = VXMTextAlignment::justified; break;
      }
    }
    style.spaceBefore = props.before.value_or(0);
    style.paragraphSpacing = props.after.value_or(0);
    const double left = props.left.value_or(0), hanging = props.hanging.value_or(0);
    if (!list) {
      style.headIndent = left;
      // A left of 36 with a hanging of 18 starts the first line at 18 and the rest at 36. A
      // hanging larger than the left stops at 0.
      style.firstLineHeadIndent = std::max(0.0, left - hanging + props.firstLine.value_or(0));
    } else {
      // List text needs room for its marker, so the indent is at least 18. With left and hanging
      // both 0, the marker starts at 0 and the text at 18; the tab stop at the same indent lines
      // up the text after the marker's tab.
      const double indent = std::max(left, 18.0);
      style.headIndent = indent;
      style.firstLineHeadIndent = std::max(0.0, indent - (hanging > 0 ? hanging : 18.0));
      style.tabStops = {indent};
      style.defaultTabInterval = 36;
    }
    // Only the innermost open table is recorded, and only once a row and a cell have begun.
    if (!tables.empty() && tables.back().row >= 0 && tables.back().col >= 0) {
      VXMTextTableBlock block;
      block.table = tables.back().table;
      block.row = tables.back().row;
      block.column = tables.back().col;
      block.columnSpan = tables.back().span;
      style.block = block;
    }
    out.setParagraphStyle(paraStart, out.length(), style);
  }

  void startElement(std::string_view name, const Attributes& a) {
    if (skipDepth > 0) {
      ++skipDepth;
      return;
    }
    if (name == "drawing" || name == "pict" || name == "object") {
      sawDrawing = true;
      skipDepth = 1;
    } else if (name == "Fallback" || name == "footnoteReference" || name == "endnoteReference" ||
               name == "commentRangeStart" || name == "commentReference" || name == "del") {
      // A Fallback repeats the content of the Choice beside it, so reading both would double the
      // text.
      sawNote = sawNote || name == "footnoteReference" || name == "endnoteReference";
      skipDepth = 1;
    } else if (name == "p") {
      // Nothing carries over from the paragraph before; a paragraph without a pStyle falls back to
      // the default paragraph style.
      paraStyleId.reset();
      paraDirect = {};
      paraUnread = {};
      paraStart = out.length();
    } else if (name == "pPr") {
      inPPr = true;
    } else if (name == "pStyle" && inPPr) {
      paraStyleId = readerValue(a, "val");
    } else if (name == "rPr") {
      (inPPr ? inParaRPr : inRPr) = true;
    } else if (name == "rStyle" && inRPr) {
      runStyleId = readerValue(a, "val");
    } else if (name == "r") {
      runDirect = {};
      runUnread = {};
      runStyleId.reset();
    } else if (name == "t") {
      inText = true;
      text.clear();
    } else if (name == "tab") {
      // The same element name is a tab character in a run but a tab stop among paragraph
      // properties.
      if (!inPPr) appendText("\t");
      else paraUnread.note(name, a);
    } else if (name == "br") {
      const std::string* type = readerAttr(a, "type");
      appendText(type && *type == "page" ? "\f" : kLineSeparator);
    } else if (name == "cr") {
      appendText(kLineSeparator);
    } else if (name == "sym") {
      const std::string* ch = readerAttr(a, "char");
      // Eight hex digits are the most that fit in cp. "2022" is read as 0x2022 and appended;
      // "F0B7" lies in the range symbol fonts use for their own glyphs and gives no text.
      if (!ch || ch->empty() || ch->size() > 8) return;
      uint32_t cp = 0;
      for (char c : *ch) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return;
        cp = cp << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
      }
      if (cp < 0xF000 && !(cp >= 0xD800 && cp <= 0xDFFF)) appendText(tolvendi::utf8_of(cp));
    } else if (name == "tbl") {
      sawTable = true;
      // The table starts with one column, and the gridCol elements that follow set the real count.
      out.tables.push_back(VXMTextTable{1, true});
      tables.push_back(TableState{int(out.tables.size()) - 1});
    } else if (name == "gridCol") {
      if (tables.empty()) return;
      tables.back().cols += 1;
      out.tables[size_t(tables.back().table)].columns = tables.back().cols;
    } else if (name == "tr") {
      if (tables.empty()) return;
      tables.back().row += 1;
      tables.back().col = -1;
    } else if (name == "tc") {
      if (tables.empty()) return;
      TableState& t = tables.back();
      // A cell starts where the one before it ended: after a first cell at column 0 with a
      // gridSpan of 2, the next is at column 2. The span returns to 1 because gridSpan is read
      // later, inside this cell's tcPr.
      t.col = t.col == -1 ? 0 : t.col + t.span;
      t.span = 1;
    } else if (name == "tcPr") {
      inTcPr = true;
    } else if (name == "gridSpan" && inTcPr) {
      const std::optional<int64_t> v = parseInteger(readerAttr(a, "val"));
      // Values below 2 mean a single column; the upper bound makes the narrowing to int lossless.
      if (v && !tables.empty()) tables.back().span = *v < 2 ? 1 : int(std::min<int64_t>(*v, int64_t(1) << 20));
    } else if (name == "pgSz") {
      const std::optional<double> w = parseNumber(readerAttr(a, "w")), h = parseNumber(readerAttr(a, "h"));
      // Word measures pages in twentieths of a point, so 12240 by 15840 becomes 612 by 792. A
      // later section's size replaces an earlier one.
      if (w && h) paper = PaperSize{*w / 20, *h / 20};
    } else if (name == "pgMar") {
      auto side = [&](const char* key) {
        const std::optional<double> v = parseNumber(readerAttr(a, key));
        // A side that is missing or unreadable gets one inch.
        return v ? *v / 20 : 72.0;
      };
      margins = Margins{side("top"), side("left"), side("bottom"), side("right")};
    } else if (name == "headerReference" || name == "footerReference") {
      sawHeaderFooter = true;
    } else if (name == "tblStyle") {
      const std::string* v = readerAttr(a, "val");
      // Only table styles that format text are reported; others do not change how the cells' text
      // is set.
      sawTableStyle = sawTableStyle || (v && styles.tableStylesWithText.count(*v));
    } else if (name == "sectPr" && inPPr) {
      // A section ends here: a new page and perhaps another paper follow.
      sawSectionBreak = true;
    } else if (name == "cols") {
      sawColumns = sawColumns || parseInteger(readerAttr(a, "num")).value_or(1) > 1;
    } else if (inRPr) {
      // Names not handled above are taken as properties of whichever block is open. The paragraph
      // mark's block must be tested before inPPr, which is also true inside it.
      runUnread.note(name, a);
      applyRunProperty(name, a, runDirect);
    } else if (inParaRPr) {
      // These format the paragraph mark, and so the newline and the list marker, not the text of
      // the runs.
      applyRunProperty(name, a, paraDirect.runProps);
    } else if (inPPr) {
      paraUnread.note(name, a);
      applyParagraphProperty(name, a, paraDirect);
    }
  }

  void endElement(std::string_view name) {
    if (skipDepth > 0) {
      --skipDepth;
      return;
    }
    if (name == "t") {
      inText = false;
      // Appended whole at the end tag, since the character data may arrive in several pieces.
      appendText(text);
      text.clear();
    } else if (name == "pPr") {
      inPPr = false;
    } else if (name == "rPr") {
      inRPr = inParaRPr = false;
    } else if (name == "tcPr") {
      inTcPr = false;
    } else if (name == "p") {
      endParagraph();
    } else if (name == "tbl") {
      if (!tables.empty()) tables.pop_back();
    }
  }

  void characters(std::string_view s) {
    // Character data outside a `t`, such as white space between tags, is dropped.
    if (inText) text.append(s);
  }
};

}  // namespace

const char* Error::what() const noexcept {
  switch (failure) {
    case Failure::notAZip: return "notAZip";
    case Failure::noDocument: return "noDocument";
    case Failure::malformed: return "malformed";
  }
  return "malformed";
}

const std::set<std::string>& installedFamilies() {
  // Built on first use; C++ makes this initialisation happen once even when threads race, and the
  // set then lives to the end of the process, so references to it stay valid.
  static const std::set<std::string> families = [] {
    const std::vector<std::string> names = gfx::FontManager::Default().familyNames();
    return std::set<std::string>(names.begin(), names.end());
  }();
  return families;
}

// The exact name is tried first and the known names are compared without case, so "CALIBRI"
// becomes "Helvetica Neue" when it is not installed. A substitute is not checked against the
// installed set; attributes() falls back further if it cannot be matched.
std::string fontFamily(const std::optional<std::string>& name, const std::set<std::string>& installed) {
  if (!name || name->empty()) return "Times New Roman";
  if (installed.count(*name)) return *name;
  std::string lower = *name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "calibri" || lower == "segoe ui" || lower == "aptos") return "Helvetica Neue";
  if (lower == "cambria" || lower == "georgia") return "Georgia";
  if (lower == "consolas" || lower == "courier new") return "Courier New";
  if (lower == "arial") return "Arial";
  return "Times New Roman";
}

VXMTextAttributes attributes(const RunProps& props, const std::set<std::string>& installed) {
  VXMTextAttributes out;
  const bool bold = props.bold.value_or(false), italic = props.italic.value_or(false);
  const gfx::FontStyle style{bold ? gfx::FontStyle::kBold : gfx::FontStyle::kNormal, gfx::FontStyle::kNormalWidth,
                             italic ? gfx::FontStyle::Slant::Italic : gfx::FontStyle::Slant::Upright};
  const gfx::FontManager& fonts = gfx::FontManager::Default();
  gfx::TypefaceRef face = fonts.matchFamilyStyle(fontFamily(props.font, installed), style);
  if (!face) face = fonts.matchFamilyStyle("Times New Roman", style);
  if (!face) face = fonts.legacyMakeTypeface("", style);
  // The family of the face actually found, which can differ from the name asked for.
  out.font.family = face ? face->familyName() : std::string();
  out.font.size = props.size.value_or(12);
  out.font.bold = bold;
  out.font.italic = italic;
  out.font.weight = bold ? 9 : 5;
  out.underline = props.underline.value_or(false);
  out.strike = props.strike.value_or(false);
  out.color = props.color;
  return out;
}

Output readDocumentPart(std::string_view documentXML, const StyleSheet& styles, Numbering numbering) {
  Builder builder(styles, std::move(numbering));
  // Text with no content at all counts as malformed. A document with one blank paragraph passes,
  // because its end still appends "\n".
  if (!parseXML(documentXML, builder) || builder.out.empty()) throw Error(Failure::malformed);
  Output out;
  out.text = std::move(builder.out);
  out.paper = builder.paper;
  out.margins = builder.margins;
  out.hasDrawings = builder.sawDrawing;
  out.hasTables = builder.sawTable;
  const unsigned unread = builder.unread;
  const std::pair<bool, const char*> leftOut[] = {
      {builder.sawDrawing, "pictures and objects"},
      {builder.sawNote, "footnotes and endnotes"},
      {builder.sawHeaderFooter, "headers and footers"},
      {builder.sawColumns, "columns"},
      {builder.sawSectionBreak, "sections"},
      {builder.sawTableStyle, "table styles"},
      {(unread & unreadLineSpacing) != 0, "line spacing"},
      {(unread & unreadContextualSpacing) != 0, "contextual spacing"},
      {(unread & unreadThemeFonts) != 0, "theme fonts"},
      {(unread & unreadTabStops) != 0, "tab stops"}};
  for (const auto& [met, name] : leftOut)
    if (met) out.leftOut.emplace_back(name);
  return out;
}

namespace {
// Only the document entry is required; styles and numbering are passed on as nullopt when absent.
// The views point into `entries`, so the map must stay alive during the reading.
Output readerFromEntries(const std::map<std::string, std::string>& entries) {
  auto document = entries.find("word/document.xml");
  if (document == entries.end()) throw Error(Failure::noDocument);
  auto part = [&](const char* name) -> std::optional<std::string_view> {
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return std::string_view(it->second);
  };
  const StyleSheet styles(part("word/styles.xml"));
  return readDocumentPart(document->second, styles, Numbering(part("word/numbering.xml")));
}

const std::set<std::string>& readerPartNames() {
  static const std::set<std::string> names = {"word/document.xml", "word/styles.xml", "word/numbering.xml"};
  return names;
}
}  // namespace

Output read(const std::filesystem::path& url) { return readerFromEntries(VXMZipReader::readEntries(url, readerPartNames())); }

Output readData(std::string_view package) {
  return readerFromEntries(VXMZipReader::readEntries(package, readerPartNames()));
}

}  // namespace VXMDocxReader
