/*
 * Builds, places and ends the bubble window in which a note is read and edited. make() creates the
 * widgets, and show() attaches them to the document window, picks a position and adds the popup to
 * the process-wide list that owns it. Done, Escape and a lost focus all lead to the panel's
 * closeEvent, which calls ending(), where the outcome is reported. dismiss() marks the popup
 * closed first, so the same path then only cleans up. The closed_ flag keeps the outcome from
 * being reported twice.
 */
#include "pdfui/annotations/note_popup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "pdfui/commands/command_text.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

// Qt's y-down rectangle (global) as the bubble's rules see it (y up).
gfx::Rect note_up(const QRect& r) {
  // A rectangle with top 100 and height 50 spans -150 to -100 here. Top plus height is used
  // because QRect::bottom() is one pixel less.
  return {double(r.left()), -double(r.top() + r.height()), double(r.left() + r.width()), -double(r.top())};
}

// A frame of the bubble's rules (x, y up, width, height) as a child's geometry.
QRect note_frame(double x, double y, double w, double h) {
  // The child's top is the bubble height less the frame's upper edge: y 40 with height 188 starts
  // 228 pixels above the bubble's bottom.
  return QRect(int(x), int(kNoteBubbleHeight - y - h), int(w), int(h));
}

const QColor& note_fill() {
  static const QColor fill = QColor::fromRgbF(254 / 255.0, 244 / 255.0, 163 / 255.0, 1);
  return fill;
}

}  // namespace

VXMPdfNoteBubbleView::VXMPdfNoteBubbleView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.note.bubble"));
}

QPainterPath VXMPdfNoteBubbleView::outline() const {
  QPainterPath path;
  path.addRoundedRect(QRectF(bodyLeft(), 0, kNoteBubbleBody, kNoteBubbleHeight), 9, 9);
  const double c = kNoteBubbleHeight - drawnTailCenter(tailCenterY);  // y down
  QPainterPath tailPath;
  if (tail == VXMNoteTail::right) {
    // The tip touches the view's edge, while the base reaches half a pixel into the body (13.5
    // against a body starting at 13 on the left). The overlap lets united() merge both into one
    // outline without a seam.
    tailPath.moveTo(kNoteBubbleWidth, c);
    tailPath.lineTo(399.5, c - 11);
    tailPath.lineTo(399.5, c + 11);
  } else {
    tailPath.moveTo(0, c);
    tailPath.lineTo(13.5, c - 11);
    tailPath.lineTo(13.5, c + 11);
  }
  tailPath.closeSubpath();
  return path.united(tailPath);
}

void VXMPdfNoteBubbleView::shapeWindow() {
  // The window is the bubble's shape: what lies outside the body and its
  // tail is no part of it, so its corners never show as black where the
  // desktop has no compositor to draw the transparent ones.
  QRegion shape;
  // Curves become polygons with whole-pixel corners, since a window mask has no partial pixels.
  // The mask does not follow a repaint, so a moved tail needs this call again.
  for (const QPolygonF& polygon : outline().toFillPolygons()) shape += QRegion(polygon.toPolygon(), Qt::WindingFill);
  if (QWidget* w = window()) w->setMask(shape);
}

void VXMPdfNoteBubbleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(note_fill());
  p.drawPath(outline());
}

void VXMPdfNoteBubbleView::mousePressEvent(QMouseEvent* event) {
  // Remembers where in the window it was grabbed. Pressed at (500, 300) with the window at (450,
  // 280), the offset is (50, 20). Dragging to (510, 300) then puts the window at (460, 280).
  grab_ = event->globalPosition().toPoint() - window()->pos();
}

void VXMPdfNoteBubbleView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) window()->move(event->globalPosition().toPoint() - grab_);
}

VXMPdfNoteBubblePanel::VXMPdfNoteBubblePanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("vxm.note.popup"));
  setWindowTitle(QStringLiteral("Note"));  // never drawn (frameless); names the window to the system
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(int(kNoteBubbleWidth), int(kNoteBubbleHeight));
}

