/*
 * Reads the style and numbering parts of a Word document with expat and answers what formatting or
 * marker text a paragraph ends up with. parseXMLWith reduces names to their local part and hands
 * each element to StyleSheet or Numbering, whose startElement and endElement keep a position
 * (current style or level, open property blocks) and fill maps from it. Queries come after the
 * parse: a style's basedOn chain is overlaid base first, and a level is looked up through its
 * instance. Numbering::label also advances counters kept per instance, so it has to be called once
 * per numbered paragraph, in document order.
 */
#include "pdfui/imports/docx_styles.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace VXMDocxReader {

namespace {

// The pointer reaches into the map and lasts only as long as the attributes do; null tells a
// missing attribute from an empty one.
const std::string* docxAttr(const Attributes& a, const char* key) {
  auto it = a.find(key);
  return it == a.end() ? nullptr : &it->second;
}

// Expat joins the namespace and the name with a colon, and a namespace can hold colons itself, so
// the cut is at the last one.
std::string docxLocalName(std::string_view qualified) {
  const size_t colon = qualified.rfind(':');
  return std::string(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

struct DocxExpatContext {
  void* handler;
  void (*start)(void*, std::string_view, const Attributes&);
  void (*end)(void*, std::string_view);
  void (*text)(void*, std::string_view);
};

// The name and attributes handed on are temporaries of this call: a handler that keeps them must
// copy them.
void XMLCALL docxExpatStart(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* c = static_cast<DocxExpatContext*>(user);
  Attributes qualified;
  for (const XML_Char** a = atts; a && a[0]; a += 2) qualified.emplace(a[0], a[1] ? a[1] : "");
  c->start(c->handler, docxLocalName(name), localAttributes(qualified));
}

void XMLCALL docxExpatEnd(void* user, const XML_Char* name) {
  auto* c = static_cast<DocxExpatContext*>(user);
  c->end(c->handler, docxLocalName(name));
}

// Expat may report one stretch of text in several calls, and the characters have no terminating
// null, hence the explicit length.
void XMLCALL docxExpatText(void* user, const XML_Char* s, int len) {
  auto* c = static_cast<DocxExpatContext*>(user);
  if (len > 0) c->text(c->handler, std::string_view(s, size_t(len)));
}

}  // namespace

bool parseXMLWith(std::string_view data, void* handler, void (*start)(void*, std::string_view, const Attributes&),
                  void (*end)(void*, std::string_view), void (*text)(void*, std::string_view)) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, ':');
  if (!parser) return false;
  // Lives on the stack: the callbacks run only inside XML_Parse, so it outlasts their use.
  DocxExpatContext context{handler, start, end, text};
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(parser, docxExpatStart, docxExpatEnd);
  XML_SetCharacterDataHandler(parser, docxExpatText);
  bool ok = true;
  // Fed in pieces below INT_MAX (parts are capped far below that anyway).
  constexpr size_t kPiece = size_t(1) << 30;
  size_t at = 0;
  // Runs at least once, so that an empty part still gets its final call and fails as a document
  // without a root element.
  do {
    const size_t n = std::min(kPiece, data.size() - at);
    const bool last = at + n == data.size();
    // The final flag on the last piece makes expat refuse elements left open. An error breaks out
    // instead of returning, so the parser is still freed.
    if (XML_Parse(parser, data.data() + at, int(n), last ? 1 : 0) == XML_STATUS_ERROR) {
      ok = false;
      break;
    }
    at += n;
  } while (at < data.size());
  XML_ParserFree(parser);
  return ok;
}

// Two keys with the same local part collapse into one; the later in the map's order wins.
Attributes localAttributes(const Attributes& qualified) {
  Attributes out;
  for (const auto& [key, value] : qualified) {
    std::string local = key;
    size_t end = key.size();
    // Walks back over empty pieces: "w:val" gives "val" at once, while "a:" has nothing after its
    // colon, so end moves to 1 and "a" is taken.
    while (end > 0) {
      const size_t colon = key.rfind(':', end - 1);
      const size_t begin = colon == std::string::npos ? 0 : colon + 1;
      if (end > begin) {
        local = key.substr(begin, end - begin);
        break;
      }
      if (colon == std::string::npos || colon == 0) break;
      end = colon;
    }
    out[local] = value;
  }
  return out;
}

