// The editing state of one text element of a scene: its text as UTF-8, the
// caret stops, the selection, per-character styles and the pending "Text"
// transaction that collects typing until it is committed. The canvas keeps
// one while the user edits text in place; the document model makes
// short-lived ones to rewrite texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/core/scene.h"
#include "scene/text/area_layout.h"
#include "scene/text/caret_stops.h"
#include "scene/text/char_styles.h"
#include "scene/text/visual_carets.h"

namespace svgscene {

// Caret positions along one line of point text, in the element's space.
struct TextMetrics {
  double top = 0, height = 0;
  std::vector<double> caretX;  // one more than the line's characters
};

struct MultiLineMetrics {
  std::vector<TextMetrics> lines;  // one per paragraph
};

struct CaretRect {
  double x = 0, top = 0, height = 0;
};

struct SelRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Caret metrics from glyph advances: x, x + a0, x + a0 + a1, ...
TextMetrics make_text_metrics(const std::vector<double>& advances, double x, double top, double height);

// The area type options of a frame, and a request to change some of them.
struct AreaTypeOptions {
  double width = 1, height = 1;
  double insetTop = 0, insetRight = 0, insetBottom = 0, insetLeft = 0;
  std::string vAlign = "top";
  std::string firstBaseline = "legacy";
  double firstBaselineMin = 0;
};

struct AreaTypeOptionsUpdate {
  std::optional<double> width, height, inset, insetTop, insetRight, insetBottom, insetLeft;
  std::optional<std::string> vAlign, firstBaseline;
  std::optional<double> firstBaselineMin;
};

class TextEditor {
 public:
  struct Caret {
    uint64_t anchor = 0, focus = 0;
  };
  using MeasureFn = std::function<double(const std::string&, const AreaFont&)>;

  TextEditor(Scene* scene, uint64_t elementId);
  ~TextEditor();
  TextEditor(const TextEditor&) = delete;
  TextEditor& operator=(const TextEditor&) = delete;

  // Rereads the element; the selection becomes 0, 0.
  void reloadFromModel();
  // Commits the pending transaction, if any, as one undo step.
  void flushPending();
  // Rereads the element keeping the selection, when nothing is pending;
  // true when the text changed.
  bool resyncFromModel();

  bool editable() const { return editable_; }
  bool multiline() const { return multiline_; }
  bool isArea() const { return area_; }
  bool isTextPath() const { return textPath_; }
  uint64_t textPathId() const { return textPathId_; }
  uint64_t elementId() const { return elementId_; }
  const std::string& content() const { return content_; }
  const Caret& caret() const { return caret_; }
  bool hasPending() const { return session_.has_value(); }
  // The pending transaction, null when none is open.
  const Transaction* pendingTransaction() const { return session_ ? &*session_ : nullptr; }
  void setAreaMeasure(MeasureFn fn) {
    areaMeasure_ = std::move(fn);
    measureCache_.clear();
    areaMemoTrusted_ = false;
  }
  // The clusters of a line with their visual edges, beside the width
  // callback: area carets, hit tests and selections in lines that hold
  // right-to-left text follow the glyphs (left-to-right lines measure each
  // caret's place with the character after it, so kerning holds).
  using ClusterMeasureFn = AreaClusterFn;
  void setAreaClusterMeasure(ClusterMeasureFn fn) {
    areaClusters_ = std::move(fn);
    invalidateAreaCaches();
  }

  // Caret stops and conversions.
  void rebuildOffsets();
  void setGraphemeOffsets(const std::vector<uint64_t>& offsets);
  void invalidateAreaCaches();
  const std::vector<uint64_t>& graphemeOffsets() const { return stops_.stops(); }
  const std::vector<uint64_t>& lineStarts() const { return stops_.lineStarts(); }
  uint64_t charCount() const { return stops_.count(); }
  std::pair<uint64_t, uint64_t> lineRange(size_t paragraph) const { return stops_.lineRange(paragraph); }
  size_t lineOfCaret(uint64_t caret) const { return stops_.lineOfCaret(caret); }
  uint64_t columnOfCaret(uint64_t caret) const { return stops_.columnOfCaret(caret); }
  size_t paragraphOfCaret(uint64_t caret) const;
  uint64_t byteOffsetOfCaret(uint64_t caret) const { return stops_.byteOffsetOfCaret(caret); }
  uint64_t utf16OffsetOfCaret(uint64_t caret) const { return stops_.utf16OffsetOfCaret(caret); }
  uint64_t caretOfByteOffset(uint64_t offset) const { return stops_.caretOfByteOffset(offset); }

