/*
 * Holds a text element as a flat string with caret stops and a style per stop, lets edits change
 * that state, and writes it back as document nodes. reloadFromModel fills the state; an edit opens
 * a session, updates content_, the styles and the stops together, and ends in writeBack.
 * flushPending commits the session, so a burst of typing stays one history step until the caret is
 * moved. Area text is also laid out into lines over a chain of frames, with a memo that allows
 * partial relayouts and caches that answer caret and selection queries.
 */
#include "scene/text/text_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "scene/core/id_allocator.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/style.h"
#include "scene/text/area_attrs.h"
#include "scene/text/area_nodes.h"
#include "scene/text/change_case.h"
#include "scene/text/styled_span.h"
#include "scene/text/text_wrap.h"
#include "scene/text/visual_carets.h"

namespace svgscene {
namespace {

bool is_named(const Node& n, std::string_view local) { return n.is_element() && local_name(n.name) == local; }

bool is_blank_text(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

std::string decoded(const Node& textNode) { return decode_xml_entities(textNode.raw); }

// The decoded text of the first text child; "" when there is none.
std::string first_text_of(const Node& n) {
  for (const Node& c : n.children)
    if (c.kind == NodeKind::Text) return decoded(c);
  return {};
}

// A missing, zero, negative or non-finite size gives 16, so callers can scale by the result
// without checking it.
double base_font_size(const Node& el) {
  double v = el.attr_num("font-size", 16);
  return std::isfinite(v) && v > 0 ? v : 16;
}

// Appends text with one style per code point (per caret stop of the text).
void append_styled(std::string& content, std::vector<CharStyle>& styles, const std::string& text,
                   const CharStyle& style) {
  content += text;
  // Styles are counted by code point, not by byte: a two-byte character adds one entry, which
  // keeps the styles in step with the caret stops.
  for (size_t i = 0; i < text.size(); i += utf8_step(text, i)) styles.push_back(style);
}

bool any_styled(const std::vector<CharStyle>& styles) {
  for (const CharStyle& s : styles)
    if (!char_style_blank(s)) return true;
  return false;
}

bool is_space_cp(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Builds caret positions as running sums, one more than there are advances: x 10 with advances 5
// and 7 gives 10, 15 and 22. Empty text still has one caret, at x.
TextMetrics make_text_metrics(const std::vector<double>& advances, double x, double top, double height) {
  TextMetrics m;
  m.top = top;
  m.height = height;
  m.caretX.reserve(advances.size() + 1);
  m.caretX.push_back(x);
  for (double a : advances) m.caretX.push_back(m.caretX.back() + a);
  return m;
}

std::string text_content_of(const Node& node) {
  // An explicit stack: nesting depth is the document's to choose.
  std::string out;
  std::vector<std::pair<const Node*, size_t>> stack{{&node, 0}};
  if (node.kind == NodeKind::Text) return decoded(node);
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below, because growing the stack can move its entries and
    // leave n and i dangling.
    const Node& c = n->children[i++];
    if (c.kind == NodeKind::Text) {
      out += decoded(c);
    } else if (c.is_element()) {
      stack.push_back({&c, 0});
    }
  }
  return out;
}

TextEditor::TextEditor(Scene* scene, uint64_t elementId) : scene_(scene), elementId_(elementId) { reloadFromModel(); }

// An open session is committed on destruction, so pending typing is kept; a non-null scene must
// therefore outlive the editor.
TextEditor::~TextEditor() { flushPending(); }

// The node is looked up by id on each call, because edits can move, replace or remove nodes. The
// result is null when the element is gone or is not a text element, and a pointer kept across an
// edit must be fetched again.
const Node* TextEditor::element() const {
  if (!scene_ || elementId_ == 0) return nullptr;
  const Node* n = static_cast<const Scene*>(scene_)->find(elementId_);
  return n && is_named(*n, "text") ? n : nullptr;
}

void TextEditor::flushPending() {
  if (!session_) return;
  // A session that is no longer open is dropped without a commit. The memo then stays marked as
  // uncommitted, and the next beginSession rejects it.
  if (scene_ && session_->is_open()) {
    scene_->commit(*session_);
    // The document now holds what the last relayout wrote, as long as the
    // history stays where this commit left it.
    if (areaMemoTrusted_ && !areaMemoCommitted_) {
      areaMemoCommitted_ = true;
      memoHistoryCursor_ = scene_->history().cursor();
      memoHistorySize_ = scene_->history().size();
      memoNextNid_ = scene_->next_nid();
    }
  }
  session_.reset();
}

void TextEditor::beginSession(std::string label) {
  // While a session is open this does nothing, so several edits merge into one history step that
  // bears the label of the first.
  if (session_ || !scene_) return;
  // A relayout of a session that ended without a commit, or a history that
  // moved since the commit, leaves the document unlike the memo.
  if (areaMemoTrusted_ &&
      (!areaMemoCommitted_ || scene_->history().cursor() != memoHistoryCursor_ ||
       scene_->history().size() != memoHistorySize_ || scene_->next_nid() != memoNextNid_))
    areaMemoTrusted_ = false;
  session_.emplace(scene_->begin(std::move(label)));
}

void TextEditor::openSession() { beginSession("Text"); }

// Resets the loaded state, then tries the shapes of text in turn: text on a path, area text, point
// text. An element that fits none of them leaves editable_ false, and the editing methods then do
// nothing. The caret returns to the start, so a caller that wants to keep it must save it, as
// resyncFromModel does.
void TextEditor::reloadFromModel() {
  areaMemoTrusted_ = false;
  areaEdit_.reset();
  textPathId_ = 0;
  editable_ = multiline_ = area_ = textPath_ = false;
  content_.clear();
  charStyles_.clear();
  spanIds_.clear();
  lineAttrs_.clear();
  charStylesPreSave_.clear();
  charStylePreview_ = false;
  goalXValid_ = false;
  childId_ = childIndex_ = 0;
  const Node* el = element();
  // loadTextPath returns false before it writes any field, so the other loaders start from the
  // reset state.
  if (el && !loadTextPath(*el)) {
    if (el->has_attr("data-vxm-area")) {
      loadArea(*el);
    } else {
      loadPoint(*el);
    }
  }
  // loadArea has already built the stops, because its styles are stored against them.
  if (!area_) rebuildOffsets();
  caret_ = {};
}

// Accepts an element whose one child element is a textPath, with nothing but white space around
// it. A second textPath, another element or visible text beside it gives false.
bool TextEditor::loadTextPath(const Node& el) {
  const Node* path = nullptr;
  for (const Node& c : el.children) {
    if (c.is_element()) {
      std::string_view ln = local_name(c.name);
      if ((ln == "textPath" || ln == "textpath") && !path) {
        path = &c;
        continue;
      }
      return false;
    }
    if (c.kind == NodeKind::Text && !is_blank_text(decoded(c))) return false;
  }
  if (!path) return false;
  editable_ = textPath_ = true;
  textPathId_ = path->nid;
  double base = base_font_size(el);
  std::vector<CharStyle> styles;
  for (const Node& c : path->children) {
    if (c.kind == NodeKind::Text) {
      append_styled(content_, styles, decoded(c), {});
    } else if (c.is_element()) {
      if (local_name(c.name) == "tspan" && !c.has_attr("x") && !c.has_attr("y") && is_plain_style_tspan(c)) {
        CharStyle style = read_tspan_char_style(c, base);
        noteSpanId(c, style);
        append_styled(content_, styles, first_text_of(c), style);
      } else {
        // Content richer than plain style spans is read as flat text: the string is taken anew
        // from the whole textPath, and the styles and span ids gathered so far are dropped.
        content_ = text_content_of(*path);
        styles.clear();
        spanIds_.clear();
        break;
      }
    }
  }
  // charStyles_ stays empty when no character is styled. Other methods use emptiness as the test
  // for plain text and then take a shorter path.
  if (any_styled(styles)) charStyles_ = std::move(styles);
  return true;
}

// The story comes from data-vxm-text when the element has it, since the drawn lines alone do not
// tell how they were joined. Otherwise it is pieced together from the line tspans.
void TextEditor::loadArea(const Node& el) {
  editable_ = area_ = true;
  if (const Attr* t = el.find_attr("data-vxm-text")) {
    content_ = decode_xml_entities(t->value);
  } else {
    // Files from elsewhere: every text node of each line and of its plain
    // style spans, lines joined by one space.
    bool first = true;
    for (const Node& line : el.children) {
      if (!is_named(line, "tspan")) continue;
      if (!first) content_ += ' ';
      first = false;
      for (const Node& c : line.children) {
        if (c.kind == NodeKind::Text) {
          content_ += decoded(c);
        } else if (is_named(c, "tspan") && is_plain_style_tspan(c)) {
          for (const Node& t : c.children)
            if (t.kind == NodeKind::Text) content_ += decoded(t);
        }
      }
    }
  }
  // The stops must exist before the styles are loaded: both the stored spans and the styles
  // matched from tspans are placed by caret stop.
  rebuildOffsets();
  loadCharStyles();
}

// Classifies the children first and reads them afterwards. Three shapes can be edited: tspans that
// all have x and y, one per line; unpositioned style spans mixed with text; and a single text
// node. An element without children is editable and empty, and any other mixture leaves the editor
// read-only.
void TextEditor::loadPoint(const Node& el) {
  double base = base_font_size(el);
  int lines = 0, spans = 0, texts = 0, foreign = 0;
  bool complex = false;
  const Node* lastText = nullptr;
  for (const Node& c : el.children) {
    if (is_named(c, "tspan")) {
      bool hasX = c.has_attr("x"), hasY = c.has_attr("y");
      if (hasX && hasY) {
        bool ok = true;
        // A line qualifies when its child elements are plain style spans without a position; one
        // that does not makes the whole element complex.
        for (const Node& g : c.children)
          if (g.is_element() && (g.has_attr("x") || g.has_attr("y") || !is_plain_style_tspan(g))) ok = false;
        if (ok) {
          ++lines;
        } else {
          complex = true;
        }
      } else if (!hasX && !hasY && is_plain_style_tspan(c)) {
        ++spans;
      } else {
        complex = true;
      }
    } else if (c.kind == NodeKind::Text) {
      ++texts;
      lastText = &c;
    } else {
      ++foreign;
    }
  }
  if (el.children.empty()) {
    editable_ = true;
    return;
  }
  if (foreign || complex) return;
  std::vector<CharStyle> styles;
  auto read_run = [&](const Node& parent) {
    for (const Node& c : parent.children) {
      if (c.kind == NodeKind::Text) {
        append_styled(content_, styles, decoded(c), {});
      } else if (is_named(c, "tspan")) {
        CharStyle style = read_tspan_char_style(c, base);
        noteSpanId(c, style);
        append_styled(content_, styles, first_text_of(c), style);
      }
    }
  };
  if (lines > 0 && spans == 0 && texts == 0) {
    editable_ = true;
    bool first = true;
    for (const Node& c : el.children) {
      // The newline between two lines gets a blank style, so the styles stay one per stop: lines
      // "ab" and "c" give "ab\nc" with four entries.
      if (!first) append_styled(content_, styles, "\n", {});
      first = false;
      read_run(c);
      // Each line gets an entry, even an empty one, so that the index matches the line number in
      // keepLineAttrs. Position and space attributes are left out because writeBack sets them
      // itself.
      std::vector<Attr>& kept = lineAttrs_.emplace_back();
      for (const Attr& a : c.attrs)
        if (a.name != "x" && a.name != "y" && local_name(a.name) != "space" && a.name != "data-vxm-nid")
          kept.push_back(a);
    }
  } else if (lines == 0 && spans > 0) {
    editable_ = true;
    read_run(el);
  } else if (lines == 0 && spans == 0 && texts <= 1) {
    editable_ = true;
    if (lastText) {
      content_ = decoded(*lastText);
      childId_ = lastText->nid;
    }
  } else {
    return;
  }
  if (any_styled(styles)) charStyles_ = std::move(styles);
}

void TextEditor::noteSpanId(const Node& span, const CharStyle& style) {
  const std::string& id = span.attr("id");
  // Blank styles are skipped because appendRuns writes such characters as bare text nodes, which
  // carry no id.
  if (!id.empty() && !char_style_blank(style)) spanIds_.push_back({style, id});
}

// Rereads the element while keeping the selection, clamped to the new text. It refuses during an
// open session, and it returns true when the text changed; a change of styles alone gives false.
bool TextEditor::resyncFromModel() {
  if (session_) return false;
  Caret keep = caret_;
  std::string before = content_;
  const std::vector<CharStyle> stylesBefore = charStyles_;
  const bool trusted = areaMemoTrusted_;
  reloadFromModel();
  caret_ = {clampCaret(keep.anchor), clampCaret(keep.focus)};
  // Rereading what the editor itself wrote (its burst was committed) keeps
  // the layout memo: whether the document still holds it is checked when it
  // is used.
  if (trusted && before == content_ && stylesBefore == charStyles_) areaMemoTrusted_ = true;
  return before != content_;
}

// Builds the stops from the whole text again, which puts grapheme stops back to code points, and
// then corrects what depends on them: the multi-line flag, the selection and the area caches.
void TextEditor::rebuildOffsets() {
  stops_.rebuild(content_);
  clusterStops_ = false;
  multiline_ = stops_.lineStarts().size() > 1;
  clampSelection();
  invalidateAreaCaches();
}

// Does the work of rebuildOffsets for one known edit. content_ must already hold the new text,
// while start, removed and inserted are byte counts of the change.
void TextEditor::editOffsets(size_t start, size_t removed, size_t inserted) {
  stops_.edit(content_, start, removed, inserted);
  clusterStops_ = false;
  multiline_ = stops_.lineStarts().size() > 1;
  clampSelection();
  invalidateAreaCaches();
}

// Needed when styles are stored per grapheme and an edit returns the stops to code points. starts
// gives the byte where each old entry begins in the new text, in ascending order, and each code
// point takes the last entry that starts at or before it. With starts 0 and 3, code points at 0, 1
// and 3 take entries 0, 0 and 1.
void TextEditor::rebuildSpreadingStyles(const std::vector<uint64_t>& starts) {
  std::vector<CharStyle> entries = std::move(charStyles_);
  rebuildOffsets();
  charStyles_.clear();
  if (entries.empty()) return;
  charStyles_.resize(stops_.count());
  for (uint64_t i = 0; i < stops_.count(); ++i) {
    auto it = std::upper_bound(starts.begin(), starts.end(), stops_.byteOffsetOfCaret(i));
    const size_t e = it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin()) - 1;
    if (e < entries.size()) charStyles_[i] = entries[e];
  }
}

// Replaces the code point stops by grapheme stops supplied by the caller. If install refuses the
// offsets, nothing else changes. The styles are then regrouped, because their index is the stop
// number.
void TextEditor::setGraphemeOffsets(const std::vector<uint64_t>& offsets) {
  const CaretStops before = stops_;
  if (!stops_.install(offsets, content_)) return;
  clusterStops_ = true;
  // Styles are kept per stop: a cluster takes the style of its first
  // character.
  if (!charStyles_.empty()) {
    std::vector<CharStyle> per(stops_.count());
    for (uint64_t i = 0; i < stops_.count(); ++i) {
      const uint64_t old = before.caretOfByteOffset(stops_.byteOffsetOfCaret(i));
      if (old < charStyles_.size()) per[i] = charStyles_[old];
    }
    // A character whose cluster takes another style is laid out anew.
    for (uint64_t j = 0; j < before.count() && j < charStyles_.size() && areaMemoTrusted_; ++j)
      if (!same_char_style(charStyles_[j], per[stops_.caretOfByteOffset(before.byteOffsetOfCaret(j))]))
        areaMemoTrusted_ = false;
    charStyles_ = std::move(per);
  }
  multiline_ = stops_.lineStarts().size() > 1;
  clampSelection();
}

// Clears the flags of cached lines, caret, selection and overflow. measureCache_ can stay, since
// its keys hold the text and the font that were measured.
void TextEditor::invalidateAreaCaches() {
  areaLinesValid_ = areaCaretValid_ = areaSelValid_ = areaOverflowValid_ = false;
}

void TextEditor::clampSelection() {
  caret_.anchor = clampCaret(caret_.anchor);
  caret_.focus = clampCaret(caret_.focus);
}

size_t TextEditor::paragraphOfCaret(uint64_t caret) const {
  uint64_t off = stops_.byteOffsetOfCaret(clampCaret(caret));
  // Counts the newlines before the caret, so a caret right after a newline is already in the next
  // paragraph: in "a\nb", caret 1 gives 0 and caret 2 gives 1.
  return static_cast<size_t>(std::count(content_.begin(), content_.begin() + static_cast<ptrdiff_t>(off), '\n'));
}

void TextEditor::loadCharStyles() {
  charStyles_.clear();
  const Node* el = element();
  if (!el) return;
  const std::string& value = el->attr("data-vxm-charstyles");
  if (!value.empty()) {
    std::vector<CharStyleSpan> spans = parse_char_style_spans(value);
    if (!spans.empty()) charStyles_ = char_styles_from_spans(spans, stops_);
  }
  // Styles are read from the drawn tspans when the attribute is missing or yields nothing.
  if (charStyles_.empty()) importCharStylesFromTspans();
}

// Recovers per-character styles by walking the drawn pieces and the story side by side.
// charStyles_ is assigned at the very end, so a false return leaves it as it was.
bool TextEditor::importCharStylesFromTspans() {
  const Node* el = element();
  if (!area_ || !el) return false;
  double base = base_font_size(*el);
  std::vector<std::pair<std::string, CharStyle>> pieces;
  for (const Node& line : el->children) {
    if (line.kind == NodeKind::Text) continue;
    if (!line.is_element()) continue;
    if (!is_named(line, "tspan")) return false;
    for (const Node& c : line.children) {
      if (c.kind == NodeKind::Text) {
        pieces.push_back({decoded(c), {}});
      } else if (is_named(c, "tspan") && is_plain_style_tspan(c)) {
        pieces.push_back({first_text_of(c), read_tspan_char_style(c, base)});
      } else {
        return false;
      }
    }
  }
  bool useful = false;
  // Without a styled piece that has text there is nothing to recover, and the matching is skipped.
  for (const auto& [text, style] : pieces) useful = useful || (!text.empty() && !char_style_signature(style).empty());
  if (!useful) return false;
  uint64_t n = stops_.count();
  std::vector<CharStyle> styles(n);
  uint64_t e = 0;
  for (const auto& [text, style] : pieces) {
    bool styled = !char_style_signature(style).empty();
    for (size_t pos = 0; pos < text.size();) {
      size_t q = pos + utf8_step(text, pos);
      std::string_view want(text.data() + pos, q - pos);
      pos = q;
      // The story may hold white space that the lines lost where they wrap, so unmatched blanks in
      // the story are stepped over. For the story "ab cd" drawn as "ab" and "cd", the space at
      // stop 2 is passed before c matches. Any other difference means that the lines do not draw
      // this story, and the import gives up.
      while (true) {
        if (e >= n) return false;
        uint64_t b0 = stops_.byteOffsetOfCaret(e), b1 = stops_.byteOffsetOfCaret(e + 1);
        std::string_view have(content_.data() + b0, b1 - b0);
        if (have == want) break;
        if (have.size() == 1 && (have[0] == ' ' || have[0] == '\t' || have[0] == '\n' || have[0] == '\r')) {
          ++e;
          continue;
        }
        return false;
      }
      if (styled) styles[e] = style;
      ++e;
    }
  }
  if (!any_styled(styles)) return false;
  charStyles_ = std::move(styles);
  return true;
}

void TextEditor::spliceCharStyles(uint64_t start, uint64_t removed, uint64_t inserted) {
  splice_char_styles(charStyles_, start, removed, inserted);
}

// Past the end of the styles, which includes unstyled text, this refers to one shared blank style.
// A reference into charStyles_ lasts until that vector changes; charStyleAt returns a copy
// instead.
const CharStyle& TextEditor::styleRef(uint64_t caret) const {
  static const CharStyle kNone;
  return caret < charStyles_.size() ? charStyles_[caret] : kNone;
}

CharStyle TextEditor::charStyleAt(uint64_t caret) const {
  return caret < charStyles_.size() ? charStyles_[caret] : CharStyle{};
}

// Puts back the styles saved before the first preview. The document is not written here.
void TextEditor::endCharStylePreview() {
  if (!charStylePreview_) return;
  charStyles_ = std::move(charStylesPreSave_);
  charStylesPreSave_.clear();
  charStylePreview_ = false;
  goalXValid_ = false;
}

// Committing first ends the typing burst, so text typed after the caret is placed becomes a
// history step of its own.
void TextEditor::setCaret(uint64_t caret) {
  flushPending();
  goalXValid_ = false;
  caret_.anchor = caret_.focus = clampCaret(caret);
}

void TextEditor::setSelection(uint64_t anchor, uint64_t focus) {
  flushPending();
  goalXValid_ = false;
  caret_ = {clampCaret(anchor), clampCaret(focus)};
}

void TextEditor::selectAll() {
  flushPending();
  goalXValid_ = false;
  caret_ = {0, lastCaret()};
}

// Sorts the character after the caret into 0 for words, 1 for white space and 2 for other signs.
// Code points from 128 up count as word characters, and the end of the text counts as white space.
int TextEditor::charClassAt(uint64_t caret) const {
  size_t pos = stops_.byteOffsetOfCaret(caret);
  if (caret >= lastCaret() || pos >= content_.size()) return 1;
  uint32_t cp = utf8_decode_at(content_, pos);
  if (cp >= 128 || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_')
    return 0;
  return is_space_cp(cp) ? 1 : 2;
}

// Direction 0 goes back, 1 forward, 2 to the line's start and 3 to its end. Bit 1 of flags keeps
// the anchor and so extends the selection; bit 2 moves by words. Any other direction leaves the
// caret where it is, though the open session has been committed by then.
void TextEditor::moveCaret(int direction, int flags) {
  flushPending();
  goalXValid_ = false;
  bool extend = flags & 1, word = flags & 2;
  uint64_t i = caret_.focus, last = lastCaret();
  // Without extending, a step sideways from a selection collapses it to the edge on that side and
  // moves no further.
  if ((direction == 0 || direction == 1) && caret_.anchor != caret_.focus && !extend) {
    uint64_t lo = std::min(caret_.anchor, caret_.focus), hi = std::max(caret_.anchor, caret_.focus);
    caret_.anchor = caret_.focus = direction == 0 ? lo : hi;
    return;
  }
  uint64_t r = i;
  if (direction == 0) {
    if (!word) {
      r = i > 0 ? i - 1 : 0;
    } else {
      // Going back by word passes white space first and then one run of a single class: in "foo
      // bar " the caret goes from 8 over the blank to 7 and on to 4.
      r = i;
      while (r > 0 && charClassAt(r - 1) == 1) --r;
      if (r > 0) {
        int cls = charClassAt(r - 1);
        while (r > 0 && charClassAt(r - 1) == cls) --r;
      }
    }
  } else if (direction == 1) {
    if (!word) {
      r = i < last ? i + 1 : i;
    } else if (i < last) {
      // Going forward takes the run first and the white space after it, so in "foo bar" the caret
      // goes from 0 to 4, the start of the next word.
      int cls = charClassAt(i);
      r = i;
      while (r < last && charClassAt(r) == cls) ++r;
      if (r < last) {
        while (r < last && charClassAt(r) == 1) ++r;
      }
    }
  } else if (direction == 2 || direction == 3) {
    auto [start, len] = stops_.lineRange(stops_.lineOfCaret(i));
    r = direction == 2 ? start : start + len;
  } else {
    return;
  }
  caret_.focus = r;
  if (!extend) caret_.anchor = r;
}

// Finds the caret nearest to x. For rising positions it takes the interval that holds x and
// compares with its midpoint: with carets at 0, 10 and 20, x 14 gives 1 and x 16 gives 2. Beyond
// either end the outermost interval decides. Fewer than two carets give 0.
uint64_t TextEditor::caretAtX(const TextMetrics& m, double x) const {
  const std::vector<double>& c = m.caretX;
  size_t n = c.size();
  if (n < 2) return 0;
  bool rising = true;
  for (size_t k = 1; k < n && rising; ++k) rising = c[k] >= c[k - 1];
  if (!rising) {
    // Carets of mixed-direction text: the nearest one, the first on ties.
    size_t best = 0;
    for (size_t k = 1; k < n; ++k)
      if (std::fabs(c[k] - x) < std::fabs(c[best] - x)) best = k;
    return best;
  }
  size_t a = n - 2;
  if (x <= c[0]) {
    a = 0;
  } else if (x < c[n - 1]) {
    for (size_t k = 0; k + 1 < n; ++k) {
      if (c[k] <= x && x < c[k + 1]) {
        a = k;
        break;
      }
    }
  }
  return x > (c[a] + c[a + 1]) / 2 ? a + 1 : a;
}

// Returns the line whose band holds y, bottom edge excluded, or else the line with the smallest
// gap to y, the earlier one on a tie.
size_t TextEditor::lineAtY(const MultiLineMetrics& m, double y) const {
  // Metrics and text may disagree on the number of lines, so the smaller count limits the search;
  // without any metrics the result is 0.
  size_t count = std::max<size_t>(std::min(m.lines.size(), stops_.lineStarts().size()), 1);
  count = std::min(count, m.lines.size());
  size_t best = 0;
  double bestD = HUGE_VAL;
  for (size_t l = 0; l < count; ++l) {
    const TextMetrics& t = m.lines[l];
    if (y >= t.top && y < t.top + t.height) return l;
    double d = y < t.top ? t.top - y : y - (t.top + t.height);
    if (d < bestD) {
      bestD = d;
      best = l;
    }
  }
  return best;
}

uint64_t TextEditor::caretAtPoint(const MultiLineMetrics& m, double x, double y) const {
  if (m.lines.empty()) return 0;
  size_t l = lineAtY(m, y);
  uint64_t k = caretAtX(m.lines[l], x);
  auto [start, len] = stops_.lineRange(l);
  // The metrics can hold more carets than the line has stops, and the clamp keeps the result from
  // running into the next line.
  return start + std::min(k, len);
}

CaretRect TextEditor::focusCaret(const TextMetrics& m) const {
  CaretRect r{0, m.top, m.height};
  // A caret beyond the measured positions is shown at the last of them, as can happen when the
  // metrics are older than the text.
  if (!m.caretX.empty()) r.x = caret_.focus < m.caretX.size() ? m.caretX[caret_.focus] : m.caretX.back();
  return r;
}

CaretRect TextEditor::focusCaret(const MultiLineMetrics& m) const {
  if (m.lines.empty()) return {};
  // The line is clamped to those measured. If the caret lies on a later line, its index then
  // exceeds the line's carets and the last position is used.
  size_t p = std::min(stops_.lineOfCaret(caret_.focus), m.lines.size() - 1);
  const TextMetrics& t = m.lines[p];
  uint64_t start = stops_.lineRange(p).first;
  uint64_t idx = caret_.focus > start ? caret_.focus - start : 0;
  CaretRect r{0, t.top, t.height};
  if (!t.caretX.empty()) r.x = idx < t.caretX.size() ? t.caretX[idx] : t.caretX.back();
  return r;
}

std::optional<SelRect> TextEditor::selectionSpan(const TextMetrics& m) const {
  if (caret_.anchor == caret_.focus) return std::nullopt;
  uint64_t lo = std::min(caret_.anchor, caret_.focus), hi = std::max(caret_.anchor, caret_.focus);
  // Gives no span when the metrics do not reach the end of the selection, rather than one that is
  // too short.
  if (hi >= m.caretX.size()) return std::nullopt;
  return SelRect{m.caretX[lo], m.top, m.caretX[hi] - m.caretX[lo], m.height};
}

// Gives one rectangle per line that the selection touches. An empty line within it yields a
// rectangle of zero width, because a equal to b passes the test below.
std::vector<SelRect> TextEditor::selectionRects(const MultiLineMetrics& m) const {
  std::vector<SelRect> out;
  uint64_t lo = std::min(caret_.anchor, caret_.focus), hi = std::max(caret_.anchor, caret_.focus);
  size_t p0 = stops_.lineOfCaret(lo), p1 = stops_.lineOfCaret(hi);
  for (size_t p = p0; p <= p1 && p < m.lines.size(); ++p) {
    auto [start, len] = stops_.lineRange(p);
    uint64_t a = std::max(lo, start), b = std::min(hi, start + len);
    const TextMetrics& t = m.lines[p];
    if (a > b || t.caretX.empty()) continue;
    size_t last = t.caretX.size() - 1;
    double x0 = t.caretX[std::min<uint64_t>(a - start, last)];
    double x1 = t.caretX[std::min<uint64_t>(b - start, last)];
    out.push_back({x0, t.top, x1 - x0, t.height});
  }
  return out;
}

// Moves the focus a line up or down while aiming at goalX_, taken at the first such move. Passing
// through a short line therefore does not lose the column; sideways moves, clicks and edits clear
// the goal.
void TextEditor::moveCaretVertical(bool down, int flags, const MultiLineMetrics& m) {
  flushPending();
  size_t b = stops_.lineOfCaret(caret_.focus);
  auto [start, len] = stops_.lineRange(b);
  if (!goalXValid_) {
    goalX_ = 0;
    if (b < m.lines.size()) {
      const TextMetrics& t = m.lines[b];
      uint64_t idx = caret_.focus > start ? caret_.focus - start : 0;
      if (!t.caretX.empty()) goalX_ = idx < t.caretX.size() ? t.caretX[idx] : t.caretX.back();
    }
    goalXValid_ = true;
  }
  size_t paragraphs = stops_.lineStarts().size();
  uint64_t target;
  // On the last line, down goes to the line's end; on the first, up goes to the start of the text.
  if (down && (paragraphs == 0 || b + 1 >= paragraphs)) {
    target = start + len;
  } else if (!down && b == 0) {
    target = 0;
  } else {
    size_t t = down ? b + 1 : b - 1;
    // A target line without metrics puts the caret at that line's start.
    uint64_t k = t < m.lines.size() ? caretAtX(m.lines[t], goalX_) : 0;
    auto [ts, tl] = stops_.lineRange(t);
    target = ts + std::min(k, tl);
  }
  caret_.focus = target;
  if (!(flags & 1)) caret_.anchor = target;
}

// Gives the wrap code a way to resolve references through findByAttrId, so its lookups use the
// same id index as the threads between frames.
std::vector<AreaExclusion> TextEditor::wrapExclusionsOf(uint64_t nid) const {
  if (!scene_) return {};
  return wrap_exclusions(*scene_, nid, [this](std::string_view ref) { return findByAttrId(ref); });
}

uint64_t TextEditor::findByAttrId(std::string_view ref) const {
  // Both "#a" and "a" are accepted. An empty reference or an unknown id gives 0.
  if (!ref.empty() && ref[0] == '#') ref.remove_prefix(1);
  if (ref.empty() || !scene_) return 0;
  const Scene& scene = *scene_;
  // An index of the document's ids, checked on every hit and built again
  // when an entry is missing or stale, so a keystroke that follows threads
  // and wraps does not walk a large drawing.
  const std::string key(ref);
  auto valid = [&](uint64_t nid) {
    const Node* n = scene.find(nid);
    return n && n->is_element() && n->attr("id") == key;
  };
  if (auto it = idIndex_.find(key); it != idIndex_.end() && valid(it->second)) return it->second;
  idIndex_.clear();
  std::vector<const Node*> stack{&scene.root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      const std::string& id = n->attr("id");
      if (!id.empty()) idIndex_.emplace(id, n->nid);  // the first in document order
    }
    // Children are pushed last to first so that they are popped in document order; emplace then
    // keeps the first element when an id occurs twice.
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  auto it = idIndex_.find(key);
  return it == idIndex_.end() ? 0 : it->second;
}

}  // namespace svgscene

namespace svgscene {

// Removes the stops from lo up to hi. The byte offsets are taken before anything changes, since
// the stops describe the old text. The text, the edit window, the styles and the stops are then
// updated together; the caller sets the caret and writes back.
void TextEditor::eraseRange(uint64_t lo, uint64_t hi) {
  uint64_t b0 = stops_.byteOffsetOfCaret(lo), b1 = stops_.byteOffsetOfCaret(hi);
  std::vector<uint64_t> starts;
  const bool spread = clusterStops_ && !charStyles_.empty();
  if (spread) {
    for (uint64_t j = 0; j < lo; ++j) starts.push_back(stops_.byteOffsetOfCaret(j));
    // Entries behind the erased part begin earlier by the number of bytes removed.
    for (uint64_t j = hi; j < stops_.count(); ++j) starts.push_back(stops_.byteOffsetOfCaret(j) - (b1 - b0));
  }
  content_.erase(b0, b1 - b0);
  noteAreaEdit(b0, b1 - b0, 0);
  spliceCharStyles(lo, hi - lo, 0);
  if (spread) {
    rebuildSpreadingStyles(starts);
  } else {
    editOffsets(b0, b1 - b0, 0);
  }
}

// Replaces the selection, if there is one, by the text and leaves the caret behind it. The erase
// and the insert share one session and one writeBack. Empty text does nothing, so it does not
// delete a selection either.
void TextEditor::insertText(const std::string& text) {
  if (!editable_ || text.empty()) return;
  openSession();
  goalXValid_ = false;
  uint64_t b = stops_.byteOffsetOfCaret(caret_.focus);
  if (caret_.anchor != caret_.focus) {
    uint64_t lo = std::min(caret_.anchor, caret_.focus), hi = std::max(caret_.anchor, caret_.focus);
    b = stops_.byteOffsetOfCaret(lo);
    eraseRange(lo, hi);
    caret_ = {lo, lo};
  }
  // The stop at that byte in the stops now in force (the erase may have
  // put cluster stops back to code points).
  const uint64_t at = stops_.caretOfByteOffset(b);
  std::vector<uint64_t> starts;
  const bool spread = clusterStops_ && !charStyles_.empty();
  uint64_t count = 0;
  // Styles are spliced by code point, so the inserted code points are counted here rather than the
  // bytes.
  for (size_t i = 0; i < text.size(); i += utf8_step(text, i)) ++count;
  if (spread) {
    for (uint64_t j = 0; j < at; ++j) starts.push_back(stops_.byteOffsetOfCaret(j));
    // Each inserted code point gets its own start. The list thus lines up with the styles once
    // spliceCharStyles has added the same number of entries at the same place.
    for (size_t i = 0; i < text.size(); i += utf8_step(text, i)) starts.push_back(b + i);
    for (uint64_t j = at; j < stops_.count(); ++j) starts.push_back(stops_.byteOffsetOfCaret(j) + text.size());
  }
  content_.insert(b, text);
  // The edit is noted in bytes for the partial layout. The windows of an erase and an insert
  // combine into one.
  noteAreaEdit(b, 0, text.size());
  spliceCharStyles(at, 0, count);
  if (spread) {
    rebuildSpreadingStyles(starts);
  } else {
    editOffsets(b, 0, text.size());
  }
  caret_.anchor = caret_.focus = clampCaret(at + count);
  writeBack();
}

void TextEditor::deleteSelection() {
  if (!editable_ || caret_.anchor == caret_.focus) return;
  openSession();
  goalXValid_ = false;
  uint64_t lo = std::min(caret_.anchor, caret_.focus), hi = std::max(caret_.anchor, caret_.focus);
  eraseRange(lo, hi);
  caret_ = {lo, lo};
  writeBack();
}

// Deletes the selection or else the one stop before the caret, which is a whole cluster while
// grapheme stops are installed. At the start of the text it returns before a session is opened.
void TextEditor::deleteBackward() {
  if (!editable_) return;
  if (caret_.anchor != caret_.focus) return deleteSelection();
  uint64_t i = caret_.focus;
  if (i == 0) return;
  openSession();
  goalXValid_ = false;
  eraseRange(i - 1, i);
  caret_ = {i - 1, i - 1};
  writeBack();
}

void TextEditor::deleteForward() {
  if (!editable_) return;
  if (caret_.anchor != caret_.focus) return deleteSelection();
  uint64_t i = caret_.focus;
  if (i >= lastCaret()) return;
  openSession();
  goalXValid_ = false;
  eraseRange(i, i + 1);
  caret_ = {i, i};
  writeBack();
}

// Gives the distance between the baselines of point text: 1.2 times the font size, rounded to
// hundredths, so a size of 15 gives 18. A data-vxm-leading other than "auto" replaces it unless it
// reads as zero or non-finite. Without an element the result is 19.2, which is 16 * 1.2.
double TextEditor::lineLeading() const {
  const Node* el = element();
  if (!el) return 19.2;
  double size = el->attr_num("font-size", 16);
  if (size == 0 || !std::isfinite(size)) size = 16;
  double leading = std::round(size * 1.2 * 100) / 100;
  const std::string& l = el->attr("data-vxm-leading");
  if (!l.empty() && l != "auto") {
    double v = el->attr_num("data-vxm-leading", 0);
    if (v != 0 && std::isfinite(v)) leading = v;
  }
  return leading;
}

// Appends the characters [from, to) as runs of equal style under parent,
// from child index `index` on. A styled run takes the id of a span it was
// read from (see spanIds_), each id once per write: idsGiven counts them.
void TextEditor::appendRuns(uint64_t parent, size_t& index, uint64_t from, uint64_t to, double baseSize,
                            std::vector<bool>& idsGiven) {
  uint64_t j = from;
  while (j < to) {
    const CharStyle& style = styleRef(j);
    const bool plain = char_style_blank(style);
    // The run grows while the style stays the same, so neighbours with equal styles share one
    // tspan however they were divided when read.
    uint64_t k = j + 1;
    while (k < to && same_char_style(styleRef(k), style)) ++k;
    uint64_t b0 = stops_.byteOffsetOfCaret(j), b1 = stops_.byteOffsetOfCaret(k);
    std::string escaped = escape_xml_text(std::string_view(content_).substr(b0, b1 - b0));
    Node n;
    if (plain) {
      n.kind = NodeKind::Text;
      n.raw = escaped;
    } else {
      n = make_styled_tspan(style, escaped, SpanOrder::A, baseSize);
      // Ids are matched by style, not by place: when a bold span is split by plain text, its first
      // half takes the id and the second goes without, unless the id of another bold span is still
      // free.
      for (size_t s = 0; s < spanIds_.size(); ++s) {
        if (idsGiven[s] || !same_char_style(spanIds_[s].first, style)) continue;
        idsGiven[s] = true;
        n.attrs.push_back(make_attr("id", spanIds_[s].second));
        break;
      }
    }
    session_->insert_node(parent, index++, std::move(n));
    j = k;
  }
}

// Line `index` of multi-line point text takes the attributes that line had
// when read (its id once per write: `idsGiven` holds those written). A line
// past the lines read gets a fresh id when those lines carry ids, as the
// drawing's other elements do; lines without ids stay without.
void TextEditor::keepLineAttrs(Node& line, size_t index, std::vector<std::string>& idsGiven) {
  auto has_id = [](const std::vector<Attr>& attrs) {
    return std::any_of(attrs.begin(), attrs.end(), [](const Attr& a) { return a.name == "id" && !a.value.empty(); });
  };
  if (index >= lineAttrs_.size() && scene_ && std::any_of(lineAttrs_.begin(), lineAttrs_.end(), has_id)) {
    // The lines are out of the document while they are written: their ids,
    // and the spans', are counted as used.
    IdAllocator ids(*scene_, true);
    for (const std::vector<Attr>& attrs : lineAttrs_)
      for (const Attr& a : attrs)
        if (a.name == "id") ids.note_used(a.value);
    for (const auto& span : spanIds_) ids.note_used(span.second);
    // The fresh id is stored with the line's attributes, so the next keystroke writes the same id
    // again instead of making up a new one.
    lineAttrs_.resize(index + 1);
    lineAttrs_[index].push_back(make_attr("id", ids.next()));
  }
  if (index >= lineAttrs_.size()) return;
  for (const Attr& a : lineAttrs_[index]) {
    if (a.name == "id") {
      // An empty id, or one already given in this write, is left out, while the line's other
      // attributes are kept.
      if (a.value.empty() || std::find(idsGiven.begin(), idsGiven.end(), a.value) != idsGiven.end()) continue;
      idsGiven.push_back(a.value);
    }
    line.attrs.push_back(a);
  }
}

// Writes the state into the open session and does nothing without one. Area text is laid out anew;
// otherwise the old children are removed and the text is written as one of three forms: inside the
// textPath, as one tspan per line, or as runs straight under the element.
void TextEditor::writeBack() {
  if (!session_) return;
  if (area_) {
    relayoutArea();
    return;
  }
  const Node* el = element();
  if (!el) return;
  auto remove_children = [&](const Node& n) {
    // The ids are gathered before the first removal, because removing a node changes the list
    // being walked.
    std::vector<uint64_t> kids;
    for (const Node& c : n.children) kids.push_back(c.nid);
    for (uint64_t k : kids) session_->remove_node(k);
  };
  auto plain_text = [](std::string escaped) {
    Node t;
    t.kind = NodeKind::Text;
    t.raw = std::move(escaped);
    return t;
  };
  double base = base_font_size(*el);
  std::vector<bool> idsGiven(spanIds_.size(), false);
  if (textPath_) {
    const Node* path = static_cast<const Scene*>(scene_)->find(textPathId_);
    // If the textPath has gone from the document, nothing is written.
    if (!path) return;
    remove_children(*path);
    childId_ = childIndex_ = 0;
    size_t index = 0;
    if (charStyles_.empty()) {
      childId_ = session_->insert_node(textPathId_, 0, plain_text(escape_xml_text(content_)));
      return;
    }
    appendRuns(textPathId_, index, 0, lastCaret(), base, idsGiven);
    return;
  }
  remove_children(*el);
  // Fetched again, since the removals may have moved or rebuilt the node that el pointed to.
  el = element();
  // Point text keeps its styles in tspans, so a stored style attribute would be a second and
  // possibly outdated copy.
  if (el && el->has_attr("data-vxm-charstyles")) session_->set_attr(elementId_, "data-vxm-charstyles", std::nullopt);
  if (multiline_) {
    // Multi-line text also stores its story on the element; the single-line branch below removes
    // that attribute again.
    session_->set_attr(elementId_, "data-vxm-text", escape_xml_text(content_));
    el = element();
    double x = el ? el->attr_num("x", 0) : 0, y = el ? el->attr_num("y", 0) : 0;
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    double leading = lineLeading();
    const std::vector<uint64_t>& starts = stops_.lineStarts();
    std::vector<std::string> lineIdsGiven;
    for (size_t i = 0; i < starts.size(); ++i) {
      // Line i sits i leadings below the element's y: with y 100 and a leading of 19.2, the third
      // line is at 138.4.
      Node line = make_element("tspan", {{"x", format_2dp(x)},
                                         {"y", format_2dp(y + static_cast<double>(i) * leading)},
                                         {"xml:space", "preserve"}});
      keepLineAttrs(line, i, lineIdsGiven);
      uint64_t lineId = session_->insert_node(elementId_, i, std::move(line));
      auto [start, len] = stops_.lineRange(i);
      size_t index = 0;
      if (!charStyles_.empty()) {
        appendRuns(lineId, index, start, start + len, base, idsGiven);
      } else if (len > 0) {
        uint64_t b0 = stops_.byteOffsetOfCaret(start), b1 = stops_.byteOffsetOfCaret(start + len);
        session_->insert_node(lineId, 0, plain_text(escape_xml_text(std::string_view(content_).substr(b0, b1 - b0))));
      }
    }
    childId_ = childIndex_ = 0;
    return;
  }
  if (el && el->has_attr("data-vxm-text")) session_->set_attr(elementId_, "data-vxm-text", std::nullopt);
  childIndex_ = 0;
  if (charStyles_.empty()) {
    childId_ = session_->insert_node(elementId_, 0, plain_text(escape_xml_text(content_)));
    return;
  }
  size_t index = 0;
  appendRuns(elementId_, index, 0, lastCaret(), base, idsGiven);
  childId_ = 0;
}

AreaFrame TextEditor::areaRectOf(uint64_t nid) const {
  return area_frame_of(scene_ ? static_cast<const Scene*>(scene_)->find(nid) : nullptr);
}

void TextEditor::noteAreaEdit(size_t start, size_t removed, size_t inserted) {
  if (!areaEdit_) {
    areaEdit_ = AreaStoryEdit{start, start + removed, start + inserted};
    return;
  }
  // Composed with the edits before it: the window covers both, in the
  // coordinates of the story the memo was made from and of the story now.
  AreaStoryEdit& w = *areaEdit_;
  // Worked case: inserting 3 bytes at 5 gives the window 5, 5, 8. Removing 2 bytes at 7 then gives
  // u0 = 5 and u1 = 9, so oldEnd becomes 9 - 8 + 5 = 6 and newEnd becomes 9 - 2 = 7. One old byte
  // has turned into two new ones, which is right, as the removal took one inserted byte and one
  // old one.
  const size_t u0 = std::min(w.start, start), u1 = std::max(w.newEnd, start + removed);
  w.oldEnd = u1 - w.newEnd + w.oldEnd;
  w.newEnd = u1 - removed + inserted;
  w.start = u0;
}

// Decides whether the last layout can be patched instead of made anew. It requires the same
// frames, geometry and attributes, a story that differs from the memo's inside the noted window
// alone, and frames that still hold the children written last time. A relayout without a noted
// edit, such as a resize, gets false and is done in full.
bool TextEditor::areaMemoUsable(const std::vector<uint64_t>& ids, const std::vector<AreaFrame>& frames,
                                const std::vector<AreaAttrs>& attrs, bool styled) const {
  if (!areaMemoTrusted_ || !areaMemo_.valid || !areaEdit_ || ids != memoIds_ || styled != memoStyled_ ||
      frames.size() != memoFrames_.size() || attrs.size() != memoAttrs_.size() ||
      memoChildren_.size() != ids.size() || memoEscaped_.size() != ids.size())
    return false;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Compared exactly, since any difference in geometry can break lines elsewhere.
    const AreaFrame &a = frames[i], &b = memoFrames_[i];
    if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || !same_area_attrs(attrs[i], memoAttrs_[i])) return false;
  }
  // The story before the edit is the memo's.
  const AreaStoryEdit& e = *areaEdit_;
  if (areaMemo_.storyLength != memoStory_.size() || e.oldEnd > memoStory_.size() || e.newEnd > content_.size() ||
      memoStory_.size() - e.oldEnd != content_.size() - e.newEnd ||
      std::string_view(memoStory_).substr(0, e.start) != std::string_view(content_).substr(0, e.start) ||
      std::string_view(memoStory_).substr(e.oldEnd) != std::string_view(content_).substr(e.newEnd))
    return false;
  // The frames hold what the memo's relayout wrote.
  const Scene& scene = *scene_;
  for (size_t i = 0; i < ids.size(); ++i) {
    const Node* n = scene.find(ids[i]);
    // Child ids and the length of the stored text are compared here, not the text itself, which
    // keeps the check cheap on each keystroke.
    if (!n || n->children.size() != memoChildren_[i].size() || n->attr("data-vxm-text").size() != memoEscaped_[i])
      return false;
    for (size_t j = 0; j < n->children.size(); ++j)
      if (n->children[j].nid != memoChildren_[i][j]) return false;
  }
  return true;
}

// Brings the children and stored text of the frames in line with the new layout while touching as
// little as possible. With changes given, each frame is compared within its changed lines; with
// null, all its lines are compared. The areas where lines appear or vanish are added to
// lastBands_. It reads memoStory_, memoFrames_ and memoEscaped_ from the previous relayout, so
// relayoutArea must update the story and the frames after this call.
void TextEditor::writeAreaFrames(const std::vector<uint64_t>& ids, const AreaChainLayout& chain,
                                 const std::vector<AreaFrameChange>* changes, bool styled) {
  const Scene& scene = *scene_;
  std::string spans = styled ? serializeCharStyles() : std::string();
  memoEscaped_.resize(ids.size());
  // Each frame's text is a suffix of the story, so its escaped form is a
  // suffix of the escaped story.
  std::string escapedStory;
  size_t escapedFrom = 0, storyFrom = 0;
  bool escapedReady = false;
  // Characters to escape are rare: they are found with memchr.
  auto escaped_length = [](std::string_view t) {
    size_t n = t.size();
    // The number beside each character is how much it grows: an ampersand goes from one byte to
    // five, an angle bracket from one to four. It must agree with what escape_xml_text writes, or
    // the suffixes cut below would begin inside an entity.
    for (const auto& [c, extra] : {std::pair<char, size_t>{'&', 4}, {'<', 3}, {'>', 3}}) {
      const char* p = t.data();
      const char* end = t.data() + t.size();
      while (p < end && (p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p))))) {
        n += extra;
        ++p;
      }
    }
    return n;
  };
  // Returns the escaped form of the story from storyStart on. The escaped story is made at the
  // first call and reused for the other frames, and the position in it moves forward from call to
  // call, so each stretch is counted once as the frames advance.
  auto escaped_suffix = [&](size_t storyStart) {
    if (!escapedReady) {
      // After an edit the first frame holds the old story escaped: only the
      // edited bytes are escaped again.
      const Node* head = changes && !ids.empty() ? scene.find(ids[0]) : nullptr;
      const AreaStoryEdit& e = areaEditApplied_;
      if (head && memoEscaped_.size() == ids.size() && e.oldEnd <= memoStory_.size() && e.newEnd <= content_.size() &&
          head->attr("data-vxm-text").size() == memoEscaped_[0] &&
          (ids.size() < 2 || memoFrames_.size() == ids.size())) {
        const std::string& old = head->attr("data-vxm-text");
        // es and eo bound the edited part in the old escaped text. What lies before es and from eo
        // on is copied as it stands, and the new bytes between them are escaped.
        const size_t es = escaped_length(std::string_view(content_).substr(0, e.start));
        const size_t eo = es + escaped_length(std::string_view(memoStory_).substr(e.start, e.oldEnd - e.start));
        // An escaped byte takes at most five bytes here, which makes this reserve large enough for
        // the edited part.
        escapedStory.reserve(old.size() + (e.newEnd - e.start) * 5);
        escapedStory.append(old, 0, es);
        escapedStory += escape_xml_text(std::string_view(content_).substr(e.start, e.newEnd - e.start));
        escapedStory.append(old, std::min(eo, old.size()), std::string::npos);
      } else {
        escapedStory = escape_xml_text(content_);
      }
      escapedReady = true;
    }
    // A frame that begins before the last position makes the count start over from the story's
    // beginning.
    if (storyStart < storyFrom) storyFrom = escapedFrom = 0;
    storyStart = std::min(storyStart, content_.size());
    escapedFrom += escaped_length(std::string_view(content_).substr(storyFrom, storyStart - storyFrom));
    storyFrom = storyStart;
    return escapedStory.substr(std::min(escapedFrom, escapedStory.size()));
  };
  for (size_t i = 0; i < ids.size(); ++i) {
    const Node* n = scene.find(ids[i]);
    if (!n) continue;
    const AreaFrameLayout* fl = i < chain.frames.size() ? &chain.frames[i] : nullptr;
    // Character styles are written in the first frame, the editor's own element; lines of the
    // following frames are written as plain text.
    auto line_node = [&](const AreaTspan& line) {
      return i == 0 && styled ? styledLineNode(line) : area_line_node(line, escape_xml_text(line.text));
    };
    static const std::vector<AreaTspan> kNoLines;
    const std::vector<AreaTspan>& lines = fl ? fl->reflow.lines : kNoLines;
    // The frame's children become exactly the new lines; a child that
    // already writes as its new line stays, so the document ends as a full
    // rewrite leaves it while the change set holds only what changed.
    size_t from = 0, toNew = lines.size(), toOld = n->children.size();
    // The change record narrows the comparison to the lines from c.from up to toNew in the layout
    // and toOld in the document; those outside stay untouched.
    if (changes && i < changes->size()) {
      const AreaFrameChange& c = (*changes)[i];
      from = c.from;
      toNew = c.toNew;
      toOld = c.toOld;
    }
    // Ids are copied before any edit, because replacing and removing nodes alters the child list.
    std::vector<uint64_t> kids;
    kids.reserve(n->children.size());
    for (const Node& c : n->children) kids.push_back(c.nid);
    const size_t common = std::min(toNew, toOld) - std::min(from, std::min(toNew, toOld));
    // The band a line covers: its baseline with room for its tallest glyphs
    // and their descents, across the frame's whole width.
    const AreaFrame frame = areaRectOf(ids[i]);
    const double base = std::max(resolve_area_attrs(n).font.size, 1.0);
    auto band = [&](double y, double size) {
      // With s 16 and a baseline at 100, the band runs from 68 to 116 and reaches 16 beyond the
      // frame on either side.
      const double s = std::max(size, base);
      lastBands_.push_back({ids[i], {frame.x - s, y - 2 * s, frame.w + 2 * s, 3 * s}});
    };
    auto old_band = [&](uint64_t kid) {
      const Node* c = scene.find(kid);
      const double y = c ? c->attr_num("y", 0) : 0;
      // A line whose y cannot be used marks the whole frame with a margin, since the place it was
      // drawn at is unknown.
      if (!c || !std::isfinite(y)) {
        lastBands_.push_back({ids[i], {frame.x - base, frame.y - base, frame.w + 2 * base, frame.h + 2 * base}});
        return;
      }
      band(y, 0);
    };
    AreaLineIds kept;
    // Read while the old lines are still in the document, before the loop starts to replace them.
    kept.read(*n, from, toOld);
    for (size_t k = 0; k < common; ++k) {
      const size_t j = from + k;
      Node fresh = line_node(lines[j]);
      kept.give(fresh, scene.find(kids[j])->attr("id"));
      // The written forms are compared, so an unchanged line keeps its node and adds nothing to
      // the transaction.
      if (serialize(*scene.find(kids[j])) != serialize(fresh)) {
        old_band(kids[j]);
        band(lines[j].y, lines[j].fontSize);
        session_->replace_node(kids[j], std::move(fresh));
      }
    }
    // Old lines beyond the common part have no successor; their band is recorded before the node
    // goes, because it is read from the node's y.
    for (size_t j = from + common; j < toOld; ++j) {
      old_band(kids[j]);
      session_->remove_node(kids[j]);
    }
    for (size_t j = from + common; j < toNew; ++j) {
      band(lines[j].y, lines[j].fontSize);
      Node fresh = line_node(lines[j]);
      kept.give(fresh, kept.added(scene));
      session_->insert_node(ids[i], j, std::move(fresh));
    }
    if (!changes || i >= changes->size() || (*changes)[i].textChanged) {
      std::string escaped;
      // When the frame's text is a view of the tail of content_ itself, which the pointer
      // comparison shows, its escaped form can be cut from the shared story. Any other text is
      // escaped on its own.
      if (fl && fl->text.size() <= content_.size() &&
          fl->text.data() == content_.data() + (content_.size() - fl->text.size())) {
        escaped = escaped_suffix(content_.size() - fl->text.size());
      } else if (fl) {
        escaped = escape_xml_text(fl->text);
      }
      // The node is fetched again because the line edits above may have moved it.
      n = scene.find(ids[i]);
      memoEscaped_[i] = escaped.size();
      // The presence of the attribute is tested apart from its value, so a frame with an empty
      // text still gets an empty attribute. loadArea depends on presence to take the story from
      // there.
      if (!n->has_attr("data-vxm-text") || n->attr("data-vxm-text") != escaped)
        session_->set_attr(ids[i], "data-vxm-text", std::move(escaped));
    }
    n = scene.find(ids[i]);
    // The style spans belong to the first frame while there are any; an attribute left on this or
    // a later frame is removed otherwise.
    if (i == 0 && styled) {
      if (n->attr("data-vxm-charstyles") != spans || !n->has_attr("data-vxm-charstyles"))
        session_->set_attr(ids[i], "data-vxm-charstyles", spans);
    } else if (n && n->has_attr("data-vxm-charstyles")) {
      session_->set_attr(ids[i], "data-vxm-charstyles", std::nullopt);
    }
  }
}