namespace {

// The whole text read as a T by from_chars (with its `format`), after at most
// one leading "+"; none for no text, an empty one or anything left over.
template <class T, class... Format>
std::optional<T> docx_parse(const std::string* text, Format... format) {
  if (!text || text->empty()) return std::nullopt;
  const char* b = text->data();
  const char* e = b + text->size();
  // from_chars reads a minus sign but refuses a plus, so the plus is stepped over here.
  if (*b == '+') ++b;
  if (b == e || *b == '+') return std::nullopt;
  T v = 0;
  const auto r = std::from_chars(b, e, v, format...);
  // The whole text must be used up: "12pt" stops at the "p" and gives none, as does a value
  // outside the range of T.
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

// Each of the optional `fields` the upper record sets replaces the record's own.
template <class Record, class... Fields>
void docx_overlay(Record& record, const Record& upper, Fields Record::*... fields) {
  ((upper.*fields ? void(record.*fields = upper.*fields) : void()), ...);
}

}  // namespace

std::optional<double> parseNumber(const std::string* text) {
  // Exponents are read, so "1e3" is 1000; hexadecimal is not: "0x10" stops at the "x" and gives
  // none.
  const std::optional<double> v = docx_parse<double>(text, std::chars_format::general);
  // "nan" and "inf" read as doubles but are no numbers of a document.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<int64_t> parseInteger(const std::string* text) { return docx_parse<int64_t>(text); }

// A field that the upper record leaves unset keeps its value, so a chain is folded from the base
// upward. A field missing from this list is not inherited.
void RunProps::overlay(const RunProps& u) {
  docx_overlay(*this, u, &RunProps::bold, &RunProps::italic, &RunProps::underline, &RunProps::strike, &RunProps::size,
               &RunProps::color, &RunProps::font);
}

void ParaProps::overlay(const ParaProps& u) {
  docx_overlay(*this, u, &ParaProps::alignment, &ParaProps::before, &ParaProps::after, &ParaProps::left,
               &ParaProps::hanging, &ParaProps::firstLine, &ParaProps::numId, &ParaProps::ilvl);
  // A plain bool has no unset state; or-ing keeps the base's page break when the upper style says
  // nothing of it.
  pageBreakBefore = pageBreakBefore || u.pageBreakBefore;
  runProps.overlay(u.runProps);
}

// Any other text, even an unknown word, counts as on.
bool onOff(const Attributes& a) {
  const std::string* v = docxAttr(a, "val");
  if (!v) return true;
  return !(*v == "0" || *v == "false" || *v == "off");
}

std::optional<VXMTextColor> color(const std::optional<std::string>& hex) {
  if (!hex || hex->size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (char c : *hex) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    // Each digit pushes the earlier ones up four bits: "FF8000" ends as 0xFF8000, which is red 1,
    // green 128/255 and blue 0.
    v = v << 4 | uint32_t(d);
  }
  return VXMTextColor{double((v >> 16) & 0xFF) / 255, double((v >> 8) & 0xFF) / 255, double(v & 0xFF) / 255, 1};
}

// Each element writes its own field alone. A cleared field counts as unset, so overlay lets the
// value beneath it show through.
void applyRunProperty(std::string_view element, const Attributes& a, RunProps& p) {
  if (element == "b") {
    p.bold = onOff(a);
  } else if (element == "i") {
    p.italic = onOff(a);
  } else if (element == "strike") {
    p.strike = onOff(a);
  } else if (element == "u") {
    const std::string* v = docxAttr(a, "val");
    // No value, or the name of a line style, underlines. "none" stores a set false, which
    // overrides an underline of the base style.
    p.underline = !(v && *v == "none");
  } else if (element == "sz") {
    // A size at or below 0 draws no text: it is no size, as a value that is no number.
    const std::optional<double> v = parseNumber(docxAttr(a, "val"));
    // The value counts half points: "24" gives 12 points.
    p.size = v && *v > 0 ? std::optional<double>(*v * 0.5) : std::nullopt;
  } else if (element == "color") {
    const std::string* v = docxAttr(a, "val");
    p.color = color(v ? std::optional<std::string>(*v) : std::nullopt);
  } else if (element == "rFonts") {
    // With neither attribute, as when the element names theme fonts only, a font set earlier in
    // the record is dropped.
    if (const std::string* v = docxAttr(a, "ascii"))
      p.font = *v;
    else if (const std::string* h = docxAttr(a, "hAnsi"))
      p.font = *h;
    else
      p.font.reset();
  }
}

void applyParagraphProperty(std::string_view element, const Attributes& a, ParaProps& p) {
  // Values are twentieths of a point: "720" gives 36. An absent or bad attribute leaves the field
  // alone, so "spacing" with only "after" keeps an earlier "before".
  auto twips = [&](const char* key, std::optional<double>& field) {
    if (const std::optional<double> v = parseNumber(docxAttr(a, key))) field = *v / 20;
  };
  if (element == "jc") {
    const std::string* v = docxAttr(a, "val");
    // A missing value, like an unknown one, ends as left alignment. That is a set field, so it
    // overrides a centred base style.
    const std::string s = v ? *v : "";
    if (s == "center") p.alignment = Alignment::center;
    else if (s == "right" || s == "end") p.alignment = Alignment::right;
    else if (s == "both" || s == "distribute") p.alignment = Alignment::justified;
    else p.alignment = Alignment::left;
  } else if (element == "spacing") {
    twips("before", p.before);
    twips("after", p.after);
  } else if (element == "ind") {
    // "start" is consulted only without "left"; a "left" that is no number does not fall back on
    // it.
    twips(docxAttr(a, "left") ? "left" : "start", p.left);
    twips("hanging", p.hanging);
    twips("firstLine", p.firstLine);
  } else if (element == "ilvl") {
    p.ilvl = parseInteger(docxAttr(a, "val"));
  } else if (element == "numId") {
    const std::string* v = docxAttr(a, "val");
    // Kept as text, the form in which Numbering keys its instances.
    p.numId = v ? std::optional<std::string>(*v) : std::nullopt;
  } else if (element == "pageBreakBefore") {
    p.pageBreakBefore = onOff(a);
  }
}

void UnreadFormatting::note(std::string_view element, const Attributes& a) {
  // Records the decision either way. A derived style that turns contextual spacing off has the bit
  // in set but not in on, and overlay then clears what its base asked for.
  auto decide = [&](unsigned kind, bool asked) {
    set |= kind;
    on = asked ? on | kind : on & ~kind;
  };
  if (element == "spacing") {
    const std::string* line = docxAttr(a, "line");
    const std::string* rule = docxAttr(a, "lineRule");
    // "240" with no rule or with "auto" is decided as not asked for; "240" with "exact" is asked
    // for, as is a line that is no number. A run's "spacing" carries neither attribute and decides
    // nothing.
    if (line || rule) decide(unreadLineSpacing, !((!line || parseNumber(line) == 240.0) && (!rule || *rule == "auto")));
  } else if (element == "contextualSpacing") {
    decide(unreadContextualSpacing, onOff(a));
  } else if (element == "rFonts") {
    // A theme font wins over the font named beside it.
    const bool ascii = docxAttr(a, "ascii"), asciiTheme = docxAttr(a, "asciiTheme");
    const bool hAnsi = docxAttr(a, "hAnsi"), hAnsiTheme = docxAttr(a, "hAnsiTheme");
    // "ascii" beside "hAnsiTheme" decides against theme fonts and so cancels an inherited one.
    // With none of the four attributes, the inherited decision stands.
    if (ascii || asciiTheme || hAnsi || hAnsiTheme) decide(unreadThemeFonts, asciiTheme || (!ascii && hAnsiTheme));
  } else if (element == "tab") {
    decide(unreadTabStops, true);
  }
}

// ---- styles ------------------------------------------------------------------------------------

StyleSheet::StyleSheet(std::optional<std::string_view> data) {
  if (data) parseXML(*data, *this);
  // An XML error can stop the parse inside an open style or property block; clearing the position
  // keeps it from outlasting the parse.
  current.reset();
  currentIsTable = inRPr = inPPr = inDocDefaults = false;
}

// Property blocks are tracked by flags, not by depth, so elements nested deeper, such as "numId"
// within "numPr", reach the property branch too.
void StyleSheet::startElement(std::string_view name, const Attributes& a) {
  if (name == "docDefaults") {
    inDocDefaults = true;
  } else if (name == "style") {
    const std::string* id = docxAttr(a, "styleId");
    current = id ? std::optional<std::string>(*id) : std::nullopt;
    // With no current style, the properties that follow find no record to write to and are
    // dropped.
    if (!id) return;
    // A repeated id starts from an empty style, so its last definition counts.
    styles[*id] = Style{};
    const std::string* def = docxAttr(a, "default");
    const std::string* type = docxAttr(a, "type");
    currentIsTable = type && *type == "table";
    if (def && *def == "1" && type && *type == "paragraph") defaultParagraphStyleId = *id;
  } else if (name == "basedOn") {
    if (!current) return;
    auto it = styles.find(*current);
    if (it == styles.end()) return;
    const std::string* v = docxAttr(a, "val");
    it->second.basedOn = v ? std::optional<std::string>(*v) : std::nullopt;
  } else if (name == "rPr") {
    inRPr = true;
  } else if (name == "pPr") {
    inPPr = true;
  } else if (inRPr || inPPr) {
    // The mark is set by an element inside the block, not by "rPr" or "pPr" itself: an empty block
    // formats nothing.
    if (current && currentIsTable && !inDocDefaults) tableStylesWithText.insert(*current);
    // A run or paragraph property of the document defaults, else of the current style.
    UnreadFormatting* unread = nullptr;
    RunProps* run = nullptr;
    ParaProps* para = nullptr;
    if (inDocDefaults) {
      unread = &defaultUnread;
      run = &defaultRun;
      para = &defaultPara;
    } else if (current) {
      auto it = styles.find(*current);
      if (it == styles.end()) return;
      unread = &it->second.unread;
      run = &it->second.run;
      para = &it->second.para;
    }
    // The three pointers are set together, so this one test covers them all.
    if (!unread) return;
    unread->note(name, a);
    // Run properties are tested first because an "rPr" inside a "pPr" has both flags up. Its end
    // clears only inRPr, so the paragraph properties after it are still read as such.
    if (inRPr) {
      applyRunProperty(name, a, *run);
    } else {
      applyParagraphProperty(name, a, *para);
    }
  }
}

void StyleSheet::endElement(std::string_view name) {
  if (name == "docDefaults") {
    inDocDefaults = false;
  } else if (name == "style") {
    current.reset();
    currentIsTable = false;
  } else if (name == "rPr") {
    inRPr = false;
  } else if (name == "pPr") {
    inPPr = false;
  }
}

UnreadFormatting StyleSheet::unreadOf(const std::optional<std::string>& styleId, bool withDefaults) const {
  UnreadFormatting out = withDefaults ? defaultUnread : UnreadFormatting{};
  const std::vector<const Style*> styles = chain(styleId);
  // Base first, as in resolve, so that the decision of a nearer style replaces that of its base.
  for (auto it = styles.rbegin(); it != styles.rend(); ++it) out.overlay((*it)->unread);
  return out;
}

// The nearest style comes first, and callers walk the result backwards. The pointers refer to
// entries of the styles map and hold while those entries exist. An unknown id ends the chain, so
// an unknown styleId gives an empty one.
std::vector<const StyleSheet::Style*> StyleSheet::chain(const std::optional<std::string>& styleId) const {
  std::vector<const Style*> out;
  std::optional<std::string> id = styleId;
  // Two styles based on each other fill the twelve places by turns; walked backwards, the style
  // asked for still comes last and wins.
  while (id && out.size() < 12) {
    auto it = styles.find(*id);
    if (it == styles.end()) break;
    out.push_back(&it->second);
    id = it->second.basedOn;
  }
  return out;
}

// With defaults of size 10, a base of size 12 and a derived style that sets only bold, the result
// is size 12 and bold. An unset id does not fall back on defaultParagraphStyleId.
ParaProps StyleSheet::resolve(const std::optional<std::string>& styleId) const {
  ParaProps result = defaultPara;
  result.runProps = defaultRun;
  const std::vector<const Style*> styles = chain(styleId);
  for (auto it = styles.rbegin(); it != styles.rend(); ++it) {
    ParaProps para = (*it)->para;
    // Blanked so that the result's run properties come from the defaults and each style's run
    // record alone.
    para.runProps = {};
    result.overlay(para);
    result.runProps.overlay((*it)->run);
  }
  return result;
}

RunProps StyleSheet::resolveRun(const std::optional<std::string>& styleId) const {
  // Starts without the document defaults: were they included, laying this result over a
  // paragraph's run properties would replace the paragraph style's size or font with the default
  // one.
  RunProps result;
  const std::vector<const Style*> styles = chain(styleId);
  for (auto it = styles.rbegin(); it != styles.rend(); ++it) result.overlay((*it)->run);
  return result;
}

// ---- numbering ---------------------------------------------------------------------------------

Numbering::Numbering(std::optional<std::string_view> data) {
  if (data) parseXML(*data, *this);
  currentAbstract.reset();
  currentNum.reset();
  currentLevel.reset();
}

// currentAbstract and currentNum tell which block a child belongs to: levels are stored inside an
// "abstractNum", and a "num" ties an instance to one of those.
void Numbering::startElement(std::string_view name, const Attributes& a) {
  if (name == "abstractNum") {
    const std::string* id = docxAttr(a, "abstractNumId");
    currentAbstract = id ? std::optional<std::string>(*id) : std::nullopt;
    if (id) abstract[*id] = {};
  } else if (name == "num") {
    const std::string* id = docxAttr(a, "numId");
    currentNum = id ? std::optional<std::string>(*id) : std::nullopt;
  } else if (name == "abstractNumId") {
    const std::string* v = docxAttr(a, "val");
    // Several instances may name the same abstract numbering; they share its levels but count
    // apart.
    if (currentNum && v) numToAbstract[*currentNum] = *v;
  } else if (name == "lvl") {
    // A missing or bad "ilvl" leaves no current level, and the children of that "lvl" are skipped.
    currentLevel = parseInteger(docxAttr(a, "ilvl"));
    if (currentAbstract && currentLevel) {
      auto it = abstract.find(*currentAbstract);
      if (it != abstract.end()) it->second[*currentLevel] = Level{};
    }
  } else if (name == "numFmt" || name == "lvlText" || name == "start" || name == "ind") {
    if (!currentAbstract || !currentLevel) return;
    auto it = abstract.find(*currentAbstract);
    if (it == abstract.end()) return;
    auto lv = it->second.find(*currentLevel);
    if (lv == it->second.end()) return;
    Level& level = lv->second;
    const std::string* v = docxAttr(a, "val");
    if (name == "numFmt") {
      // The element without a value means decimal, whereas a level without the element keeps the
      // default "bullet".
      level.format = v ? *v : "decimal";
    } else if (name == "lvlText") {
      level.text = v ? *v : "";
    } else if (name == "start") {
      level.start = parseInteger(v).value_or(1);
    } else {
      const std::optional<double> left = parseNumber(docxAttr(a, docxAttr(a, "left") ? "left" : "start"));
      const std::optional<double> hanging = parseNumber(docxAttr(a, "hanging"));
      // Twentieths of a point again, but here an "ind" lacking a value clears the field, where
      // applyParagraphProperty keeps it.
      level.left = left ? std::optional<double>(*left / 20) : std::nullopt;
      level.hanging = hanging ? std::optional<double>(*hanging / 20) : std::nullopt;
    }
  }
}

void Numbering::endElement(std::string_view name) {
  if (name == "abstractNum") currentAbstract.reset();
  else if (name == "num") currentNum.reset();
  else if (name == "lvl") currentLevel.reset();
}

std::optional<Numbering::Level> Numbering::level(const std::string& numId, int64_t ilvl) const {
  auto n = numToAbstract.find(numId);
  if (n == numToAbstract.end()) return std::nullopt;
  auto a = abstract.find(n->second);
  if (a == abstract.end()) return Level{};
  auto l = a->second.find(ilvl);
  if (l == a->second.end()) return Level{};
  return l->second;
}

std::string letters(int64_t n) {
  if (n <= 1) return "A";
  // Counting from zero gives both parts: for 55, k is 54, so 54 / 26 + 1 = 3 letters, each 54 % 26
  // = 2 past "A", which is "CCC".
  const int64_t k = n - 1;
  // A run of one letter; the count is bounded by what a counter can reach in
  // a document, but never allowed to make an unbounded text.
  const int64_t times = std::min<int64_t>(k / 26 + 1, 4096);
  return std::string(size_t(times), char('A' + k % 26));
}

std::string roman(int64_t n) {
  static const std::pair<int64_t, const char*> table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                          {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                          {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                          {1, "I"}};
  int64_t rest = std::max<int64_t>(n, 1);
  // Thousands beyond a few thousand are written as a count of "M"s; bounded.
  rest = std::min<int64_t>(rest, 4096 * 1000);
  std::string out;
  // Descending values with the subtractive pairs among them let a greedy loop suffice: 1994 takes
  // M, CM, XC and IV.
  for (const auto& [value, symbol] : table)
    while (rest >= value) {
      out += symbol;
      rest -= value;
    }
  return out;
}

// Each call counts, for bullets and "none" as well, so an extra call shifts later numbers. An
// unknown instance is labelled as a default bullet level.
std::string Numbering::label(const std::string& numId, int64_t ilvl) {
  const Level lvl = level(numId, ilvl).value_or(Level{});
  std::map<int64_t, int64_t>& counter = counters[numId];
  auto it = counter.find(ilvl);
  // A counter at the largest number stays there.
  const int64_t number = it == counter.end() ? lvl.start : it->second == INT64_MAX ? INT64_MAX : it->second + 1;
  counter[ilvl] = number;
  // With levels 0 and 1 at 1 and 3, the next level 0 paragraph counts to 2 and forgets the 3, so
  // level 1 begins again at its start.
  counter.erase(counter.upper_bound(ilvl), counter.end());

  if (lvl.format == "bullet") {
    if (lvl.text.empty()) return "\u2022";
    // The first character, decoded from UTF-8.
    const unsigned char c0 = static_cast<unsigned char>(lvl.text[0]);
    // One and two byte characters keep just their lead byte here, which is enough: it lies below
    // 0xF000, so the text is returned as it is.
    uint32_t cp = c0;
    if (c0 >= 0xF0 && lvl.text.size() >= 4)
      cp = (c0 & 0x07u) << 18 | (uint32_t(lvl.text[1]) & 0x3F) << 12 | (uint32_t(lvl.text[2]) & 0x3F) << 6 |
           (uint32_t(lvl.text[3]) & 0x3F);
    else if (c0 >= 0xE0 && lvl.text.size() >= 3)
      cp = (c0 & 0x0Fu) << 12 | (uint32_t(lvl.text[1]) & 0x3F) << 6 | (uint32_t(lvl.text[2]) & 0x3F);
    // Private use characters depend on a symbol font for their shape, so plain Unicode bullets
    // stand in. The bytes EF 82 B7 decode to 0xF0B7 and give the round bullet.
    if (cp >= 0xF000) {
      if (cp == 0xF06F) return "\u25E6";
      if (cp == 0xF0A7) return "\u25AA";
      return "\u2022";
    }
    return lvl.text;
  }
  if (lvl.format == "none") return "";
  std::string text = lvl.text;
  // "%1" to "%9" name levels 0 to 8. With counters 2 and 3, "%1.%2" becomes "2.%2" and then "2.3".
  for (int64_t m = 0; m <= 8; ++m) {
    const std::string placeholder = "%" + std::to_string(m + 1);
    if (text.find(placeholder) == std::string::npos) continue;
    const std::optional<Level> other = level(numId, m);
    int64_t value = 1;
    // A level not counted yet shows its start without storing it, so its own first paragraph still
    // receives that number.
    if (auto c = counter.find(m); c != counter.end())
      value = c->second;
    else if (other)
      value = other->start;
    const std::string format = other ? other->format : "decimal";
    std::string shown;
    if (format == "lowerLetter") {
      shown = letters(value);
      for (char& ch : shown) ch = char(ch - 'A' + 'a');
    } else if (format == "upperLetter") {
      shown = letters(value);
    } else if (format == "lowerRoman" || format == "upperRoman") {
      shown = roman(value);
      if (format == "lowerRoman")
        for (char& ch : shown) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    } else {
      // Decimal also serves the formats without a branch above, among them the "bullet" of a
      // missing level.
      shown = std::to_string(value);
    }
    std::string replaced;
    size_t from = 0;
    for (size_t at; (at = text.find(placeholder, from)) != std::string::npos; from = at + placeholder.size())
      replaced += text.substr(from, at - from) + shown;
    replaced += text.substr(from);
    text = std::move(replaced);
  }
  return text;
}

}  // namespace VXMDocxReader