void VXMPdfNoteBubblePanel::keyPressEvent(QKeyEvent* event) {
  // Covers Escape while the focus is outside the text; inside it, the popup's event filter takes
  // the key first.
  if (event->key() == Qt::Key_Escape) {
    if (onCancel) onCancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VXMPdfNoteBubblePanel::closeEvent(QCloseEvent* event) {
  event->accept();
  // Runs a copy of the callback. It can release the last reference to the popup, whose destructor
  // clears onClose, and that would destroy the function while it is still running.
  if (std::function<void()> close = onClose) close();
}

void VXMPdfNoteBubblePanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt sends this event both when activation is gained and when it is lost, so the current state
  // is passed along.
  if (event->type() == QEvent::ActivationChange && onActivation) onActivation(isActiveWindow());
}

std::vector<std::shared_ptr<VXMPdfNotePopup>>& VXMPdfNotePopup::openPopups() {
  static std::vector<std::shared_ptr<VXMPdfNotePopup>> popups;
  return popups;
}

// A popup without a key compares unequal to every string, so one for a note not yet made is never
// returned.
std::shared_ptr<VXMPdfNotePopup> VXMPdfNotePopup::openPopup(const std::string& key) {
  for (const std::shared_ptr<VXMPdfNotePopup>& p : openPopups())
    if (p->key_ == key) return p;
  return nullptr;
}

std::shared_ptr<VXMPdfNotePopup> VXMPdfNotePopup::make(const std::string& author, const std::string& dateText,
                                                       const std::string& contents, std::optional<std::string> key,
                                                       std::function<void(const std::string&)> onCommit,
                                                       std::function<void()> onCancelEmpty,
                                                       std::function<void()> onEmptied) {
  // The constructor is private, which rules out make_shared. The popup must be held by a
  // shared_ptr before show(), which calls shared_from_this().
  std::shared_ptr<VXMPdfNotePopup> p(new VXMPdfNotePopup);
  p->key_ = std::move(key);
  p->on_commit_ = std::move(onCommit);
  p->on_cancel_empty_ = std::move(onCancelEmpty);
  p->on_emptied_ = std::move(onEmptied);
  // Judged once, on the contents at opening; spaces and line breaks alone count as empty. ending()
  // uses it to tell a note left blank from one that was emptied.
  p->was_empty_ = trimmedSpacesAndLineBreaks(contents).empty();
  p->build(author, dateText, contents);
  return p;
}

VXMPdfNotePopup::~VXMPdfNotePopup() {
  detachParent();
  if (panel_) {
    // The panel lives on until the event loop deletes it, so its callbacks are cleared first.
    // Deletion is deferred because this may run inside one of the panel's own event handlers.
    panel_->onClose = nullptr;
    panel_->onCancel = nullptr;
    panel_->onActivation = nullptr;
    panel_->deleteLater();
  }
}

void VXMPdfNotePopup::build(const std::string& author, const std::string& dateText, const std::string& contents) {
  panel_ = new VXMPdfNoteBubblePanel(nullptr);
  bubble_ = new VXMPdfNoteBubbleView(panel_);
  bubble_->setGeometry(0, 0, int(kNoteBubbleWidth), int(kNoteBubbleHeight));
  // Children are laid out for a tail on the left, matching the initial laid_out_tail_.
  // layoutTail() shifts them if the tail ends up on the right.
  const double b = kNoteTail;

  text_ = new QPlainTextEdit(bubble_);
  text_->setObjectName(QStringLiteral("vxm.note.text"));
  text_->setGeometry(note_frame(b + 12, 40, 376, 188));
  text_->setFrameShape(QFrame::NoFrame);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QFont font = text_->font();
  font.setPointSizeF(13);
  text_->setFont(font);
  QPalette textColours = text_->palette();
  textColours.setColor(QPalette::Text, Qt::black);
  textColours.setColor(QPalette::Base, Qt::transparent);
  text_->setPalette(textColours);
  text_->viewport()->setAutoFillBackground(false);
  text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: black; }"));
  text_->setPlainText(QString::fromStdString(contents));
  // Lets the popup see Escape before the editor handles it.
  text_->installEventFilter(this);

  auto* separator = new QFrame(bubble_);
  separator->setGeometry(note_frame(b + 10, 39, 380, 1));
  separator->setAutoFillBackground(true);
  // The alpha is 0.16 * 255 = 40.8, cut to 40.
  vxmSetPaletteColor(separator, QPalette::Window, QColor(0, 0, 0, int(0.16 * 255)));

  header_ = new QLabel(bubble_);
  header_->setObjectName(QStringLiteral("vxm.note.header"));
  header_->setGeometry(note_frame(b + 12, 11, 280, 16));
  QFont small = header_->font();
  small.setPointSizeF(10);
  header_->setFont(small);
  vxmSetPaletteColor(header_, QPalette::WindowText, QColor(0, 0, 0, 128));
  const QString full = QString::fromStdString(noteHeaderText(author, dateText));
  // The text is shortened to the label's 280 pixels, measured in the label's own small font. The
  // tooltip keeps it whole.
  header_->setText(QFontMetrics(small).elidedText(full, Qt::ElideRight, 280));
  header_->setToolTip(full);

  done_ = new QPushButton(QStringLiteral("Done"), bubble_);
  done_->setObjectName(QStringLiteral("vxm.note.done"));
  done_->setGeometry(note_frame(b + 312, 7, 76, 24));
  done_->setAutoDefault(false);
}

