// Undo, the clipboard and menu validation: the Edit and View menu actions
// the canvas answers while it has the focus. An unfinished pen path and an
// open live preview react to Undo first; a text session serves its own
// plain-text clipboard; everything else goes to the document controller
// (onDocumentUndo, onDocumentRedo, onEditorAction). Paste is enabled from a
// look at the clipboard, kept until the clipboard changes.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"

namespace {

constexpr const char* kEditMenuElementsMime = "com.vexmira.svg-elements";

// A counter the clipboard's change notice advances: the answers below are
// kept against it (the clipboard is read only after it changed).
struct EditMenuClipboardCache {
  // Starts at 1 while both stamps below start at 0, so the first question always reads the
  // clipboard.
  uint64_t changes = 1;
  bool listening = false;
  uint64_t svgAt = 0, pasteableAt = 0;
  bool svg = false, pasteable = false;
};

// Hands out the one cache and connects to the clipboard's change notice the first time a clipboard
// exists; until then each call tries again. The listening flag keeps the connection single, so one
// change advances the counter by one.
EditMenuClipboardCache& edit_menu_cache() {
  static EditMenuClipboardCache cache;
  if (!cache.listening) {
    if (QClipboard* cb = QGuiApplication::clipboard()) {
      QObject::connect(cb, &QClipboard::dataChanged, [] { ++edit_menu_cache().changes; });
      cache.listening = true;
    }
  }
  return cache;
}

// Null when there is no clipboard; callers must check.
const QMimeData* edit_menu_clipboard_data() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->mimeData() : nullptr;
}

// An announced format with no bytes counts as absent.
bool edit_menu_has_text(const QMimeData* d, const char* mime) {
  return d && d->hasFormat(QString::fromLatin1(mime)) && !d->data(QString::fromLatin1(mime)).isEmpty();
}

void edit_menu_log(const char* what, const std::string& label, size_t selected) {
  // A long label is cut to fit; snprintf always ends the text within the buffer.
  char buf[256];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] %s '%s' -> %zu selected", what, label.c_str(), selected);
  tolvendi::ALog.log_info(buf);
}

}  // namespace

// ---- Undo and redo -----------------------------------------------------------------

bool VXMSkiaView::penConsumeUndo() {
  if (!penActive || penAnchors.empty()) return false;
  // Each Undo takes back one anchor, so a path of three anchors takes three, and the third also
  // ends the path. Until then the document's history is not touched.
  penAnchors.pop_back();
  penDragging = penHandleStarted = penClosing = penClosingDragged = false;
  if (penAnchors.empty()) {
    penActive = false;
    penHasCur = false;
  }
  renderNow();
  return true;
}

// Rolls an open preview back, so history steps start from the committed document rather than from
// a half-made change. The picture is dropped because it may still show the preview. Without a
// preview this does nothing.
void VXMSkiaView::dropScratchPreviewBeforeHistory() {
  if (!scene_ || !previewTx_) return;
  rollbackPreview();
  dropDocument();
  renderNow();
}

// The pen path uses up the whole call, while a dropped preview does not: the document's undo still
// follows it.
void VXMSkiaView::undo() {
  if (penConsumeUndo()) return;
  dropScratchPreviewBeforeHistory();
  if (onDocumentUndo) onDocumentUndo();
}

void VXMSkiaView::redo() {
  // An unfinished path swallows Redo, so the document cannot change under the anchors being
  // placed.
  if (penActive && !penAnchors.empty()) return;
  dropScratchPreviewBeforeHistory();
  if (onDocumentRedo) onDocumentRedo();
}

void VXMSkiaView::doUndo() {
  if (!scene_ || !scene_->can_undo()) return;
  // Read before the step: afterwards the scene's undo label belongs to the next entry.
  const std::string label = scene_->undo_label();
  scene_->undo();
  // The view's selection is replaced by the one the scene holds after the step, before listeners
  // are told and the frame is drawn.
  selection_ = scene_->selection();
  dropDocument();
  edit_menu_log("undo", label, selection_.size());
  emitSelectionChanged();
  renderNow();
}

// Mirrors doUndo, with the same order of label, step, selection, picture, notice and frame.
void VXMSkiaView::doRedo() {
  if (!scene_ || !scene_->can_redo()) return;
  const std::string label = scene_->redo_label();
  scene_->redo();
  selection_ = scene_->selection();
  dropDocument();
  edit_menu_log("redo", label, selection_.size());
  emitSelectionChanged();
  renderNow();
}

// ---- The clipboard -----------------------------------------------------------------

bool VXMSkiaView::vxmPasteboardHasSVG() {
  EditMenuClipboardCache& c = edit_menu_cache();
  // The stamp equals the counter only if nothing changed since the last look. If svgAt is 4 and a
  // copy elsewhere moves changes to 5, the clipboard is read again and svgAt becomes 5.
  if (c.svgAt == c.changes) return c.svg;
  const QMimeData* d = edit_menu_clipboard_data();
  bool svg = false;
  if (d) {
    // The canvas's own format needs only to be non-empty; the other two must contain "<svg"
    // somewhere.
    if (edit_menu_has_text(d, kEditMenuElementsMime)) {
      svg = true;
    } else if (edit_menu_has_text(d, "public.svg-image") && d->data(QStringLiteral("public.svg-image")).contains("<svg")) {
      svg = true;
    } else {
      svg = d->hasText() && d->text().contains(QLatin1String("<svg"));
    }
  }
  // A negative answer is kept as well, including the one for a missing clipboard.
  c.svgAt = c.changes;
  c.svg = svg;
  return svg;
}