  // Per-character styles.
  void loadCharStyles();
  bool importCharStylesFromTspans();
  void spliceCharStyles(uint64_t start, uint64_t removed, uint64_t inserted);
  bool hasCharStyles() const { return !charStyles_.empty(); }
  CharStyle charStyleAt(uint64_t caret) const;
  std::string serializeCharStyles() const { return serialize_char_styles(charStyles_, stops_); }
  void endCharStylePreview();
  // The style of [a, b) (a collapsed caret reports the character after it),
  // each key one value or " mixed".
  CharStyle charStyleReport(uint64_t a, uint64_t b) const;
  // Sets (non-empty values) or removes keys on [a, min(b, n)) and writes back.
  void applyCharStyle(uint64_t a, uint64_t b, const CharStyle& style);
  // The same shown in the caller's preview transaction; previews never
  // accumulate, and endCharStylePreview restores the styles before them.
  bool previewCharStyle(uint64_t a, uint64_t b, const CharStyle& style, Transaction& tx);
  void openSession();

  // Selection: each commits pending typing first.
  void setCaret(uint64_t caret);
  void setSelection(uint64_t anchor, uint64_t focus);
  void selectAll();

  // direction 0 left, 1 right, 2 start of paragraph, 3 end; flags bit 0
  // extends the selection, bit 1 moves by word.
  void moveCaret(int direction, int flags);
  void moveCaretVertical(bool down, int flags, const MultiLineMetrics& metrics);

  // Point text hit testing and geometry.
  uint64_t caretAtX(const TextMetrics& metrics, double x) const;
  size_t lineAtY(const MultiLineMetrics& metrics, double y) const;
  uint64_t caretAtPoint(const MultiLineMetrics& metrics, double x, double y) const;
  CaretRect focusCaret(const TextMetrics& metrics) const;
  CaretRect focusCaret(const MultiLineMetrics& metrics) const;
  std::optional<SelRect> selectionSpan(const TextMetrics& metrics) const;
  std::vector<SelRect> selectionRects(const MultiLineMetrics& metrics) const;

  // The first element whose id is the reference without one leading "#".
  uint64_t findByAttrId(std::string_view ref) const;

  // Editing: each opens the pending "Text" transaction on its first change
  // and writes the element back; nothing happens while not editable.
  void insertText(const std::string& text);
  void deleteSelection();
  void deleteBackward();
  void deleteForward();
  // Writes the element again from the editor's state, in the pending
  // transaction.
  void writeBack();
  // The same inside a caller's transaction (area text with a measure, or
  // text of several paragraphs); false when refused.
  bool rewriteInto(Transaction& tx);
  // Removes the keys from every character's style and writes the element
  // again inside the caller's transaction; false when nothing was removed.
  bool clearCharStyleKeys(const std::vector<std::string>& keys, Transaction& tx);
  // The line distance of multi-line point text.
  double lineLeading() const;
  // Lays the story out through its thread and rewrites every frame's lines.
  void relayoutArea();
  AreaFrame areaRectOf(uint64_t nid) const;
  // Width of the story's bytes [begin, end) with each character's style
  // applied, and the largest size over them (the font's size at least).
  double areaMeasureRange(size_t begin, size_t end, const AreaFont& font) const;
  double areaMaxFontSize(size_t begin, size_t end, const AreaFont& font) const;
  // Both callbacks, when the editor measures and some character is styled.
  AreaStyleHooks areaStyleHooks() const;
  // A line of the first frame with its styled runs.
  Node styledLineNode(const AreaTspan& line) const;

  // Paragraph attributes of area text on the paragraphs of [a, b]: short keys
  // "align", "il", "ir", "ifi", "sb", "sa", "hy", "lead" (an empty value
  // removes the override).
  bool applyParaStyle(uint64_t a, uint64_t b, const std::map<std::string, std::string>& attrs);
  std::map<std::string, std::string> paraStyleReport(uint64_t a, uint64_t b) const;

  // Moves and resizes the frame and its frame shape (each side at least 1),
  // then lays the text out again; resizeAreaInto does so in the caller's
  // transaction.
  void setAreaRect(double x, double y, double w, double h);
  bool resizeAreaInto(Transaction& tx, double x, double y, double w, double h);
  // Fitting: the frame's height to its content, and a one-line headline's
  // size to the frame's width ("Fit Headline").
  bool area_can_fit() const;
  double areaContentHeight();
  bool fitAreaToContent();
  bool canFitHeadline() const;
  double headlineFontSize();
  bool fitHeadline();
  AreaTypeOptions areaTypeOptions() const;
  bool setAreaTypeOptions(const AreaTypeOptionsUpdate& update);