void VXMPdfNotePopup::show(const std::optional<QRect>& anchor, QWidget* parent, bool exclusive) {
  const std::shared_ptr<VXMPdfNotePopup> self = shared_from_this();
  const std::weak_ptr<VXMPdfNotePopup> weak = self;
  exclusive_ = exclusive;
  if (exclusive) {
    // Works on a copy, because every close() removes an entry from the list being walked.
    const std::vector<std::shared_ptr<VXMPdfNotePopup>> others = openPopups();
    for (const std::shared_ptr<VXMPdfNotePopup>& other : others)
      if (other != self) other->close();
  }
  QWidget* window = parent ? parent->window() : nullptr;
  if (window) {
    // The flags must be passed again: setParent() without them would turn the panel into an
    // ordinary child inside the document window.
    panel_->setParent(window, Qt::Tool | Qt::FramelessWindowHint);
    parent_ = window;
    // The starting point for following the window; eventFilter() moves the panel by the difference
    // from it.
    parent_pos_ = window->pos();
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [weak] {
      if (const std::shared_ptr<VXMPdfNotePopup> p = weak.lock()) p->dismiss();
    });
  }
  if (anchor && (anchor->width() > 0 || anchor->height() > 0)) {
    placeBesideAnchor(*anchor);
  } else if (window) {
    // Counted before this popup joins the list. With two open, n is 2 and the offset is 60 + 48 =
    // 108 across and 120 + 48 = 168 down. After six steps the cascade starts again.
    const int n = int(openPopups().size() % 6);
    const QRect frame = window->frameGeometry();
    panel_->move(frame.left() + 60 + 24 * n, frame.top() + 120 + 24 * n);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect v = screen->availableGeometry();
    panel_->move(v.center() - QPoint(int(kNoteBubbleWidth / 2), int(kNoteBubbleHeight / 2)));
  }
  // The cascaded and centred positions have not set the mask yet, so it is done here for every
  // case.
  bubble_->shapeWindow();
  // From here the list owns the popup, and the caller may drop its pointer.
  openPopups().push_back(self);

  // The panel's callbacks hold the popup weakly, so they neither keep it alive nor reach it after
  // it is gone.
  panel_->onClose = [weak] {
    if (const std::shared_ptr<VXMPdfNotePopup> p = weak.lock()) p->ending();
  };
  panel_->onCancel = [weak] {
    if (const std::shared_ptr<VXMPdfNotePopup> p = weak.lock()) p->close();
  };
  panel_->onActivation = [weak](bool active) {
    const std::shared_ptr<VXMPdfNotePopup> p = weak.lock();
    if (!p) return;
    if (active)
      p->ever_became_key_ = true;
    else
      p->resignedKey();
  };
  connect(done_, &QPushButton::clicked, this, [weak] {
    if (const std::shared_ptr<VXMPdfNotePopup> p = weak.lock()) p->close();
  });
  panel_->show();
  bringForward();
}

void VXMPdfNotePopup::bringForward() {
  // The text editor lives inside the panel, so this one check covers both.
  if (!panel_) return;
  panel_->raise();
  panel_->activateWindow();
  text_->setFocus(Qt::OtherFocusReason);
}

void VXMPdfNotePopup::placeBesideAnchor(const QRect& anchor) {
  QScreen* chosen = nullptr;
  // The first screen touching the anchor wins, then the primary one. The fixed rectangle only
  // serves when there is no screen at all.
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(anchor)) {
      chosen = screen;
      break;
    }
  if (!chosen) chosen = QGuiApplication::primaryScreen();
  const QRect visible = chosen ? chosen->availableGeometry() : QRect(0, 0, 1440, 900);
  // Placement is computed with y up, so both rectangles are flipped first. The result's y is the
  // bubble's lower edge, hence the height is added before flipping back for move().
  const VXMNotePlacement placed = placeBeside(note_up(anchor), note_up(visible), bubble_->tailCenterY);
  bubble_->tail = placed.tail;
  bubble_->tailCenterY = placed.tailCenterY;
  bubble_->update();
  bubble_->shapeWindow();
  panel_->move(int(placed.x), int(-(placed.y + kNoteBubbleHeight)));
  // Comes after the new tail side is stored, since it compares that side with the one the children
  // were laid out for.
  layoutTail();
}

