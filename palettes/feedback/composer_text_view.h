// The feedback composer's text field: plain text bound to the chat's draft.
// Return sends and Shift+Return breaks the line; files pasted or dropped go
// to onFiles instead of into the text; pasted pictures, SVG source, a single
// path or web address are first offered to onPasteImages; it takes the
// keyboard focus when the palette is shown, when clicked and when asked; its
// undo history is dropped whenever it loses the focus or its window stops
// being active. Main thread only.
#pragma once

#include <QPointer>
#include <QTextEdit>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace vxm::feedback {

// The extensions a pasted or dropped file is taken with (lower case).
const std::set<std::string>& composerFileExtensions();

class VXMComposerTextView : public QTextEdit {
  Q_OBJECT
 public:
  explicit VXMComposerTextView(QWidget* parent = nullptr);
  ~VXMComposerTextView() override;

  std::function<void(const std::vector<std::filesystem::path>&)> onFiles;
  std::function<void()> onSend;
  std::function<bool()> onPasteImages;

  // Makes the window active and this field the focus, when the window is visible.
  void grabFocus();
  // Ctrl+V and Paste: the data's files, else its text, else onPasteImages,
  // else the plain paste (the clipboard's data when none is given).
  void handlePaste(const QMimeData* data = nullptr);
  // The data's local files whose extension is taken, in order (duplicates kept).
  static std::vector<std::filesystem::path> acceptedFileURLs(const QMimeData& data);
  // A single word that starts with "/" or "~/", or parses as a URL with a scheme.
  static bool looksLikePathOrURL(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A drag of files the composer attaches: taken as a copy, true; else false.
  bool acceptFileDrag(QDragMoveEvent* event);

  QPointer<QWidget> watched_window_;
  bool pasting_ = false;
};

}  // namespace vxm::feedback
