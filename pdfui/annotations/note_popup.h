// Note popups: a speech bubble beside a note of an open PDF document, in a
// frameless translucent tool window transient for the document window (it
// follows the window's moves), with the author and date, the note's text
// and "Done". Closing it (Done, Escape, an exclusive popup losing the focus,
// another exclusive popup shown) ends it once: text is committed, a note
// emptied is deleted; the document window closing dismisses it without
// writing. One process-wide list keeps the open popups alive. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/annotations/note_popup_model.h"

class QPainterPath;
class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace vxm::pdfui {

// The bubble's drawing: the yellow body and its tail (y up in its rules).
class VXMPdfNoteBubbleView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPdfNoteBubbleView(QWidget* parent = nullptr);
  VXMNoteTail tail = VXMNoteTail::left;
  double tailCenterY = 210;
  // The body's left edge: 13 with the tail on the left, else 0.
  double bodyLeft() const { return tail == VXMNoteTail::left ? kNoteTail : 0; }
  // The body and its tail, in the view's pixels (y down).
  QPainterPath outline() const;
  // Gives the window the bubble's shape (call after the tail moved).
  void shapeWindow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPoint grab_;
};

// The window: takes the keyboard; Escape runs onCancel; every close ends here.
class VXMPdfNoteBubblePanel : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPdfNoteBubblePanel(QWidget* parent);
  std::function<void()> onCancel;
  std::function<void()> onClose;
  std::function<void(bool active)> onActivation;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
};

class VXMPdfNotePopup : public QObject, public std::enable_shared_from_this<VXMPdfNotePopup> {
  Q_OBJECT
 public:
  // The key "page/objNum" (none for a note not yet made); onCommit gets the
  // text as typed when it is not blank; onCancelEmpty when a note blank from
  // the start ends blank (or the popup is dismissed); onEmptied when a note
  // that had text ends blank.
  static std::shared_ptr<VXMPdfNotePopup> make(const std::string& author, const std::string& dateText,
                                               const std::string& contents, std::optional<std::string> key,
                                               std::function<void(const std::string&)> onCommit,
                                               std::function<void()> onCancelEmpty, std::function<void()> onEmptied);
  ~VXMPdfNotePopup() override;

  // Shows it beside the anchor (screen, y down) when it has an area, else
  // cascaded from the parent window, else centred on the screen.
  void show(const std::optional<QRect>& anchor, QWidget* parent, bool exclusive);
  // Brings it forward with its text focused.
  void bringForward();
  // Ends it as Done does.
  void close();
  // Ends it without writing (the parent window closed).
  void dismiss();

  // The open popups, oldest first.
  static std::vector<std::shared_ptr<VXMPdfNotePopup>>& openPopups();
  static std::shared_ptr<VXMPdfNotePopup> openPopup(const std::string& key);

  const std::optional<std::string>& key() const { return key_; }
  bool exclusive() const { return exclusive_; }
  bool closed() const { return closed_; }
  QWidget* panel() const { return panel_.data(); }
  VXMPdfNoteBubbleView* bubble() const { return bubble_; }
  QPlainTextEdit* textView() const { return text_; }
  QLabel* header() const { return header_; }
  QPushButton* doneButton() const { return done_; }
  VXMNoteTail laidOutTail() const { return laid_out_tail_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VXMPdfNotePopup() = default;
  void build(const std::string& author, const std::string& dateText, const std::string& contents);
  void placeBesideAnchor(const QRect& anchor);
  void layoutTail();
  void ending();
  void resignedKey();
  void detachParent();

  std::optional<std::string> key_;
  QPointer<VXMPdfNoteBubblePanel> panel_;
  VXMPdfNoteBubbleView* bubble_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLabel* header_ = nullptr;
  QPushButton* done_ = nullptr;
  std::function<void(const std::string&)> on_commit_;
  std::function<void()> on_cancel_empty_, on_emptied_;
  bool was_empty_ = false;
  bool closed_ = false;
  bool exclusive_ = false;
  bool ever_became_key_ = false;
  VXMNoteTail laid_out_tail_ = VXMNoteTail::left;
  QPointer<QWidget> parent_;
  QPoint parent_pos_;
};

}  // namespace vxm::pdfui