void VXMPdfNotePopup::layoutTail() {
  if (bubble_->tail == laid_out_tail_) return;
  // From left to right the shift is 0 - 13 = -13, and back again it is +13. Returning early when
  // the side is unchanged keeps repeated calls from moving the children further.
  const int shift = (bubble_->tail == VXMNoteTail::left ? int(kNoteTail) : 0) -
                    (laid_out_tail_ == VXMNoteTail::left ? int(kNoteTail) : 0);
  for (QObject* child : bubble_->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->move(w->x() + shift, w->y());
  laid_out_tail_ = bubble_->tail;
  bubble_->update();
}

void VXMPdfNotePopup::close() {
  if (panel_) panel_->close();
}

void VXMPdfNotePopup::detachParent() {
  if (parent_) parent_->removeEventFilter(this);
  parent_ = nullptr;
}

void VXMPdfNotePopup::ending() {
  // Erasing the list entry may drop the last owner, so this reference keeps the popup alive to the
  // end of the method.
  const std::shared_ptr<VXMPdfNotePopup> self = shared_from_this();
  detachParent();
  std::vector<std::shared_ptr<VXMPdfNotePopup>>& list = openPopups();
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  if (panel_) {
    panel_->hide();
    panel_->setParent(nullptr);
    // Deferred because this runs inside the panel's closeEvent. It also keeps the editor valid, so
    // its text can still be read below.
    panel_->deleteLater();
  }
  if (closed_) return;
  // Set before the callbacks run: an alert shown by one of them processes events, and a second
  // close must not report again.
  closed_ = true;
  const std::string text = text_ ? text_->toPlainText().toStdString() : std::string();
  // Blankness is tested on trimmed text, but the text is committed as typed. A note opened with
  // "Hi" and left with only spaces goes to on_emptied_; one that began blank goes to
  // on_cancel_empty_.
  if (!trimmedSpacesAndLineBreaks(text).empty()) {
    if (on_commit_) on_commit_(text);
  } else if (was_empty_) {
    if (on_cancel_empty_) on_cancel_empty_();
  } else if (on_emptied_) {
    on_emptied_();
  }
}

void VXMPdfNotePopup::dismiss() {
  if (closed_) return;
  const std::shared_ptr<VXMPdfNotePopup> self = shared_from_this();
  // Must come before the panel closes: ending() then tidies up the panel and returns before it
  // reads or commits the text.
  closed_ = true;
  std::vector<std::shared_ptr<VXMPdfNotePopup>>& list = openPopups();
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  if (was_empty_ && on_cancel_empty_) on_cancel_empty_();
  if (panel_) panel_->close();
}

void VXMPdfNotePopup::resignedKey() {
  // Only an exclusive popup closes on losing the focus, and only after having had it, so a
  // deactivation during opening does not end it.
  if (!exclusive_ || closed_ || !ever_became_key_) return;
  // Switching to another application leaves the popup open.
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  const std::weak_ptr<VXMPdfNotePopup> weak = shared_from_this();
  // Waits one turn of the event loop, as the focus may come straight back. Everything is checked
  // again then, because the popup may have ended in the meantime.
  QTimer::singleShot(0, [weak] {
    const std::shared_ptr<VXMPdfNotePopup> p = weak.lock();
    if (!p || !p->exclusive_ || p->closed_ || !p->panel_) return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    if (!p->panel_->isActiveWindow()) p->close();
  });
}

bool VXMPdfNotePopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      close();
      return true;
    }
    return false;
  }
  if (watched == parent_.data()) {
    if (event->type() == QEvent::Move && panel_) {
      const QPoint now = parent_->pos();
      // Moves by the window's change, not to a fixed place, so a popup the user dragged keeps its
      // distance. A window going from (100, 100) to (130, 90) shifts it by (30, -10).
      panel_->move(panel_->pos() + (now - parent_pos_));
      parent_pos_ = now;
    } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
      dismiss();  // the document window closed: nothing is written
    }
  }
  return false;
}

}  // namespace vxm::pdfui