  // Area text queries, answered from the editor's cached layout.
  const std::vector<AreaTspan>& areaLayout(AreaFrame* frame = nullptr, AreaAttrs* attrs = nullptr);
  // Lines written with "data-vxm-loff" offsets, which win over a layout.
  std::pair<std::vector<AreaTspan>, bool> authoredAreaLines() const;
  std::optional<CaretRect> areaCaretRect();
  bool areaOverflows();
  uint64_t areaCaretAtPoint(double x, double y);
  std::vector<SelRect> areaSelectionRects();
  void moveAreaCaretVertical(bool down, int flags);
  int64_t areaReflowCount() const { return areaReflowCount_; }
  // What the last relayout of the thread laid out (lines, and whether it
  // laid out the whole chain).
  const AreaRelayoutStats& lastRelayoutStats() const { return lastRelayout_; }
  // Where the last relayout rewrote lines: per frame, the band (in the
  // frame's own coordinates) of every line it replaced, removed or added.
  struct AreaDirtyBand {
    uint64_t frame = 0;
    SelRect band;
  };
  const std::vector<AreaDirtyBand>& lastRelayoutBands() const { return lastBands_; }

  // Threads: Create Threaded Text over boxes (the editor's box first),
  // Release Threaded Text and Remove Threading leave their transaction
  // pending; linkThreadTo works in the caller's transaction; layoutThread
  // lays the chain from a box out and writes every box.
  bool createThread(const std::vector<uint64_t>& boxes);
  bool releaseThread();
  bool removeThreading();
  bool linkThreadTo(uint64_t target, Transaction& tx);
  bool linkThread(uint64_t target);
  void layoutThread(uint64_t start, Transaction& tx);

  // Text wrap: Make Text Wrap around objects and Release Text Wrap (all of
  // them for an empty list) leave their transaction pending; reflowAreaInto
  // lays the text out again inside the caller's transaction.
  bool makeTextWrap(const std::vector<uint64_t>& nids);
  bool releaseTextWrap(const std::vector<uint64_t>& nids);
  bool reflowAreaInto(Transaction& tx);

  // Converts the selection, or the whole text when the selection is
  // collapsed, to "upper", "lower", "title" or "sentence" case and selects
  // the converted range; each character's style passes to the characters it
  // becomes. False when refused or nothing changed.
  bool changeCase(std::string_view mode);

 private:
  const Node* element() const;
  const CharStyle& styleRef(uint64_t caret) const;
  uint64_t lastCaret() const { return stops_.count(); }
  uint64_t clampCaret(uint64_t c) const { return std::min(c, lastCaret()); }
  void clampSelection();
  void loadPoint(const Node& el);
  bool loadTextPath(const Node& el);
  void loadArea(const Node& el);
  int charClassAt(uint64_t caret) const;
  void eraseRange(uint64_t lo, uint64_t hi);
  void reloadAfterThreadEdit();
  void appendRuns(uint64_t parent, size_t& index, uint64_t from, uint64_t to, double baseSize,
                  std::vector<bool>& idsGiven);
  void noteSpanId(const Node& span, const CharStyle& style);
  void keepLineAttrs(Node& line, size_t index, std::vector<std::string>& idsGiven);

  Scene* scene_ = nullptr;
  uint64_t elementId_ = 0;
  bool editable_ = false;
  bool multiline_ = false;
  bool area_ = false;
  bool textPath_ = false;
  uint64_t textPathId_ = 0;
  MeasureFn areaMeasure_;
  std::string content_;
  CaretStops stops_;
  std::vector<CharStyle> charStyles_;
  // The ids of the styled spans read from the element, with their styles,
  // in document order: a run written back in one of those styles keeps the
  // id of the first span of it not yet given out.
  std::vector<std::pair<CharStyle, std::string>> spanIds_;
  // The attributes of the lines of multi-line point text, line by line,
  // other than the position, "xml:space" and the model's node number (an
  // id, styles, a class): line i written back keeps line i's, each id once.
  // A line added to lines that carry ids gets a fresh id, kept here for
  // later writes.
  std::vector<std::vector<Attr>> lineAttrs_;
  std::vector<CharStyle> charStylesPreSave_;
  bool charStylePreview_ = false;
  Caret caret_;
  double goalX_ = 0;
  bool goalXValid_ = false;
  uint64_t childId_ = 0;
  uint64_t childIndex_ = 0;
  std::optional<Transaction> session_;
  bool areaLinesValid_ = false;
  bool areaCaretValid_ = false;
  bool areaSelValid_ = false;
  std::vector<AreaTspan> areaLinesCache_;
  AreaFrame areaFrameCache_{0, 0, 1, 1};
  AreaAttrs areaAttrsCache_;
  int64_t areaReflowCount_ = 0;
  bool areaCaretNull_ = false;
  bool areaOverflow_ = false, areaOverflowValid_ = false;  // of the cached lines' layout
  CaretRect areaCaretCache_;
  uint64_t areaCaretSigA_ = 0, areaCaretSigF_ = 0;
  std::vector<SelRect> areaSelCache_;
  uint64_t areaSelSigA_ = 0, areaSelSigF_ = 0;