// Lays out the story over the whole chain of frames in four steps: it follows the thread links,
// lays out in full or by patching the memo, writes the frames, and records the new memo. It writes
// into the open session and leaves the commit to flushPending or to the owner of the transaction.
void TextEditor::relayoutArea() {
  invalidateAreaCaches();
  lastRelayout_ = {};
  lastBands_.clear();
  // With no way to measure or no session, nothing is laid out. The memo and the noted edit are
  // dropped, as the text may have moved on without them.
  if (!areaMeasure_ || !session_) {
    areaMemoTrusted_ = false;
    areaEdit_.reset();
    return;
  }
  const Scene& scene = *scene_;
  std::vector<uint64_t> ids;
  std::vector<AreaFrame> frames;
  std::vector<AreaAttrs> attrs;
  std::vector<uint64_t> seen;
  uint64_t nid = elementId_;
  // Visited frames are remembered so that a chain leading back into itself ends: A to B to A stops
  // after B. It also ends at a missing node or one that is not an area frame.
  while (nid != 0 && std::find(seen.begin(), seen.end(), nid) == seen.end()) {
    seen.push_back(nid);
    const Node* n = scene.find(nid);
    if (!n || !n->has_attr("data-vxm-area")) break;
    ids.push_back(nid);
    frames.push_back(area_frame_of(n));
    attrs.push_back(resolve_area_attrs(n));
    attrs.back().exclusions = wrapExclusionsOf(nid);
    const std::string& next = n->attr("data-vxm-thread-next");
    if (next.empty()) break;
    nid = findByAttrId(next);
  }
  if (ids.empty()) {
    areaMemoTrusted_ = false;
    areaEdit_.reset();
    return;
  }
  AreaMeasureFn measure = [this](std::string_view s, const AreaFont& f) { return measured(s, f); };
  AreaStyleHooks hooks = areaStyleHooks();
  const bool hooked = static_cast<bool>(hooks.measureRange);
  // hooked tells that characters have styles to measure with; styled also demands that they
  // serialise to something worth storing.
  const bool styled = hooked && !serializeCharStyles().empty();
  AreaChainLayout chain;
  std::vector<AreaFrameChange> changes;
  const bool incremental = areaMemoUsable(ids, frames, attrs, hooked);
  if (incremental) {
    chain = relayout_area_chain(content_, frames, attrs, measure, hooked ? &hooks : nullptr, areaMemo_, *areaEdit_,
                                &areaMemo_, &changes, &lastRelayout_, false);
  } else {
    chain = layout_area_chain(content_, frames, attrs, measure, hooked ? &hooks : nullptr, &areaMemo_);
    lastRelayout_.full = true;
    for (const AreaFrameMemo& f : areaMemo_.frames) lastRelayout_.linesLaid += f.lines.size();
  }
  // The window is copied before it is cleared, because writeAreaFrames and the update of
  // memoStory_ below still need it.
  if (areaEdit_) areaEditApplied_ = *areaEdit_;
  areaEdit_.reset();
  // relayout_area_chain may itself fall back to a full layout; the change records are then ignored
  // and every line is compared.
  writeAreaFrames(ids, chain, incremental && !lastRelayout_.full ? &changes : nullptr, styled);
  // Recorded after the write, so the list holds the ids of the nodes just inserted. areaMemoUsable
  // compares against it next time.
  memoChildren_.assign(ids.size(), {});
  for (size_t i = 0; i < ids.size(); ++i)
    if (const Node* n = scene.find(ids[i]))
      for (const Node& c : n->children) memoChildren_[i].push_back(c.nid);
  memoIds_ = std::move(ids);
  memoFrames_ = std::move(frames);
  memoAttrs_ = std::move(attrs);
  memoStyled_ = hooked;
  // The tail behind the window must have the same length in both stories: 100 old bytes with a
  // window that grows from 10 to 12 must give 102. The window alone is then copied. Written as
  // sums, the test avoids unsigned subtraction.
  if (incremental && memoStory_.size() + areaEditApplied_.newEnd == content_.size() + areaEditApplied_.oldEnd) {
    memoStory_.replace(areaEditApplied_.start, areaEditApplied_.oldEnd - areaEditApplied_.start, content_,
                       areaEditApplied_.start, areaEditApplied_.newEnd - areaEditApplied_.start);
  } else {
    memoStory_ = content_;
  }
  areaMemoTrusted_ = true;
  // Until flushPending commits, the memo describes uncommitted work; beginSession drops it if the
  // session ended any other way.
  areaMemoCommitted_ = false;
  // The editor's frame is the chain's first: its lines answer the queries.
  if (!chain.frames.empty()) {
    areaFrameCache_ = memoFrames_[0];
    areaAttrsCache_ = memoAttrs_[0];
    areaLinesCache_ = chain.frames[0].reflow.lines;
    areaOverflow_ = chain.frames[0].reflow.overflow;
    areaOverflowValid_ = true;
    areaLinesValid_ = true;
  }
}

}  // namespace svgscene

