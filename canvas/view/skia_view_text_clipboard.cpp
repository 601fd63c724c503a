// Words, paragraphs and plain text in the text session: what double and
// triple clicks select, the selected string, the sample the engine asks
// for, and copy, cut and paste of plain text through the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "canvas/core/text_caret.h"
#include "canvas/core/text_words.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"

namespace {

// The clipboard type of copied drawing elements.
constexpr const char* kVXMElementsMime = "com.vexmira.svg-elements";

}  // namespace

// Selects the word at a stop, or only places the caret when the pick finds nothing to select.
// Stops are byte offsets of the character boundaries, so n characters need n + 1 of them, from 0
// to the text's byte length.
void VXMSkiaView::selectWordAtGrapheme(uint64_t stop, gfx::Point local) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return;
  const std::string& text = ed->content();
  const uint64_t n = ed->charCount();
  // The session's stops when they describe the text, else code points.
  std::vector<uint64_t> stops = te_->graphemeBytes;
  // The size is tested first: n + 1 is at least 1, so front() and back() are never read from an
  // empty list.
  if (stops.size() != n + 1 || stops.front() != 0 || stops.back() != text.size()) stops = vxm_code_point_stops(text);
  std::vector<int> classes = vxm_grapheme_classes(text, stops);
  // Code point stops can be more numerous than the characters the editor counts; the surplus is
  // cut so the classes do not run past its count.
  if (classes.size() > n) classes.resize(n);
  uint64_t under = 0;
  std::optional<uint64_t> underOpt;
  // underOpt stays empty when the point lies over no character, which the pick can tell apart from
  // character 0.
  if (teGraphemeUnderLocal(local, std::min<uint64_t>(stop, n), &under)) underOpt = under;
  const VXMWordPick pick = vxm_pick_word(classes, stop, underOpt);
  if (pick.select) {
    ed->setSelection(pick.anchor, pick.focus);
  } else {
    ed->setCaret(pick.focus);
  }
  // Turned on at once, so the caret does not wait for its next blink to appear.
  te_->caretVisible = true;
  afterTextCaretMove();
}

void VXMSkiaView::selectParagraphAtGrapheme(uint64_t stop) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return;
  std::vector<uint64_t> stops = ed->graphemeOffsets();
  // At least one stop is needed to look up a range, so an empty list becomes the single stop at
  // the text's start.
  if (stops.empty()) stops = {0};
  const auto [a, e] = vxm_paragraph_range(ed->content(), stops, stop);
  ed->setSelection(a, e);
  te_->caretVisible = true;
  afterTextCaretMove();
}

// Turns the selection's stop indices into bytes and copies that part. In "aéb" the stops are 0, 1,
// 3, 4, so a selection from 1 to 2 takes bytes 1 to 3, the two bytes of "é".
std::optional<std::string> VXMSkiaView::teSelectedString() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed || ed->caret().anchor == ed->caret().focus) return std::nullopt;
  const std::string& text = ed->content();
  const std::vector<uint64_t>& stops = ed->graphemeOffsets();
  // The anchor lies after the focus when the selection was made backwards, so the two are sorted
  // first.
  const uint64_t lo = std::min(ed->caret().anchor, ed->caret().focus), hi = std::max(ed->caret().anchor, ed->caret().focus);
  // An index past the last stop means the end of the text.
  const uint64_t b0 = lo < stops.size() ? std::min<uint64_t>(stops[lo], text.size()) : text.size();
  const uint64_t b1 = hi < stops.size() ? std::min<uint64_t>(stops[hi], text.size()) : text.size();
  // Also keeps the unsigned difference below from wrapping.
  if (b1 <= b0) return std::nullopt;
  const QByteArray bytes(text.data() + b0, static_cast<qsizetype>(b1 - b0));
  // Bytes that are not UTF-8 give no string.
  if (QString::fromUtf8(bytes).toUtf8() != bytes) return std::nullopt;
  return bytes.toStdString();
}

// Prefers a sample from the selection; when that part yields none, the whole text is tried.
std::optional<std::string> VXMSkiaView::textEditSampleText() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed || ed->content().empty()) return std::nullopt;
  const std::string& text = ed->content();
  if (ed->caret().anchor != ed->caret().focus) {
    const std::vector<uint64_t>& stops = ed->graphemeOffsets();
    const uint64_t lo = std::min(ed->caret().anchor, ed->caret().focus),
                   hi = std::max(ed->caret().anchor, ed->caret().focus);
    const uint64_t b0 = lo < stops.size() ? stops[lo] : text.size(), b1 = hi < stops.size() ? stops[hi] : text.size();
    if (std::optional<std::string> s = vxm_text_sample(text, b0, b1)) return s;
  }
  return vxm_text_sample(text, 0, text.size());
}

bool VXMSkiaView::teClipboardCopyCut(bool cut) {
  const std::optional<std::string> s = teSelectedString();
  // With nothing selected it stops here, before the clipboard's old content is cleared.
  if (!s || s->empty()) return false;
  if (QClipboard* cb = QGuiApplication::clipboard()) {
    cb->clear();
    cb->setText(QString::fromStdString(*s));
  }
  if (cut) {
    svgscene::TextEditor* ed = textSessionEditor();
    ed->deleteSelection();
    if (!isSkiaMaster()) ed->flushPending();
    afterTextContentEdit();
  }
  return true;
}

// Returns false, with the text unchanged, whenever there is no plain text to insert.
bool VXMSkiaView::teClipboardPaste() {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed) return false;
  QClipboard* cb = QGuiApplication::clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data) return false;
  // Copied drawing elements are left alone even if plain text came with them, so they are not
  // typed into the session as text.
  if (data->hasFormat(kVXMElementsMime) && !data->data(kVXMElementsMime).isEmpty()) return false;
  const QString plain = data->text();
  if (plain.isEmpty()) return false;
  const std::string cleaned = vxm_clean_pasted_text(plain.toStdString());
  // Cleaning can remove everything; the editor is then not touched.
  if (cleaned.empty()) return false;
  ed->insertText(cleaned);
  if (!isSkiaMaster()) ed->flushPending();
  afterTextContentEdit();
  return true;
}

bool VXMSkiaView::textEditInsertString(const std::string& text) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed) return false;
  // Typed text goes through its own filter, not the cleaning used for a paste.
  const std::string filtered = vxm_filter_typed_text(text, true);
  if (filtered.empty()) return false;
  ed->insertText(filtered);
  if (!isSkiaMaster()) ed->flushPending();
  afterTextContentEdit();
  return true;
}

bool VXMSkiaView::textEditSelectAll() {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed) return false;
  ed->selectAll();
  // Only the selection changed, so this takes the caret path and not the content edit one.
  afterTextCaretMove();
  return true;
}
