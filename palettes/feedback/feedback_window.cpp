/*
 * Shows a small form that gathers a message and pasted pictures and hands them to the outbox as
 * one report. The image list lives in the window; the strip draws a copy of it and reports pastes
 * and removals through two callbacks, after which the window changes its list and redraws the
 * strip from scratch. Sending encodes the pictures, merges diagnostics into the context and
 * enqueues the payload with a callback. The outcome then either closes the form after a short
 * delay or gives the Send button back. Registering the action lets a menu command open the single
 * shared window.
 */
#include "palettes/feedback/feedback_window.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "app/feedback/diagnostic_context.h"
#include "app/feedback/feedback_queue.h"
#include "app/feedback/feedback_report.h"
#include "app/icons/icon_lookup.h"
#include "app/menus/responder.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::feedback {

namespace {

// The size is in points, so it follows the screen's font scaling.
QLabel* fwLabel(const QString& text, double points, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

// Cuts white space at both ends only, so a message of blanks counts as empty in send() while line
// breaks inside a text survive.
std::string fwTrim(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

// ---- the screenshot strip ----

VXMFeedbackImageWell::VXMFeedbackImageWell(QWidget* parent) : QWidget(parent) {
  // Paste keys reach keyPressEvent() only while the strip has the focus. ClickFocus lets a click
  // give it and keeps the strip out of the Tab order.
  setFocusPolicy(Qt::ClickFocus);
  setObjectName("VXMFeedbackImageWell");
  // A plain QWidget subclass does not paint its style sheet's border without this attribute. The
  // rule selects by object name, so the child widgets get no border of their own.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#VXMFeedbackImageWell { border: 1px solid palette(mid); border-radius: 6px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  stack_widget_ = new QWidget(scroll_);
  stack_widget_->setAutoFillBackground(false);
  stack_ = vxm::palettes::paletteRow({8, 8, 8, 8}, 8, stack_widget_);
  stack_->addStretch(1);
  scroll_->setWidget(stack_widget_);
  layout->addWidget(scroll_);
  placeholder_ = new QLabel(QStringLiteral("Paste screenshots here (Ctrl+V)"), this);
  vxm::palettes::paletteFontPoints(placeholder_, 11);
  placeholder_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  placeholder_->setAlignment(Qt::AlignCenter);
  layout->addWidget(placeholder_);
  // The strip starts empty, so only the placeholder shows; setImages() swaps the two from then on.
  scroll_->hide();
}

// Counts by the object name given to the remove buttons in setImages(), one a thumbnail. Renaming
// them there breaks this count.
int VXMFeedbackImageWell::thumbnailCount() const { return stack_widget_->findChildren<QToolButton*>("Remove").size(); }

// Rebuilds the whole strip instead of patching it, so each button's tag equals the picture's
// position in the given list. After the second of three pictures is removed, the former third is
// redrawn with tag 1.
void VXMFeedbackImageWell::setImages(const std::vector<QImage>& images) {
  // takeAt() hands over the layout item but does not delete its widget, so both are deleted here.
  // The stretch items have no widget.
  while (QLayoutItem* item = stack_->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    delete item;
  }
  placeholder_->setVisible(images.empty());
  scroll_->setVisible(!images.empty());
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto* thumb = new QWidget(stack_widget_);
    thumb->setFixedSize(80, 80);
    auto* picture = new QLabel(thumb);
    // Inside the 80 by 80 tile the picture takes the lower left 72 by 72 and the button the upper
    // right 20 by 20, so the button overlaps the picture's corner. A 1440 by 720 screenshot is
    // scaled to 72 by 36 and centred.
    picture->setGeometry(0, 8, 72, 72);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap::fromImage(images[i].scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto* remove = new QToolButton(thumb);
    remove->setObjectName("Remove");
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setIcon(vxm::icons::icon("xmark.circle.fill"));
    remove->setIconSize(QSize(16, 16));
    remove->setGeometry(80 - 20, 0, 20, 20);
    remove->setProperty("tag", static_cast<int>(i));
    connect(remove, &QToolButton::clicked, this, [this, remove] {
      if (on_remove) on_remove(remove->property("tag").toInt());
    });
    stack_->addWidget(thumb);
  }
  // The trailing stretch takes the spare width and keeps a few thumbnails at the left.
  stack_->addStretch(1);
  stack_widget_->adjustSize();
  QPointer<QScrollArea> scroll(scroll_);
  // Scrolls to the newest picture. The scroll bar's maximum is brought up to date when the layout
  // has run, hence the wait for the next turn of the event loop.
  QTimer::singleShot(0, this, [scroll] {
    if (scroll) scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
  });
}

// Tries the sources in turn and stops at the first that yields a picture: a decoded image, then
// PNG bytes, then TIFF bytes. A picture offered in several formats is therefore added once, and
// data without a readable picture leaves on_paste uncalled.
void VXMFeedbackImageWell::pasteImages(const QMimeData* data) {
  if (!data) data = QApplication::clipboard()->mimeData();
  if (!data) return;
  std::vector<QImage> images;
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) images.push_back(image);
  }
  for (const char* type : {"image/png", "image/tiff"}) {
    if (!images.empty() || !data->hasFormat(type)) continue;
    const QImage image = QImage::fromData(data->data(type));
    if (!image.isNull()) images.push_back(image);
  }
  if (!images.empty() && on_paste) on_paste(images);
}

// A press that a child widget leaves unhandled travels up to here, so clicking on a thumbnail's
// picture also readies the strip for pasting.
void VXMFeedbackImageWell::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

void VXMFeedbackImageWell::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) return pasteImages();
  QWidget::keyPressEvent(event);
}