namespace svgscene {

// Converts the selection, or the whole text when nothing is selected. It returns false before a
// session is opened if the mode is unknown or the conversion changes nothing, so no empty history
// step arises.
bool TextEditor::changeCase(std::string_view mode) {
  if (!editable_ || !is_case_mode(mode)) return false;
  uint64_t lo = std::min(caret_.anchor, caret_.focus), hi = std::max(caret_.anchor, caret_.focus);
  if (lo == hi) {
    lo = 0;
    hi = lastCaret();
  }
  if (lo >= hi) return false;
  size_t b0 = stops_.byteOffsetOfCaret(lo), b1 = stops_.byteOffsetOfCaret(hi);
  std::string_view range = std::string_view(content_).substr(b0, b1 - b0);
  std::vector<size_t> starts;
  std::string converted = convert_case(range, mode, &starts);
  if (converted == range) return false;
  beginSession("Change Case");
  goalXValid_ = false;

  // Source code point starts within the range, beside where each one's
  // conversion starts, so the new characters take their source's style.
  std::vector<size_t> sourceStarts;
  for (size_t i = 0; i < range.size(); i += utf8_step(range, i)) sourceStarts.push_back(i);
  // The old stops and styles are set aside because rebuildOffsets replaces the stops, while the
  // styles must still be looked up by their old byte positions.
  CaretStops old = stops_;
  std::vector<CharStyle> oldStyles = std::move(charStyles_);
  charStyles_.clear();
  // Signed, since a conversion can shorten the text as well as lengthen it.
  const int64_t delta = static_cast<int64_t>(converted.size()) - static_cast<int64_t>(range.size());
  content_.replace(b0, b1 - b0, converted);
  noteAreaEdit(b0, b1 - b0, converted.size());
  rebuildOffsets();
  if (!oldStyles.empty()) {
    auto oldStyle = [&](size_t oldByte) {
      uint64_t c = old.caretOfByteOffset(oldByte);
      return c < oldStyles.size() ? oldStyles[c] : CharStyle{};
    };
    std::vector<CharStyle> styles;
    styles.reserve(stops_.count());
    for (uint64_t k = 0; k < stops_.count(); ++k) {
      size_t b = stops_.byteOffsetOfCaret(k);
      if (b < b0) {
        styles.push_back(oldStyle(b));
      } else if (b < b0 + converted.size()) {
        size_t rel = b - b0;
        // Finds the source character whose conversion covers this byte. If starts begins with 0
        // and 2, bytes 0 and 1 of the result both belong to source character 0, so both parts of a
        // character that became two keep its style.
        size_t src = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end() - 1, rel) - starts.begin()) - 1;
        styles.push_back(oldStyle(b0 + sourceStarts[std::min(src, sourceStarts.size() - 1)]));
      } else {
        // Behind the range, the old byte is the new one less the growth: with a delta of 2, byte
        // 12 was byte 10.
        styles.push_back(oldStyle(static_cast<size_t>(static_cast<int64_t>(b) - delta)));
      }
    }
    if (any_styled(styles)) charStyles_ = std::move(styles);
  }
  // The converted text ends up selected, also when it was changed without a selection or its
  // length differs.
  uint64_t newLo = stops_.caretOfByteOffset(b0);
  uint64_t newHi = stops_.caretOfByteOffset(b0 + converted.size());
  caret_ = {clampCaret(newLo), clampCaret(newHi)};
  writeBack();
  return true;
}