// SVG is asked first, under its own stamp. The other formats count by presence alone; their data
// is not fetched, which could be large.
bool VXMSkiaView::vxmPasteboardHasPasteable() {
  if (vxmPasteboardHasSVG()) return true;
  EditMenuClipboardCache& c = edit_menu_cache();
  if (c.pasteableAt == c.changes) return c.pasteable;
  bool any = false;
  if (const QMimeData* d = edit_menu_clipboard_data()) {
    for (const char* mime : {"image/png", "image/tiff", "com.adobe.pdf", "Apple PDF pasteboard type", "public.pdf",
                             "com.quirnelpro.pdf-objects"})
      any = any || d->hasFormat(QString::fromLatin1(mime));
  }
  c.pasteableAt = c.changes;
  c.pasteable = any;
  return any;
}

void VXMSkiaView::copy() {
  if (textEdit) {
    teClipboardCopyCut(false);
    return;
  }
  if (onEditorAction) onEditorAction("copy");
}

void VXMSkiaView::cut() {
  if (textEdit) {
    teClipboardCopyCut(true);
    return;
  }
  if (onEditorAction) onEditorAction("cut");
}

void VXMSkiaView::paste() {
  if (textEdit) {
    teClipboardPaste();
    return;
  }
  if (onEditorAction) onEditorAction("paste");
}

void VXMSkiaView::deleteSelection() {
  if (textEdit) {
    svgscene::TextEditor* ed = textSessionEditor();
    // Anchor and focus at the same place mean a bare caret, with nothing to delete.
    if (!ed || ed->caret().anchor == ed->caret().focus) return;
    ed->deleteSelection();
    if (!isSkiaMaster()) ed->flushPending();
    afterTextContentEdit();
    return;
  }
  if (onEditorAction) onEditorAction("delete");
}

// ---- Menu actions and their validation -------------------------------------------------

bool VXMSkiaView::canvasAnswersMenuAction(const std::string& a) {
  // These names must match the branches of performMenuAction, which returns false for any other.
  return a == "undo:" || a == "redo:" || a == "cut:" || a == "copy:" || a == "paste:" || a == "delete:" ||
         a == "x_zoom_in" || a == "x_zoom_out" || a == "x_zoom_fit" || a == "x_actual_size" || a == "ctxCommand:";
}

// True means the name is known, not that something happened: "ctxCommand:" without a sender does
// nothing and still returns true.
bool VXMSkiaView::performMenuAction(const std::string& a, QAction* sender) {
  if (a == "undo:") {
    undo();
  } else if (a == "redo:") {
    redo();
  } else if (a == "cut:") {
    cut();
  } else if (a == "copy:") {
    copy();
  } else if (a == "paste:") {
    paste();
  } else if (a == "delete:") {
    deleteSelection();
  } else if (a == "x_zoom_in") {
    x_zoom_in();
  } else if (a == "x_zoom_out") {
    x_zoom_out();
  } else if (a == "x_zoom_fit") {
    x_zoom_fit();
  } else if (a == "x_actual_size") {
    x_actual_size();
  } else if (a == "ctxCommand:") {
    if (sender) ctxCommand(sender);
  } else {
    return false;
  }
  return true;
}

// Decides whether an item is enabled. The action's name is read from the item's objectName, and a
// context command's own name from its data.
bool VXMSkiaView::validateMenuItem(QAction* item) {
  if (!item) return false;
  const std::string a = item->objectName().toStdString();
  const bool hasScene = sceneMode_ && scene_;
  const svgscene::TextEditor* ed = textEdit ? textSessionEditor() : nullptr;
  // The editor can be null even in a text session; then there is no range, and cut, copy and
  // delete are disabled.
  const bool sessionHasRange = ed && ed->caret().anchor != ed->caret().focus;
  if (a == "undo:" || a == "redo:" || a == "x_zoom_in" || a == "x_zoom_out" || a == "x_zoom_fit" ||
      a == "x_actual_size")
    return hasScene;
  if (a == "cut:" || a == "copy:" || a == "delete:") {
    if (!hasScene) return false;
    // A text session answers for itself: shapes still selected behind it do not enable these
    // items.
    if (textEdit) return sessionHasRange;
    // Selected PDF text enables Copy with no shape selected, but not Cut or Delete.
    if (a == "copy:")
      if (VXMPdfCanvasCalls* pdf = pdfModel(); pdf && pdf->hasTextSelection()) return true;
    return !selection_.empty();
  }
  if (a == "paste:") {
    if (!hasScene) return false;
    if (!textEdit) return vxmPasteboardHasPasteable();
    const QMimeData* d = edit_menu_clipboard_data();
    // A text session takes plain text only. Clipboard data holding canvas elements is refused even
    // when it also offers text.
    return d && !edit_menu_has_text(d, kEditMenuElementsMime) && d->hasText() && !d->text().isEmpty();
  }
  if (a == "ctxCommand:") {
    const std::string command = item->data().toString().toStdString();
    if (!ctxCommandIsNative(command) || !hasScene) return false;
    // A command that maps to a menu action is judged by validateAction when that is set; the rules
    // below serve the rest.
    if (const std::string action = ctxCommandMenuAction(command); !action.empty() && validateAction)
      return validateAction(action);
    if (command == "paste") return vxmPasteboardHasPasteable();
    if (command == "fit_rect") return canFitAreaTextToContent();
    if (command == "reset_transform") return selectionHasOwnTransform();
    if (command == "ungroup") return selectionHasGroup();
    // Any other native command needs something selected.
    return !selection_.empty();
  }
  // Names not handled above stay enabled.
  return true;
}
