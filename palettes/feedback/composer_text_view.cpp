/*
 * Sorts what reaches the feedback field by key, paste, drag or drop: files go to onFiles, pictures
 * are offered to onPasteImages, and text goes in plain. Paste from the keyboard and from the
 * context menu meet in handlePaste, which comes back to insertFromMimeData with pasting_ set; that
 * flag keeps the two from calling each other without end. Paste, drag and drop share the test in
 * acceptedFileURLs, so a drag is accepted on the same terms as the drop that ends it. From its
 * first showing the field also filters the events of the window that holds it.
 */
#include "palettes/feedback/composer_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "services/feedback/chat/attachment_preparation.h"
#include "services/feedback/chat/video_compression.h"

namespace vxm::feedback {

const std::set<std::string>& composerFileExtensions() {
  // Built on the first call and kept for the run, so the returned reference stays valid. The video
  // extensions come from the compression's own list and need no second entry here.
  static const std::set<std::string> extensions = [] {
    std::set<std::string> e = {"png",  "jpg", "jpeg", "gif",  "webp", "svg",    "tiff", "tif",
                               "heic", "heif", "bmp", "ico",  "psd",  "jp2",    "pdf",  "eps",
                               "ai",   "sketch", "indd", "afdesign", "cdr", "idml", "zip"};
    for (const auto ext : videoFileExtensions) e.insert(std::string(ext));
    return e;
  }();
  return extensions;
}

VXMComposerTextView::VXMComposerTextView(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUndoRedoEnabled(true);
  setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  QFont f = font();
  f.setPointSizeF(12);
  setFont(f);
  setAcceptDrops(true);
}

VXMComposerTextView::~VXMComposerTextView() {
  // The window may outlive the field. The pointer is a QPointer, so a window destroyed first reads
  // as null here.
  if (watched_window_) watched_window_->removeEventFilter(this);
}

void VXMComposerTextView::grabFocus() {
  QWidget* w = window();
  if (!w || !w->isVisible()) return;
  if (!w->isActiveWindow()) w->activateWindow();
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

// Goes by the extension alone, without opening the file or checking that it exists. Web addresses
// are passed over, and an empty result tells the callers to treat the data as something other than
// files.
std::vector<std::filesystem::path> VXMComposerTextView::acceptedFileURLs(const QMimeData& data) {
  std::vector<std::filesystem::path> files;
  if (!data.hasUrls()) return files;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const std::filesystem::path path(url.toLocalFile().toStdString());
    if (composerFileExtensions().count(feedbackLowerExtension(path))) files.push_back(path);
  }
  return files;
}

bool VXMComposerTextView::looksLikePathOrURL(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x20 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029)
      return false;
  }
  if (text.startsWith('/') || text.startsWith("~/")) return true;
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty();
}

void VXMComposerTextView::handlePaste(const QMimeData* data) {
  if (!data) data = QApplication::clipboard()->mimeData();
  if (!data) return;
  const auto files = acceptedFileURLs(*data);
  if (!files.empty()) {
    if (onFiles) onFiles(files);
    return;
  }
  const QString text = data->hasText() ? data->text().trimmed() : QString();
  // Text is inserted at once unless it is empty after trimming, holds SVG source or is a lone path
  // or address. Those fall through to onPasteImages, and are inserted after all when it declines.
  if (!text.isEmpty() && !text.contains("<svg") && !looksLikePathOrURL(text)) {
    // With the flag set, insertFromMimeData inserts instead of sending clipboard data back here,
    // which would recurse.
    pasting_ = true;
    insertFromMimeData(data);
    pasting_ = false;
    return;
  }
  if (onPasteImages && onPasteImages()) return;
  pasting_ = true;
  insertFromMimeData(data);
  pasting_ = false;
}

void VXMComposerTextView::insertFromMimeData(const QMimeData* source) {
  // Paste from the context menu comes here too: it takes the same road.
  if (!pasting_ && source == QApplication::clipboard()->mimeData()) return handlePaste(source);
  if (source && source->hasText()) return insertPlainText(source->text());
}

void VXMComposerTextView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (event->modifiers() & Qt::ShiftModifier) {
      textCursor().insertText("\n");
      return;
    }
    if (onSend) onSend();
    return;
  }
  // The modifiers must be exactly Ctrl. The key is caught before the base class so that files and
  // pictures get their turn ahead of the text.
  if (event->key() == Qt::Key_V && event->modifiers() == Qt::ControlModifier) {
    handlePaste();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void VXMComposerTextView::mousePressEvent(QMouseEvent* event) {
  grabFocus();
  QTextEdit::mousePressEvent(event);
}

void VXMComposerTextView::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  // Leaving the field forgets the undo steps but keeps the text.
  document()->clearUndoRedoStacks();
}

void VXMComposerTextView::showEvent(QShowEvent* event) {
  QTextEdit::showEvent(event);
  QWidget* w = window();
  // The field can be shown again under another window, so the filter moves along with it and is
  // not installed twice on the same one.
  if (w && w != watched_window_) {
    if (watched_window_) watched_window_->removeEventFilter(this);
    watched_window_ = w;
    w->installEventFilter(this);
  }
  QPointer<VXMComposerTextView> self(this);
  // Waits for the event loop to come round, when the window's own showing has gone further;
  // grabFocus does nothing while the window is not visible.
  QTimer::singleShot(0, this, [self] {
    if (self && self->window() && self->window()->isVisible()) self->grabFocus();
  });
}

bool VXMComposerTextView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_window_ && event->type() == QEvent::WindowDeactivate) document()->clearUndoRedoStacks();
  return QTextEdit::eventFilter(watched, event);
}

// Serves both drag handlers, since QDragEnterEvent derives from QDragMoveEvent. On false the event
// is untouched and the base class decides, which keeps text drags working.
bool VXMComposerTextView::acceptFileDrag(QDragMoveEvent* event) {
  if (!event->mimeData() || acceptedFileURLs(*event->mimeData()).empty()) return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void VXMComposerTextView::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptFileDrag(event)) QTextEdit::dragEnterEvent(event);
}

void VXMComposerTextView::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptFileDrag(event)) QTextEdit::dragMoveEvent(event);
}

void VXMComposerTextView::dropEvent(QDropEvent* event) {
  const auto files = event->mimeData() ? acceptedFileURLs(*event->mimeData()) : std::vector<std::filesystem::path>{};
  if (!files.empty()) {
    if (onFiles) onFiles(files);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  // The base class drops by way of insertFromMimeData; the flag marks the data as already sorted,
  // so it goes in as plain text.
  pasting_ = true;
  QTextEdit::dropEvent(event);
  pasting_ = false;
}

}  // namespace vxm::feedback