void replace_children_with_text(const Scene& scene, Transaction& tx, uint64_t nid, std::string_view text) {
  const Node* n = scene.find(nid);
  if (!n) return;
  // The child ids are copied first, because removing nodes changes the list. Empty text leaves the
  // node without children.
  std::vector<uint64_t> kids;
  for (const Node& c : n->children) kids.push_back(c.nid);
  for (uint64_t k : kids) tx.remove_node(k);
  if (text.empty()) return;
  Node t;
  t.kind = NodeKind::Text;
  t.raw = escape_xml_text(text);
  tx.insert_node(nid, 0, std::move(t));
}

// Converts the case of whole text elements inside the caller's transaction. The new line texts are
// worked out before any write, as writing could invalidate el and its children. Ids that are
// missing or do not name a text element are passed over, and changed, when given, receives those
// that were altered.
bool change_text_case(Scene& scene, const std::vector<uint64_t>& nids, std::string_view mode, Transaction& tx,
                      std::vector<uint64_t>* changed) {
  if (!is_case_mode(mode) || nids.empty()) return false;
  bool any = false;
  for (uint64_t nid : nids) {
    const Node* el = static_cast<const Scene&>(scene).find(nid);
    if (!el || !is_named(*el, "text")) continue;
    // Line tspans whose text changes, with their new text.
    std::vector<std::pair<uint64_t, std::string>> lines;
    bool hasTspan = false;
    for (const Node& c : el->children) {
      if (!is_named(c, "tspan")) continue;
      hasTspan = true;
      std::string old = text_content_of(c);
      std::string now = convert_case(old, mode);
      if (now != old) lines.push_back({c.nid, std::move(now)});
    }
    bool elementChanged = false;
    if (const Attr* story = el->find_attr("data-vxm-text")) {
      // The story is copied before set_attr, which may replace the string that the attribute
      // pointer refers to.
      std::string value = story->value;
      std::string escaped = escape_xml_text(convert_case(decode_xml_entities(value), mode));
      bool storyChanged = escaped != value;
      if (storyChanged) tx.set_attr(nid, "data-vxm-text", escaped);
      elementChanged = storyChanged || !lines.empty();
    } else if (!hasTspan) {
      std::string old = text_content_of(*el);
      std::string now = convert_case(old, mode);
      if (now != old) {
        replace_children_with_text(scene, tx, nid, now);
        elementChanged = true;
      }
    } else {
      elementChanged = !lines.empty();
    }
    if (!elementChanged) continue;
    for (const auto& [line, text] : lines) replace_children_with_text(scene, tx, line, text);
    if (changed) changed->push_back(nid);
    any = true;
  }
  return any;
}