// ---- the window ----

VXMFeedbackWindow& VXMFeedbackWindow::shared() {
  // The QPointer turns null if the window is ever destroyed, and the next call then builds a new
  // one. Closing merely hides it, as the window does not ask to be deleted on close.
  static QPointer<VXMFeedbackWindow> window;
  if (!window) window = new VXMFeedbackWindow(VXMFeedbackQueue::shared());
  return *window;
}

VXMFeedbackWindow::VXMFeedbackWindow(VXMFeedbackQueue& queue, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      queue_(queue) {
  setWindowTitle(QStringLiteral("Send Feedback"));
  setFixedSize(460, 520);
  auto* stack = vxm::palettes::paletteColumn({16, 16, 16, 16}, 8, this);
  stack->addWidget(fwLabel(QStringLiteral("Tell us what happened"), 13, true, this));
  QLabel* hint = fwLabel(QStringLiteral("Describe the problem or suggestion. Paste screenshots with Ctrl+V."), 11, false, this);
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  stack->addWidget(hint);
  message_view_ = new QPlainTextEdit(this);
  message_view_->setFixedHeight(160);
  vxm::palettes::paletteFontPoints(message_view_, 12);
  stack->addWidget(message_view_);
  QLabel* shots = fwLabel(QStringLiteral("Screenshots (Ctrl+V to paste \u2014 up to %1)").arg(maxFeedbackScreenshots), 11,
                          false, this);
  shots->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  stack->addWidget(shots);
  images_container_ = new VXMFeedbackImageWell(this);
  images_container_->setFixedHeight(120);
  stack->addWidget(images_container_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  status_label_ = fwLabel(QString(), 11, false, this);
  status_label_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  // With an ignored width hint the label takes what the buttons leave, so a long status text
  // cannot push them out of the fixed-size window.
  status_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(status_label_, 1);
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  // The window is a plain QWidget, not a QDialog, so Escape closes it only through this shortcut.
  cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(cancelButton, &QPushButton::clicked, this, &VXMFeedbackWindow::cancel);
  row->addWidget(cancelButton);
  send_button_ = new QPushButton(QStringLiteral("Send"), this);
  send_button_->setDefault(true);
  connect(send_button_, &QPushButton::clicked, this, &VXMFeedbackWindow::send);
  row->addWidget(send_button_);
  stack->addLayout(row);
  stack->addStretch(1);

  QPointer<VXMFeedbackWindow> self(this);
  images_container_->on_paste = [self](const std::vector<QImage>& images) {
    if (self) self->addScreenshots(images);
  };
  images_container_->on_remove = [self](int index) {
    if (self) self->removeScreenshot(index);
  };
}

// Also re-enables Send, which stays disabled after a delivered or queued report.
void VXMFeedbackWindow::resetForm() {
  message_view_->clear();
  images_.clear();
  images_container_->setImages(images_);
  status_label_->clear();
  send_button_->setEnabled(true);
}

// Hides QWidget::show(), which is not virtual: a call through a QWidget pointer would skip the
// reset and the centring. On a 1920 by 1040 available area at the origin, the centre (959, 519)
// puts the corner at (729, 259).
void VXMFeedbackWindow::show() {
  resetForm();
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  QWidget::show();
  raise();
  activateWindow();
}

// Takes pictures from the front of the list until the limit is reached and reports the rest. With
// 4 held and 5 pasted, room is 2, so 2 are added and the status says 3 were not. A paste that fits
// clears an earlier status text.
void VXMFeedbackWindow::addScreenshots(const std::vector<QImage>& images) {
  if (images.empty()) return;
  const int room = maxFeedbackScreenshots - static_cast<int>(images_.size());
  if (room < 1) {
    status_label_->setText(
        QStringLiteral("Up to %1 screenshots per report \u2014 nothing was added.").arg(maxFeedbackScreenshots));
    return;
  }
  const int take = std::min(static_cast<int>(images.size()), room);
  images_.insert(images_.end(), images.begin(), images.begin() + take);
  images_container_->setImages(images_);
  const int left = static_cast<int>(images.size()) - take;
  status_label_->setText(left > 0 ? QStringLiteral("Up to %1 screenshots per report \u2014 %2 were not added.")
                                        .arg(maxFeedbackScreenshots)
                                        .arg(left)
                                  : QString());
}

// The index is the tag of a remove button, hence a position in images_; one out of range is
// ignored.
void VXMFeedbackWindow::removeScreenshot(int index) {
  if (index < 0 || index >= static_cast<int>(images_.size())) return;
  images_.erase(images_.begin() + index);
  images_container_->setImages(images_);
}

// Reads the pictures from images_ but takes the message as an argument, already trimmed by send().
// The result is an empty object if makeFeedbackPayload() refuses the reduced report as well.
nlohmann::json VXMFeedbackWindow::buildFeedbackPayload(const std::string& message) const {
  std::vector<VXMFeedbackAttachment> shots;
  for (std::size_t i = 0; i < images_.size(); ++i) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (images_[i].isNull() || !images_[i].save(&buffer, "PNG")) continue;  // its number is not reused
    VXMFeedbackAttachment shot;
    shot.name = "screenshot-" + std::to_string(i + 1) + ".png";
    shot.mime = "image/png";
    shot.data = bytes.toStdString();
    shots.push_back(std::move(shot));
  }
  nlohmann::json context = {{"source", "window"}};
  const QString host = QSysInfo::machineHostName();
  context["host"] = host.isEmpty() ? std::string("unknown") : host.toStdString();
  const nlohmann::json diagnostics = diagnosticContext();
  // Diagnostics are merged last, so a key they share with the entries above, such as "host", takes
  // their value.
  if (diagnostics.is_object())
    for (auto it = diagnostics.begin(); it != diagnostics.end(); ++it) context[it.key()] = it.value();
  auto payload = makeFeedbackPayload(message, shots, context);
  if (!payload) {
    // A screenshot over the pictures' limit: the report goes without the ones that do not fit.
    std::vector<VXMFeedbackAttachment> fitting;
    for (auto& s : shots)
      if (isAcceptedAttachment(s.mime, s.data.size())) fitting.push_back(s);
    payload = makeFeedbackPayload(message, fitting, context);
  }
  return payload ? *payload : nlohmann::json::object();
}

// Either a message or a picture is enough to send.
void VXMFeedbackWindow::send() {
  const std::string message = fwTrim(message_view_->toPlainText());
  if (message.empty() && images_.empty()) {
    status_label_->setText(QStringLiteral("Add a message or a screenshot first."));
    return;
  }
  // Button and status change before the enqueue, so that an outcome reported during that call is
  // not overwritten afterwards.
  send_button_->setEnabled(false);
  status_label_->setText(QStringLiteral("Sending\u2026"));
  // Milliseconds since the epoch with their fraction, passed to the outbox as the report's id.
  const double id = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  QPointer<VXMFeedbackWindow> self(this);
  queue_.enqueue(buildFeedbackPayload(message), [self](const VXMFeedbackDelivery& outcome) {
    if (self) self->handleDelivery(outcome);
  }, id);
}

// Send stays disabled for the delivered and queued outcomes, so the same report cannot be sent
// twice before the window closes. A final failure keeps the text and pictures and enables Send for
// another try.
void VXMFeedbackWindow::handleDelivery(const VXMFeedbackDelivery& outcome) {
  QPointer<VXMFeedbackWindow> self(this);
  auto closeLater = [self](int ms) {
    // The timer has no context object, so the captured QPointer is what guards against a window
    // destroyed during the delay.
    QTimer::singleShot(ms, [self] {
      if (self) self->close();
    });
  };
  switch (outcome.kind) {
    case VXMFeedbackDelivery::Kind::delivered:
      status_label_->setText(QStringLiteral("Thanks! Your feedback was sent."));
      closeLater(800);
      break;
    case VXMFeedbackDelivery::Kind::queued:
      status_label_->setText(QStringLiteral("You\u2019re offline \u2014 your feedback is queued and will be sent "
                                            "automatically when you\u2019re back online."));
      closeLater(1800);
      break;
    case VXMFeedbackDelivery::Kind::failedPermanent:
      status_label_->clear();
      send_button_->setEnabled(true);
      if (showFailure) {
        showFailure(outcome.reason);
      } else {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Could not send feedback"),
                                    QStringLiteral("Could not send feedback"), QMessageBox::Ok, this);
        box->setInformativeText(QString::fromStdString(outcome.reason));
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the outbox's callback is not held up until the user answers;
        // the box deletes itself on closing.
        box->open();
      }
      break;
  }
}

namespace {

class VXMFeedbackWindowTarget : public VXMResponder {
 public:
  bool respondsToAction(std::string_view action) const override { return action == "show_feedback:"; }
  void performAction(std::string_view, QObject*) override { VXMFeedbackWindow::shared().show(); }
};

}  // namespace

void registerFeedbackWindowAction() {
  // The static initialiser runs once, so calling this again adds no second responder. The target
  // is kept for the life of the program.
  static VXMFeedbackWindowTarget* target = [] {
    auto* t = new VXMFeedbackWindowTarget;
    VXMResponderChain::addApplicationResponder(t);
    return t;
  }();
  (void)target;
}

}  // namespace vxm::feedback