  // The measure through a cache kept for the editor's life: a relayout
  // after a keystroke measures again mostly what it measured before.
  double measured(std::string_view text, const AreaFont& font) const;
  mutable std::unordered_map<std::string, double> measureCache_;
  mutable std::unordered_map<std::string, uint64_t> idIndex_;  // see findByAttrId
  bool clusterStops_ = false;  // grapheme stops installed since the last rebuild
  // After an edit under cluster stops: the stops go back to code points and
  // each style entry (starting at the byte in starts) spreads over the code
  // points it covers, so styles stay on their characters.
  void rebuildSpreadingStyles(const std::vector<uint64_t>& starts);
  // The stops after an edit of the story's bytes, read again only near it.
  void editOffsets(size_t start, size_t removed, size_t inserted);
  // The wrap exclusions of a box, its targets found through the index.
  std::vector<AreaExclusion> wrapExclusionsOf(uint64_t nid) const;
  ClusterMeasureFn areaClusters_;
  // The clusters of a line that holds right-to-left text with their visual
  // edges; empty for other lines or without the cluster measure.
  std::vector<VisualCluster> visualClusters(const AreaTspan& line) const;

  uint64_t caretInLine(const AreaTspan& line, double x) const;

  // Relayout after an edit starts near it: the layout of the last relayout
  // with the frames, attributes and children it wrote, trusted while the
  // document is known to hold what it wrote (the session it was made in is
  // open, or was committed and the history has not moved since).
  void noteAreaEdit(size_t start, size_t removed, size_t inserted);
  // Opens the pending transaction under the label when none is open.
  void beginSession(std::string label);
  bool areaMemoUsable(const std::vector<uint64_t>& ids, const std::vector<AreaFrame>& frames,
                      const std::vector<AreaAttrs>& attrs, bool styled) const;
  void writeAreaFrames(const std::vector<uint64_t>& ids, const AreaChainLayout& chain,
                       const std::vector<AreaFrameChange>* changes, bool styled);
  AreaChainMemo areaMemo_;
  bool areaMemoTrusted_ = false;
  bool areaMemoCommitted_ = false;
  uint64_t memoHistoryCursor_ = 0, memoHistorySize_ = 0, memoNextNid_ = 0;
  bool memoStyled_ = false;
  std::string memoStory_;
  std::vector<uint64_t> memoIds_;
  std::vector<AreaFrame> memoFrames_;
  std::vector<AreaAttrs> memoAttrs_;
  std::vector<std::vector<uint64_t>> memoChildren_;
  std::vector<size_t> memoEscaped_;  // the length of each frame's "data-vxm-text" as written
  std::optional<AreaStoryEdit> areaEdit_;  // edits since the last relayout
  AreaStoryEdit areaEditApplied_;          // the edits the last relayout followed
  AreaRelayoutStats lastRelayout_;
  std::vector<AreaDirtyBand> lastBands_;
  double lineLeft(const AreaTspan& line, const AreaFont& font) const;
  // Where the caret before the story's byte `at` stands in a left-to-right
  // line, from the line's left: the width up to the character after it less
  // that character's own, so a kerning pair across the caret puts it at the
  // second glyph's edge as the line draws it.
  double areaCaretOffset(const AreaTspan& line, size_t at, const AreaFont& font) const;
};

// The element-level style a character report starts from (fill, ff, fs, fw,
// fi, td, bs, tt, fv, ts, vf).
CharStyle element_char_style(const Node* element);

// The character attributes of a text element's non-blank runs under the
// eleven report keys, " mixed" where runs differ.
CharStyle text_char_summary(const Node& text);
// Word-move class of the character at a byte offset: 0 word, 1 space (and
// past the end), 2 other.
int area_char_class(std::string_view text, size_t offset);

// All text below a node, entity-decoded, depth first in document order.
std::string text_content_of(const Node& node);

// Removes every child of the node and, when text is not empty, inserts one
// text node holding it escaped.
void replace_children_with_text(const Scene& scene, Transaction& tx, uint64_t nid, std::string_view text);

// Change Case on whole text elements: area stories with their lines, point
// texts and their line tspans. True when any element changed; changed
// receives their nids.
bool change_text_case(Scene& scene, const std::vector<uint64_t>& nids, std::string_view mode, Transaction& tx,
                      std::vector<uint64_t>* changed = nullptr);
// The same in its own "Change Case" transaction.
bool change_text_case(Scene& scene, const std::vector<uint64_t>& nids, std::string_view mode);

}  // namespace svgscene