bool change_text_case(Scene& scene, const std::vector<uint64_t>& nids, std::string_view mode) {
  if (!is_case_mode(mode) || nids.empty()) return false;
  Transaction tx = scene.begin("Change Case");
  // When nothing changes, the transaction is dropped without a commit, and the history gets no
  // entry.
  if (!change_text_case(scene, nids, mode, tx, nullptr)) return false;
  scene.commit(tx);
  return true;
}

}  // namespace svgscene

namespace svgscene {
namespace {

// Leaves out word spacing, horizontal scale and kerning. The fonts compared here come from one
// base font, and styled_area_font does not alter those three.
bool same_measure_font(const AreaFont& a, const AreaFont& b) {
  return a.family == b.family && a.size == b.size && a.weight == b.weight && a.style == b.style &&
         a.letterSpacing == b.letterSpacing && a.variationSettings == b.variationSettings && a.stretch == b.stretch;
}

}  // namespace

// Measures through a cache keyed by the text and the font fields that affect its width. Without a
// measuring function the width is 0.
double TextEditor::measured(std::string_view text, const AreaFont& font) const {
  if (!areaMeasure_) return 0;
  std::string key;
  key.reserve(text.size() + font.family.size() + 64);
  // The separator keeps neighbouring fields apart; without it, "a" followed by "bc" and "ab"
  // followed by "c" would share a key.
  key.append(font.family).push_back('\x1f');
  key.append(font.weight).push_back('\x1f');
  key.append(font.style).push_back('\x1f');
  key.append(font.letterSpacing).push_back('\x1f');
  key.append(font.wordSpacing).push_back('\x1f');
  key.append(font.variationSettings).push_back('\x1f');
  key.append(font.stretch).push_back('\x1f');
  char nums[64];
  // Seventeen significant digits tell any two doubles apart, so sizes that differ slightly do not
  // share an entry.
  std::snprintf(nums, sizeof nums, "%.17g|%.17g|%d\x1f", font.size, font.hScale, font.kern ? 1 : 0);
  key.append(nums).append(text);
  if (auto it = measureCache_.find(key); it != measureCache_.end()) return it->second;
  const double w = areaMeasure_(std::string(text), font);
  // At 262144 entries the cache is emptied and fills up again from use.
  if (measureCache_.size() >= 1u << 18) measureCache_.clear();
  measureCache_.emplace(std::move(key), w);
  return w;
}

// Measures story bytes with their character styles. Neighbours with the same measuring font are
// measured as one run, so a change of colour alone does not split the text, and kerning or shaping
// within the run is kept. An end past the story is clamped, and an empty range gives 0.
double TextEditor::areaMeasureRange(size_t begin, size_t end, const AreaFont& font) const {
  if (!areaMeasure_) return 0;
  end = std::min(end, content_.size());
  if (begin >= end) return 0;
  if (charStyles_.empty()) return measured(std::string_view(content_).substr(begin, end - begin), font);
  double total = 0;
  size_t runStart = begin;
  AreaFont runFont = styled_area_font(font, styleRef(stops_.caretOfByteOffset(begin)));
  size_t pos = begin;
  while (pos < end) {
    // If end falls inside a character, the step stops there instead of running past the range.
    size_t next = std::min<size_t>(pos + utf8_step(content_, pos), end);
    if (next < end) {
      AreaFont f = styled_area_font(font, styleRef(stops_.caretOfByteOffset(next)));
      if (!same_measure_font(f, runFont)) {
        total += measured(std::string_view(content_).substr(runStart, next - runStart), runFont);
        runStart = next;
        runFont = std::move(f);
      }
    }
    pos = next;
  }
  total += measured(std::string_view(content_).substr(runStart, end - runStart), runFont);
  return total;
}

double TextEditor::areaMaxFontSize(size_t begin, size_t end, const AreaFont& font) const {
  double size = font.size;
  if (charStyles_.empty()) return size;
  end = std::min(end, content_.size());
  // The search starts from the base size, so a line of smaller characters keeps the height of the
  // base font.
  for (size_t pos = begin; pos < end; pos += utf8_step(content_, pos))
    size = std::max(size, styled_area_font(font, styleRef(stops_.caretOfByteOffset(pos))).size);
  return size;
}

// Returns empty hooks for unstyled text, and callers test measureRange to choose the plain path.
// The functions capture this editor and must not be kept beyond its life or used across a change
// of its text.
AreaStyleHooks TextEditor::areaStyleHooks() const {
  AreaStyleHooks h;
  if (!areaMeasure_ || charStyles_.empty()) return h;
  h.measureRange = [this](size_t b, size_t e, const AreaFont& f) { return areaMeasureRange(b, e, f); };
  h.maxFontSize = [this](size_t b, size_t e, const AreaFont& f) { return areaMaxFontSize(b, e, f); };
  return h;
}

// Builds a line's node with one child per run of equal style: text nodes for plain runs and tspans
// for styled ones.
Node TextEditor::styledLineNode(const AreaTspan& line) const {
  Node n = area_line_node(line, "");
  const Node* el = element();
  double base = el ? base_font_size(*el) : 16;
  const std::string& text = line.text;
  std::string run;
  CharStyle runStyle;
  std::string runSig;
  auto flush = [&] {
    if (run.empty()) return;
    std::string escaped = escape_xml_text(run);
    if (runSig.empty()) {
      Node t;
      t.kind = NodeKind::Text;
      t.raw = std::move(escaped);
      n.children.push_back(std::move(t));
    } else {
      n.children.push_back(make_styled_tspan(runStyle, escaped, SpanOrder::B, base));
    }
    run.clear();
  };
  for (size_t k = 0; k < text.size();) {
    size_t step = utf8_step(text, k);
    // The style is looked up by the character's place in the story, so line.text must follow the
    // story byte for byte from line.start.
    const CharStyle& style = styleRef(stops_.caretOfByteOffset(line.start + k));
    std::string sig = char_style_signature(style);
    // The signature begins empty, like that of a plain run, so leading plain characters start no
    // new run; flush also skips a run without text.
    if (sig != runSig) {
      flush();
      runSig = std::move(sig);
      runStyle = style;
    }
    run.append(text, k, step);
    k += step;
  }
  flush();
  return n;
}

}  // namespace svgscene

namespace svgscene {

// Gives the values that characters without a style of their own take from the element, with stated
// defaults where attributes are missing. charStyleReport and text_char_summary fall back on it key
// by key.
CharStyle element_char_style(const Node* el) {
  CharStyle s;
  if (!el) {
    s = {{"fs", "16"}, {"fw", "normal"}, {"fi", "normal"}, {"ts", "0"}};
    return s;
  }
  s["fill"] = el->attr("fill");
  s["ff"] = el->attr("font-family");
  double fs = el->attr_num("font-size", 0);
  s["fs"] = fs != 0 && std::isfinite(fs) ? format_2dp(fs) : "16";
  s["fw"] = el->has_attr("font-weight") ? el->attr("font-weight") : "normal";
  s["fi"] = el->has_attr("font-style") ? el->attr("font-style") : "normal";
  s["td"] = char_style_property(*el, "text-decoration");
  std::string bs = normalise_baseline(char_style_property(*el, "baseline-shift"));
  // The baseline-shift property wins; the number in data-vxm-baseline is consulted when it is
  // empty.
  if (bs.empty()) {
    double b = el->attr_num("data-vxm-baseline", 0);
    if (b != 0 && std::isfinite(b)) bs = format_2dp(b);
  }
  s["bs"] = bs;
  s["tt"] = char_style_property(*el, "text-transform");
  s["fv"] = char_style_property(*el, "font-variant");
  std::string ts;
  const std::string& tracking = el->attr("data-vxm-tracking");
  // An explicit tracking value is used, rounded to hundredths. Without one, the letter-spacing is
  // converted with the size found above, so fs must be set first.
  if (!tracking.empty()) {
    double v = el->attr_num("data-vxm-tracking", 0);
    ts = format_6dp(std::isfinite(v) ? std::round(v * 100) / 100 : 0);
  } else {
    ts = tracking_of(char_style_property(*el, "letter-spacing"), std::atof(s["fs"].c_str()));
  }
  s["ts"] = ts.empty() ? "0" : ts;
  s["vf"] = char_style_property(*el, "font-variation-settings");
  return s;
}

// Reports each key over a range, giving " mixed" where characters differ. A collapsed caret
// reports the character after it, and at the end of the text the last one: with 5 stops, caret 5
// gives start 4 and end 5. Empty text reports the element's own values.
CharStyle TextEditor::charStyleReport(uint64_t a, uint64_t b) const {
  CharStyle base = element_char_style(element());
  uint64_t n = stops_.count();
  uint64_t lo = std::min(a, b), hi = std::max(a, b);
  uint64_t end = std::min(lo < hi ? hi : lo + 1, n);
  uint64_t start = lo < end ? lo : (end > 0 ? end - 1 : 0);
  if (start >= end) return base;
  static constexpr const char* kKeys[] = {"fill", "ff", "fs", "fw", "fi", "td", "bs", "tt", "fv", "ts", "vf"};
  CharStyle out;
  for (uint64_t i = start; i < end; ++i) {
    CharStyle own = charStyleAt(i);
    for (const char* k : kKeys) {
      auto it = own.find(k);
      std::string v = it != own.end() && !it->second.empty() ? it->second : base[k];
      if (i == start) {
        out[k] = v;
      } else if (out[k] != " mixed" && out[k] != v) {
        out[k] = " mixed";
      }
    }
  }
  return out;
}

namespace {

// Sets keys on the stops from a up to last; an empty value erases its key. If no style remains,
// the vector is emptied, so the text counts as plain again.
void apply_keys(std::vector<CharStyle>& styles, uint64_t n, uint64_t a, uint64_t last, const CharStyle& style) {
  if (styles.size() < n) styles.resize(n);
  for (uint64_t i = a; i < last; ++i) {
    for (const auto& [k, v] : style) {
      if (v.empty()) {
        styles[i].erase(k);
      } else {
        styles[i][k] = v;
      }
    }
  }
  if (!any_styled(styles)) styles.clear();
}

}  // namespace

void TextEditor::applyCharStyle(uint64_t a, uint64_t b, const CharStyle& style) {
  if (!editable_) return;
  // A running preview is undone first, so the change is applied to the real styles and not on top
  // of the previewed ones.
  endCharStylePreview();
  uint64_t last = std::min(b, stops_.count());
  if (a >= last) return;
  openSession();
  goalXValid_ = false;
  const size_t b0 = stops_.byteOffsetOfCaret(a), b1 = stops_.byteOffsetOfCaret(last);
  // The text keeps its length, but its widths may change. Noting an edit of equal size marks these
  // bytes for the partial layout.
  noteAreaEdit(b0, b1 - b0, b1 - b0);
  apply_keys(charStyles_, stops_.count(), a, last, style);
  writeBack();
}

// Shows a style in the caller's transaction without committing it. It is refused while the editor
// has a session of its own, since the transaction takes that place for the time of the write.
bool TextEditor::previewCharStyle(uint64_t a, uint64_t b, const CharStyle& style, Transaction& tx) {
  if (!editable_ || session_ || style.empty() || (area_ && !areaMeasure_)) return false;
  uint64_t last = std::min(b, stops_.count());
  if (a >= last) return false;
  // Each preview starts again from the styles saved before the first, so trying several values in
  // a row does not pile them up.
  if (charStylePreview_) {
    charStyles_ = charStylesPreSave_;
  } else {
    charStylesPreSave_ = charStyles_;
    charStylePreview_ = true;
  }
  apply_keys(charStyles_, stops_.count(), a, last, style);
  // The transaction is lent to session_ for writeBack and handed back afterwards. Left in place,
  // it would be committed by the next flushPending.
  session_.emplace(std::move(tx));
  writeBack();
  tx = std::move(*session_);
  session_.reset();
  // Whether the caller commits or drops the transaction is not known here, so the memo cannot be
  // relied on.
  areaMemoTrusted_ = false;
  goalXValid_ = false;
  return true;
}

}  // namespace svgscene

namespace svgscene {

// Summarises the styles of a text element straight from its nodes, without an editor. It walks
// nested tspans, lets each one inherit the values of those around it, and merges the runs as
// charStyleReport does. Blank text is left out, so white space between tspans does not turn a key
// into " mixed".
CharStyle text_char_summary(const Node& text) {
  CharStyle base = element_char_style(&text);
  double ref = base_font_size(text);
  std::vector<CharStyle> runs;
  struct Frame {
    const Node* node;
    CharStyle map;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({&text, {}, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& c = f.node->children[f.next++];
    if (c.kind == NodeKind::Text) {
      if (!is_blank_text(decoded(c))) runs.push_back(f.map);
    } else if (is_named(c, "tspan")) {
      CharStyle map = f.map;
      for (const auto& [k, v] : read_tspan_char_style(c, ref))
        if (!v.empty()) map[k] = v;
      stack.push_back({&c, std::move(map), 0});  // f may dangle from here on
    }
  }
  if (runs.empty()) return base;
  static constexpr const char* kKeys[] = {"fill", "ff", "fs", "fw", "fi", "td", "bs", "tt", "fv", "ts", "vf"};
  CharStyle out;
  for (const char* k : kKeys) {
    for (size_t i = 0; i < runs.size(); ++i) {
      auto it = runs[i].find(k);
      std::string v = it != runs[i].end() && !it->second.empty() ? it->second : base[k];
      if (i == 0) {
        out[k] = v;
      } else if (out[k] != " mixed" && out[k] != v) {
        out[k] = " mixed";
      }
    }
  }
  return out;
}

// Classes the character at a byte offset by the same rules as charClassAt, but works on any string
// and needs no caret stops.
int area_char_class(std::string_view text, size_t offset) {
  if (offset >= text.size()) return 1;
  uint32_t cp = utf8_decode_at(text, offset);
  if (cp >= 128 || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_')
    return 0;
  return (cp >= 9 && cp <= 13) || cp == 32 ? 1 : 2;
}

}  // namespace svgscene

namespace svgscene {

// Reads the lines already drawn in the document, so that queries follow what is shown without a
// new layout. A line tspan counts when data-vxm-loff holds nothing but decimal digits; the flag
// tells whether there was any.
std::pair<std::vector<AreaTspan>, bool> TextEditor::authoredAreaLines() const {
  std::vector<AreaTspan> lines;
  const Node* el = element();
  if (!el) return {lines, false};
  for (const Node& c : el->children) {
    if (!is_named(c, "tspan")) continue;
    const std::string& loff = c.attr("data-vxm-loff");
    if (loff.empty() || loff.find_first_not_of("0123456789") != std::string::npos) continue;
    // A number too large for the type becomes its greatest value, which the clamp below then
    // brings back to the story's length.
    uint64_t off = std::strtoull(loff.c_str(), nullptr, 10);
    AreaTspan t;
    double x = c.attr_num("x", 0), y = c.attr_num("y", 0);
    t.x = std::isfinite(x) ? x : 0;
    t.y = std::isfinite(y) ? y : 0;
    t.anchor = c.attr("text-anchor");
    t.text = text_content_of(c);
    // Offsets read from the document are clamped to the story.
    t.start = std::min<uint64_t>(off, content_.size());
    t.end = std::min<uint64_t>(t.start + t.text.size(), content_.size());
    lines.push_back(std::move(t));
  }
  bool found = !lines.empty();
  return {std::move(lines), found};
}

// Returns the lines of the editor's frame, computed once until the caches are invalidated. Lines
// found in the document are preferred, and a layout is made when there are none. The reference
// points into the cache, so it must not be held across an edit.
const std::vector<AreaTspan>& TextEditor::areaLayout(AreaFrame* frame, AreaAttrs* attrs) {
  if (!areaLinesValid_) {
    const Node* el = element();
    areaFrameCache_ = area_frame_of(el);
    areaAttrsCache_ = resolve_area_attrs(el);
    if (el && scene_) areaAttrsCache_.exclusions = wrapExclusionsOf(elementId_);
    auto [authored, found] = authoredAreaLines();
    if (found) {
      // Lines read from the document do not tell whether text was left over, so the overflow flag
      // is not set on this path and areaOverflows makes its own layout.
      areaLinesCache_ = std::move(authored);
    } else if (areaMeasure_) {
      AreaStyleHooks hooks = areaStyleHooks();
      AreaMeasureFn measure = [this](std::string_view s, const AreaFont& f) { return measured(s, f); };
      AreaReflow r =
          layout_area(content_, areaFrameCache_, areaAttrsCache_, measure, hooks.measureRange ? &hooks : nullptr);
      areaLinesCache_ = std::move(r.lines);
      areaOverflow_ = r.overflow;
      areaOverflowValid_ = true;
    } else {
      areaLinesCache_.clear();
    }
    areaLinesValid_ = true;
    ++areaReflowCount_;
  }
  if (frame) *frame = areaFrameCache_;
  if (attrs) *attrs = areaAttrsCache_;
  return areaLinesCache_;
}

double TextEditor::lineLeft(const AreaTspan& line, const AreaFont& font) const {
  size_t b = line.start, d = line.start + line.text.size();
  double W = areaMeasureRange(b, d, font);
  if (line.anchor == "middle") return line.x - W / 2;
  if (line.anchor == "end") return line.x - W;
  return line.x;
}

double TextEditor::areaCaretOffset(const AreaTspan& line, size_t at, const AreaFont& font) const {
  const size_t b = line.start, d = line.start + line.text.size();
  if (at <= b) return 0;
  // At or past the line's drawn text (a line's span takes its trailing blank).
  if (at >= d) return areaMeasureRange(b, at, font);
  // The next caret stop: the whole character (or grapheme) after the caret.
  const uint64_t stop = stops_.caretOfByteOffset(at);
  const size_t next = std::clamp<size_t>(stops_.byteOffsetOfCaret(std::min(stop + 1, stops_.count())), at + 1, d);
  // Subtracting two widths that both include the next character keeps the kerning before it: if
  // "AV" is 18 wide and "V" is 10, the caret between them is at 8, even when "A" alone measures 9.
  return areaMeasureRange(b, next, font) - areaMeasureRange(at, next, font);
}

std::vector<VisualCluster> TextEditor::visualClusters(const AreaTspan& line) const {
  // An empty result tells callers to use plain left-to-right offsets. That is the case for styled
  // text, for lines without right-to-left characters and when no cluster function is set.
  if (!areaClusters_ || !charStyles_.empty() || line.text.empty() || !holds_rtl_text(line.text)) return {};
  return visual_clusters(line.text, areaClusters_(line.text, areaAttrsCache_.font));
}

// Finds the focus caret in area text. The answer is cached for the current anchor and focus,
// including the answer that there is none, and is used while the cached lines are valid.
std::optional<CaretRect> TextEditor::areaCaretRect() {
  if (!area_ || !areaMeasure_ || !element()) return std::nullopt;
  if (areaCaretValid_ && areaLinesValid_ && areaCaretSigA_ == caret_.anchor && areaCaretSigF_ == caret_.focus)
    return areaCaretNull_ ? std::nullopt : std::optional<CaretRect>(areaCaretCache_);
  const std::vector<AreaTspan>& lines = areaLayout();
  areaCaretSigA_ = caret_.anchor;
  areaCaretSigF_ = caret_.focus;
  areaCaretValid_ = true;
  if (lines.empty()) {
    areaCaretNull_ = true;
    return std::nullopt;
  }
  size_t a = stops_.byteOffsetOfCaret(caret_.focus);
  size_t li = 0;
  // Takes the last line that starts at or before the caret, so a caret exactly at a line's start
  // belongs to that line and not to the end of the one before.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= a) li = i;
  const AreaTspan& line = lines[li];
  const AreaFont& font = areaAttrsCache_.font;
  size_t b = line.start, d = line.start + line.text.size();
  const std::vector<VisualCluster> v = visualClusters(line);
  // The caret is held within the drawn text, so within a blank dropped at the wrap it stays at the
  // line's right end.
  double w = v.empty() ? areaCaretOffset(line, std::min(std::max(b, a), d), font)
                       : visual_caret_x(v, std::min(std::max(b, a), d) - b);
  double s = areaMaxFontSize(b, d, font);
  // The caret reaches from 0.8 of the size above the baseline to 0.2 below it: with a baseline at
  // 100 and a size of 20, the top is 84 and the height 20.
  areaCaretCache_ = {lineLeft(line, font) + w, line.y - 0.8 * s, s};
  areaCaretNull_ = false;
  return areaCaretCache_;
}

bool TextEditor::areaOverflows() {
  if (!area_ || !areaMeasure_ || !element()) return false;
  // The layout the last relayout (or query) made of the frame answers, while
  // nothing changed since.
  if (areaLinesValid_ && areaOverflowValid_) return areaOverflow_;
  const Node* el = element();
  AreaAttrs attrs = resolve_area_attrs(el);
  attrs.exclusions = wrapExclusionsOf(elementId_);
  AreaStyleHooks hooks = areaStyleHooks();
  AreaMeasureFn measure = [this](std::string_view s, const AreaFont& f) { return measured(s, f); };
  return layout_area(content_, area_frame_of(el), attrs, measure, hooks.measureRange ? &hooks : nullptr).overflow;
}

// Finds the stop in the line nearest to x. Outside the drawn text it gives the line's first or
// last stop; inside, it walks the stops and compares x with the midpoints between them.
uint64_t TextEditor::caretInLine(const AreaTspan& line, double x) const {
  const AreaFont& font = areaAttrsCache_.font;
  size_t b = line.start, lineEnd = line.start + line.text.size();
  double d = x - lineLeft(line, font);
  if (const std::vector<VisualCluster> v = visualClusters(line); !v.empty()) {
    // Carets do not rise with x across a direction change: the nearest wins.
    const uint64_t first = stops_.caretOfByteOffset(b);
    const uint64_t last = stops_.caretOfByteOffset(std::min<size_t>(lineEnd, content_.size()));
    uint64_t best = first;
    double bestDist = 1e300;
    for (uint64_t i = first; i <= last; ++i) {
      const size_t off = std::min<size_t>(stops_.byteOffsetOfCaret(i), lineEnd) - b;
      const double dist = std::fabs(visual_caret_x(v, off) - d);
      if (dist < bestDist) {
        bestDist = dist;
        best = i;
      }
    }
    return best;
  }
  double W = areaMeasureRange(b, lineEnd, font);
  if (d <= 0) return stops_.caretOfByteOffset(b);
  if (d >= W) return stops_.caretOfByteOffset(std::min<size_t>(lineEnd, content_.size()));
  uint64_t first = stops_.caretOfByteOffset(b);
  double prevW = 0;
  for (uint64_t i = first + 1; i <= stops_.count(); ++i) {
    size_t stop = std::min<size_t>(stops_.byteOffsetOfCaret(i), lineEnd);
    double wi = areaCaretOffset(line, stop, font);
    // With stops at 0, 10 and 18, a distance of 13 passes the midpoint 5 but not 14, so the stop
    // at 10 is returned.
    if (d < (prevW + wi) / 2) return i - 1;
    if (stop >= lineEnd) return i;
    prevW = wi;
  }
  return stops_.count();
}

// Maps a point to a caret by choosing a line and then a place within it. Without a measuring
// function the focus stays as it is, and without lines the result is 0.
uint64_t TextEditor::areaCaretAtPoint(double x, double y) {
  if (!area_ || !areaMeasure_) return caret_.focus;
  if (!element()) return 0;
  const std::vector<AreaTspan>& lines = areaLayout();
  if (lines.empty()) return 0;
  size_t best = 0;
  if (authoredAreaLines().second) {
    double bestScore = 1e300;
    const AreaFont& font = areaAttrsCache_.font;
    for (size_t i = 0; i < lines.size(); ++i) {
      double left = lineLeft(lines[i], font);
      double right = left + areaMeasureRange(lines[i].start, lines[i].start + lines[i].text.size(), font);
      // For lines read from the document, the distance outside the line's left or right edge is
      // added to the distance from its baseline. Lines side by side at the same height, as in
      // columns, are told apart that way.
      double score = std::max({left - x, x - right, 0.0}) + std::fabs(y - lines[i].y);
      if (score < bestScore) {
        bestScore = score;
        best = i;
      }
    }
  } else {
    for (size_t i = 1; i < lines.size(); ++i)
      if (std::fabs(lines[i].y - y) < std::fabs(lines[best].y - y)) best = i;
  }
  return caretInLine(lines[best], x);
}

void TextEditor::moveAreaCaretVertical(bool down, int flags) {
  if (!area_ || !areaMeasure_ || !element()) return;
  flushPending();
  const std::vector<AreaTspan>& lines = areaLayout();
  if (lines.empty()) return;
  size_t a = stops_.byteOffsetOfCaret(caret_.focus);
  size_t cur = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= a) cur = i;
  // The column is taken from the caret at the first vertical move and kept for the following ones,
  // as in moveCaretVertical.
  if (!goalXValid_) {
    std::optional<CaretRect> r = areaCaretRect();
    goalX_ = r ? r->x : 0;
    goalXValid_ = true;
  }
  uint64_t target;
  // Moving beyond the last or first line goes to the end or start of the text and forgets the
  // column, so the next move takes it from the new place.
  if (down && cur + 1 >= lines.size()) {
    target = lastCaret();
    goalXValid_ = false;
  } else if (!down && cur == 0) {
    target = 0;
    goalXValid_ = false;
  } else {
    target = caretInLine(areaLinesCache_[down ? cur + 1 : cur - 1], goalX_);
  }
  caret_.focus = clampCaret(target);
  if (!(flags & 1)) caret_.anchor = caret_.focus;
}

// Gives the selection's rectangles, one per line, or several where the direction of the text
// changes. They are cached for the current anchor and focus, like the caret.
std::vector<SelRect> TextEditor::areaSelectionRects() {
  if (caret_.anchor == caret_.focus || !area_ || !areaMeasure_) return {};
  if (areaSelValid_ && areaLinesValid_ && areaSelSigA_ == caret_.anchor && areaSelSigF_ == caret_.focus)
    return areaSelCache_;
  const std::vector<AreaTspan>& lines = areaLayout();
  const AreaFont& font = areaAttrsCache_.font;
  size_t lo = stops_.byteOffsetOfCaret(std::min(caret_.anchor, caret_.focus));
  size_t hi = stops_.byteOffsetOfCaret(std::max(caret_.anchor, caret_.focus));
  std::vector<SelRect> rects;
  for (const AreaTspan& line : lines) {
    // line.end can lie beyond the drawn text, because a line's span takes its trailing blank, so a
    // selected blank at a wrap widens the rectangle.
    size_t ls = line.start, le = line.end;
    size_t s = std::max(ls, lo), e = std::min(le, hi);
    if (e <= s) continue;
    double h = areaMaxFontSize(ls, ls + line.text.size(), font);
    if (const std::vector<VisualCluster> v = visualClusters(line); !v.empty()) {
      // One rectangle per visual run of selected clusters.
      std::vector<std::pair<double, double>> spans;
      for (const VisualCluster& c : v)
        if (c.start >= s - ls && c.start < e - ls) spans.emplace_back(c.left, c.right);
      std::sort(spans.begin(), spans.end());
      const double left = lineLeft(line, font);
      for (size_t k = 0; k < spans.size();) {
        double l = spans[k].first, r = spans[k].second;
        // Clusters that touch within a millionth are joined: spans 0 to 5 and 5 to 9 give one
        // rectangle from 0 to 9, while a gap starts a new one.
        for (++k; k < spans.size() && spans[k].first <= r + 1e-6; ++k) r = std::max(r, spans[k].second);
        rects.push_back({left + l, line.y - 0.8 * h, r - l, h});
      }
      continue;
    }
    double ws = areaCaretOffset(line, s, font), we = areaCaretOffset(line, e, font);
    rects.push_back({lineLeft(line, font) + ws, line.y - 0.8 * h, we - ws, h});
  }
  areaSelCache_ = rects;
  areaSelSigA_ = caret_.anchor;
  areaSelSigF_ = caret_.focus;
  areaSelValid_ = true;
  return rects;
}

}  // namespace svgscene

namespace svgscene {

// Applies the keys to every paragraph between a and b, including those touched in part, since
// these settings belong to whole paragraphs. The result is true also when the overrides were
// already as asked, in which case no session is opened.
bool TextEditor::applyParaStyle(uint64_t a, uint64_t b, const std::map<std::string, std::string>& attrs) {
  if (!editable_ || !area_ || !areaMeasure_ || attrs.empty()) return false;
  const Node* el = element();
  if (!el) return false;
  uint64_t n = stops_.count();
  size_t first = paragraphOfCaret(std::min(n, std::min(a, b)));
  size_t last = paragraphOfCaret(std::min(n, std::max(a, b)));
  const std::string current = el->attr("data-vxm-para");
  std::vector<AreaParaOverride> overrides = parse_para_overrides(current);
  // The list is indexed by paragraph number, so it is padded with empty entries up to the last
  // paragraph concerned.
  if (overrides.size() < last + 1) overrides.resize(last + 1);
  for (size_t p = first; p <= last; ++p)
    for (const auto& [k, v] : attrs) apply_para_key(overrides[p], k, v);
  std::string value = serialize_para_overrides(overrides);
  if (value == current) return true;
  openSession();
  goalXValid_ = false;
  session_->set_attr(elementId_, "data-vxm-para",
                     value.empty() ? std::nullopt : std::optional<std::string>(value));
  writeBack();
  return true;
}

// Reports the effective settings, with the element's defaults already merged in by
// area_para_style, and gives " mixed" where the paragraphs differ.
std::map<std::string, std::string> TextEditor::paraStyleReport(uint64_t a, uint64_t b) const {
  std::map<std::string, std::string> out;
  if (!editable_ || !area_) return out;
  AreaAttrs attrs = resolve_area_attrs(element());
  size_t first = paragraphOfCaret(std::min(a, b)), last = paragraphOfCaret(std::max(a, b));
  for (size_t p = first; p <= last; ++p) {
    AreaParaStyle s = area_para_style(attrs, p);
    std::map<std::string, std::string> e{{"align", s.align},
                                         {"il", format_2dp(s.indentLeft)},
                                         {"ir", format_2dp(s.indentRight)},
                                         {"ifi", format_2dp(s.indentFirst)},
                                         {"sb", format_2dp(s.spaceBefore)},
                                         {"sa", format_2dp(s.spaceAfter)},
                                         {"hy", s.hyphenate != 0 ? "1" : "0"},
                                         {"lead", s.leadingAuto ? "auto" : format_2dp(s.leading)}};
    for (const auto& [k, v] : e) {
      if (p == first) {
        out[k] = v;
      } else if (out[k] != " mixed" && out[k] != v) {
        out[k] = " mixed";
      }
    }
  }
  return out;
}

}  // namespace svgscene

namespace svgscene {

// Writes the unchanged text again into the caller's transaction, for example after an attribute
// that affects its lines has changed. Single-line point text has no lines to place and is refused,
// as is area text without a measuring function.
bool TextEditor::rewriteInto(Transaction& tx) {
  if (!editable_ || session_) return false;
  if (area_ ? !areaMeasure_ : !multiline_) return false;
  session_.emplace(std::move(tx));
  writeBack();
  tx = std::move(*session_);
  session_.reset();
  areaMemoTrusted_ = false;
  return true;
}

bool TextEditor::clearCharStyleKeys(const std::vector<std::string>& keys, Transaction& tx) {
  if (!editable_ || session_ || keys.empty() || charStyles_.empty() || (area_ && !areaMeasure_) || charStylePreview_)
    return false;
  bool removed = false;
  for (CharStyle& s : charStyles_)
    for (const std::string& k : keys) removed = s.erase(k) > 0 || removed;
  if (!removed) return false;
  if (!any_styled(charStyles_)) charStyles_.clear();
  session_.emplace(std::move(tx));
  writeBack();
  tx = std::move(*session_);
  session_.reset();
  areaMemoTrusted_ = false;
  goalXValid_ = false;
  return true;
}

}  // namespace svgscene

namespace svgscene {

// Moves or resizes the frame, with each side at least 1, and lays the text out again. The
// attributes must be set first, because relayoutArea reads the geometry from the document.
void TextEditor::setAreaRect(double x, double y, double w, double h) {
  if (!editable_ || !area_ || !areaMeasure_) return;
  const Node* el = element();
  if (!el) return;
  // Taken as a copy, since the attribute edits below may move the string in the node.
  std::string shapeRef = el->attr("data-vxm-area-shape");
  openSession();
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  session_->set_attr(elementId_, "x", format_2dp(x));
  session_->set_attr(elementId_, "y", format_2dp(y));
  session_->set_attr(elementId_, "data-vxm-area", format_2dp(w) + "," + format_2dp(h));
  uint64_t shape = shapeRef.empty() ? 0 : findByAttrId(shapeRef);
  if (shape && scene_->find(shape)) {
    // The shape is drawn half a unit inside the frame on every side: a frame of 100 by 50 at 10,
    // 10 gives a shape of 99 by 49 at 10.5, 10.5.
    session_->set_attr(shape, "x", format_2dp(x + 0.5));
    session_->set_attr(shape, "y", format_2dp(y + 0.5));
    session_->set_attr(shape, "width", format_2dp(std::max(w - 1, 1.0)));
    session_->set_attr(shape, "height", format_2dp(std::max(h - 1, 1.0)));
  }
  relayoutArea();
}

bool TextEditor::resizeAreaInto(Transaction& tx, double x, double y, double w, double h) {
  if (!editable_ || !area_ || !areaMeasure_ || session_) return false;
  session_.emplace(std::move(tx));
  // openSession inside setAreaRect does nothing here, as the borrowed transaction already fills
  // session_.
  setAreaRect(x, y, w, h);
  tx = std::move(*session_);
  session_.reset();
  areaMemoTrusted_ = false;
  return true;
}

// Fitting makes sense for a frame that holds its whole story. It is refused when the frame threads
// on to an existing one, when another element threads into it, or when it is divided into several
// rows or has a row span.
bool TextEditor::area_can_fit() const {
  const Node* el = element();
  if (!area_ || !el || !scene_) return false;
  const std::string& next = el->attr("data-vxm-thread-next");
  if (!next.empty() && findByAttrId(next)) return false;
  const Node& root = static_cast<const Scene*>(scene_)->root();
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->nid != elementId_) {
      const std::string& v = n->attr("data-vxm-thread-next");
      if (!v.empty() && findByAttrId(v) == elementId_) return false;
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  const std::string& rows = el->attr("data-vxm-rows");
  if (!rows.empty() && std::atoi(rows.c_str()) > 1) return false;
  if (el->has_attr("data-vxm-rowspan") && el->attr_num("data-vxm-rowspan", 0) > 0) return false;
  return true;
}

// Measures the height that the whole story needs at the present width, by laying it out from the
// top in a frame 1000000 high so that no line is cut off. It returns -1 when there is nothing to
// measure.
double TextEditor::areaContentHeight() {
  const Node* el = element();
  if (!area_ || !areaMeasure_ || !el) return -1;
  AreaFrame frame = area_frame_of(el);
  AreaAttrs attrs = resolve_area_attrs(el);
  attrs.vAlign = "top";
  attrs.insets = parse_area_insets(el->attr("data-vxm-inset"), frame.w, 1000000);
  attrs.exclusions = wrapExclusionsOf(elementId_);
  AreaStyleHooks hooks = areaStyleHooks();
  AreaMeasureFn measure = [this](std::string_view s, const AreaFont& f) { return measured(s, f); };
  AreaReflow r = layout_area(content_, {frame.x, frame.y, frame.w, 1000000}, attrs, measure,
                             hooks.measureRange ? &hooks : nullptr);
  if (r.lines.empty()) return -1;
  double g = -HUGE_VAL;
  for (const AreaTspan& l : r.lines) {
    double b = l.y + attrs.baseline;
    double s = l.fontSize > 0 ? l.fontSize : attrs.font.size;
    double lh = l.lineHeight > 0 ? l.lineHeight : attrs.leading;
    // A line ends at its descent or at its line height, whichever is lower: with a baseline b,
    // size 16 and line height 19.2, these are b + 3.2 and b - 12.8 + 19.2 = b + 6.4, so the second
    // counts.
    g = std::max(g, std::max(b + 0.2 * s, b - 0.8 * s + lh));
  }
  if (!std::isfinite(g)) return -1;
  // The bottom inset is added, and the height stays at least 1 more than both insets together,
  // which leaves some room for text.
  return round_hundredth(std::max(g - frame.y + attrs.insets.b, attrs.insets.t + attrs.insets.b + 1));
}

bool TextEditor::fitAreaToContent() {
  if (!editable_ || !area_ || !areaMeasure_ || !area_can_fit()) return false;
  double h = areaContentHeight();
  AreaFrame f = area_frame_of(element());
  // A difference below a hundredth counts as fitting already, so no history step is made.
  if (!(h > 0) || std::fabs(round_hundredth(h) - round_hundredth(f.h)) < 0.01) return false;
  setAreaRect(f.x, f.y, f.w, h);
  return true;
}

// A headline is one paragraph with visible text in an unthreaded frame. Characters with a size of
// their own rule it out, because changing the element's size would not scale them.
bool TextEditor::canFitHeadline() const {
  if (!area_ || !area_can_fit()) return false;
  if (content_.find('\n') != std::string::npos) return false;
  if (content_.find_first_not_of(" \t\r\n") == std::string::npos) return false;
  for (const CharStyle& s : charStyles_) {
    auto it = s.find("fs");
    if (it != s.end() && !it->second.empty()) return false;
  }
  return true;
}

// Searches for the size at which the text fills the line. Each pass scales the size by available
// width over measured width: at 20 with a width of 100 and 250 available, the next try is 50. It
// repeats because widths need not grow exactly with the size, and returns -1 when no size can be
// found.
double TextEditor::headlineFontSize() {
  const Node* el = element();
  if (!area_ || !areaMeasure_ || !canFitHeadline() || !el) return -1;
  AreaFrame frame = area_frame_of(el);
  AreaAttrs attrs = resolve_area_attrs(el);
  AreaParaStyle S = area_para_style(attrs, 0);
  double avail = std::max(std::max(frame.w - attrs.insets.l - attrs.insets.r, 1.0) - S.indentLeft - S.indentRight,
                          1.0) -
                 S.indentFirst;
  if (!(avail > 0)) return -1;
  // White space at the end does not count towards the width. canFitHeadline has made sure that a
  // visible character exists, so the search succeeds.
  size_t end = content_.find_last_not_of(" \t\r\n") + 1;
  AreaFont font = attrs.font;
  double d = font.size > 0 ? font.size : 16;
  for (int i = 1; i <= 8; ++i) {
    font.size = d;
    double w = areaMeasureRange(0, end, font);
    if (!(w > 0)) return -1;
    double next = std::clamp(d * avail / w, 1.0, 1296.0);
    // The search stops when a pass moves the size by less than 0.005, and the eighth pass returns
    // what it has reached.
    if (i == 8 || std::fabs(next - d) < 0.005) return round_hundredth(next);
    d = next;
  }
  return -1;
}

bool TextEditor::fitHeadline() {
  if (!editable_ || !area_ || !areaMeasure_ || !canFitHeadline()) return false;
  double size = headlineFontSize();
  if (!(size > 0)) return false;
  double current = resolve_area_attrs(element()).font.size;
  if (std::fabs(size - current) < 0.01) return false;
  beginSession("Fit Headline");
  // The size is set before the layout, which reads it from the element.
  session_->set_attr(elementId_, "font-size", format_2dp(size));
  relayoutArea();
  return true;
}

}  // namespace svgscene

namespace svgscene {

// Reads the frame's options from its attributes; one that is missing or empty leaves the default
// of AreaTypeOptions in place.
AreaTypeOptions TextEditor::areaTypeOptions() const {
  AreaTypeOptions o;
  const Node* el = element();
  if (!area_ || !el) return o;
  AreaFrame f = area_frame_of(el);
  o.width = f.w;
  o.height = f.h;
  AreaInsets in = parse_area_insets(el->attr("data-vxm-inset"), f.w, f.h);
  o.insetTop = in.t;
  o.insetRight = in.r;
  o.insetBottom = in.b;
  o.insetLeft = in.l;
  if (!el->attr("data-vxm-valign").empty()) o.vAlign = el->attr("data-vxm-valign");
  const std::string& fb = el->attr("data-vxm-firstbaseline");
  // The value "fixed:12" is split into the kind "fixed" and the minimum 12, the reverse of what
  // setAreaTypeOptions writes.
  if (fb.rfind("fixed:", 0) == 0) {
    o.firstBaseline = "fixed";
    double v = std::atof(fb.c_str() + 6);
    o.firstBaselineMin = std::isfinite(v) ? v : 0;
  } else if (!fb.empty()) {
    o.firstBaseline = fb;
  }
  return o;
}

// Works out the new attribute values first and opens a session if at least one differs, so
// confirming unchanged options makes no history step and returns false. Fields that are not set in
// the update stay as they are.
bool TextEditor::setAreaTypeOptions(const AreaTypeOptionsUpdate& u) {
  const Node* el = element();
  if (!editable_ || !area_ || !areaMeasure_ || !el) return false;
  AreaFrame f = area_frame_of(el);
  bool changed = false;
  double W = f.w, H = f.h;
  if (u.width) {
    W = std::max(*u.width, 1.0);
    H = u.height ? std::max(*u.height, 1.0) : f.h;
  } else if (u.height) {
    H = std::max(*u.height, 1.0);
  }
  if ((u.width || u.height) && format_2dp(W) + "," + format_2dp(H) != el->attr("data-vxm-area")) changed = true;

  std::optional<std::optional<std::string>> inset;  // set: touched; inner nullopt: remove
  if (u.insetTop || u.insetRight || u.insetBottom || u.insetLeft) {
    AreaInsets cur = parse_area_insets(el->attr("data-vxm-inset"), f.w, f.h);
    // A side that is not given keeps its present value, and a negative or non-finite one that
    // fails the comparison becomes 0.
    auto side = [](const std::optional<double>& v, double c) {
      double x = v ? *v : c;
      return x > 0 ? round_hundredth(x) : 0.0;
    };
    double t = side(u.insetTop, cur.t), r = side(u.insetRight, cur.r), b = side(u.insetBottom, cur.b),
           l = side(u.insetLeft, cur.l);
    // The shortest form is written: no attribute when all sides are 0, one number when they are
    // equal, and otherwise four in the order top, right, bottom, left.
    if (t == 0 && r == 0 && b == 0 && l == 0) {
      inset.emplace(std::nullopt);
    } else if (t == r && r == b && b == l) {
      inset.emplace(format_2dp(t));
    } else {
      inset.emplace(format_2dp(t) + "," + format_2dp(r) + "," + format_2dp(b) + "," + format_2dp(l));
    }
  } else if (u.inset) {
    double v = std::max(*u.inset, 0.0);
    inset.emplace(v == 0 ? std::nullopt : std::optional<std::string>(format_2dp(v)));
  }
  if (inset && inset->value_or("") != el->attr("data-vxm-inset")) changed = true;

  std::optional<std::optional<std::string>> valign;
  if (u.vAlign) {
    const std::string& v = *u.vAlign;
    // Any other value, "top" included, removes the attribute.
    valign.emplace(v == "center" || v == "bottom" || v == "justify" ? std::optional<std::string>(v) : std::nullopt);
    if (valign->value_or("") != el->attr("data-vxm-valign")) changed = true;
  }
  std::optional<std::optional<std::string>> firstBaseline;
  if (u.firstBaseline) {
    std::string v = *u.firstBaseline;
    // A missing or non-positive minimum is written as 0. Names that are not in the list below
    // remove the attribute.
    if (v == "fixed") v = "fixed:" + format_2dp(u.firstBaselineMin && *u.firstBaselineMin > 0 ? *u.firstBaselineMin : 0);
    bool keep = v == "ascent" || v == "cap" || v == "leading" || v == "xheight" || v == "embox" ||
                v.rfind("fixed:", 0) == 0;
    firstBaseline.emplace(keep ? std::optional<std::string>(v) : std::nullopt);
    if (firstBaseline->value_or("") != el->attr("data-vxm-firstbaseline")) changed = true;
  }
  if (!changed) return false;
  openSession();
  if (inset) session_->set_attr(elementId_, "data-vxm-inset", *inset);
  if (valign) session_->set_attr(elementId_, "data-vxm-valign", *valign);
  if (firstBaseline) session_->set_attr(elementId_, "data-vxm-firstbaseline", *firstBaseline);
  // Called even when the frame keeps its size, since this is what lays the text out with the new
  // insets and alignment.
  setAreaRect(f.x, f.y, W, H);
  return true;
}

}  // namespace svgscene
