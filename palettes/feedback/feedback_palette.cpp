/*
 * Builds the feedback palette from top to bottom and keeps it in step with the chat model. A click
 * mostly calls the model, whose changed signal leads to refresh; refresh reads the model again and
 * brings the widgets up to date. It also runs when the outbox count changes, when the palette is
 * shown and when the introduction is dismissed. The conversation, video and attachment lists each
 * keep a key of what they last showed and remake their rows only when it differs, so frequent
 * refreshes stay cheap and leave buttons in place. Draft text flows both ways, with signals
 * blocked on the way into the field.
 */
#include "palettes/feedback/feedback_palette.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/icons/icon_lookup.h"
#include "app/menus/responder.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/main_layout.h"
#include "palettes/feedback/composer_text_view.h"
#include "palettes/feedback/feedback_window.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/drop_target.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::feedback {

namespace {

QString fbq(const std::string& s) { return QString::fromStdString(s); }

QColor fbAccent(const QWidget* w) { return w->palette().color(QPalette::Highlight); }

// Whether the ids of `items` differ from those `key` was given last; `key`
// takes the new ones (a list's rows are made again only when it changed).
template <class Items>
bool fbIdsChanged(const Items& items, std::string& key) {
  // Ids "a" and "b" give "a;b;", so a changed order counts as a change too. Changes inside an item
  // with the same id go unnoticed here. An empty list matches the empty key a palette starts with,
  // so nothing is built for it.
  std::string ids;
  for (const auto& item : items) ids += item.id + ";";
  if (ids == key) return false;
  key = std::move(ids);
  return true;
}

// Deliberately broad, as it runs while the drag is still moving: any address or picture lights the
// outline, and the model's handleDrop decides what is really attached.
bool fbAcceptsDrop(const QMimeData& data) {
  return data.hasFormat("public.svg-image") || data.hasFormat("image/svg+xml") || data.hasUrls() || data.hasImage();
}

QString fbRgba(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel* fbLabel(const QString& text, double points, QWidget* parent, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  vxm::palettes::paletteFontPoints(label, points);
  label->setWordWrap(wrap);
  // Messages, file names and error texts are shown through this label. Plain text keeps Qt from
  // reading markup in them as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* fbGlyph(const char* name, int size, QWidget* parent, const QColor& colour = QColor()) {
  auto* label = new QLabel(parent);
  const QIcon icon = colour.isValid() ? vxm::icons::icon(name, colour) : vxm::icons::icon(name);
  label->setPixmap(icon.pixmap(size, size));
  label->setFixedSize(size, size);
  return label;
}

QToolButton* fbSymbolButton(const char* name, const QString& help, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(vxm::icons::icon(name));
  button->setIconSize(QSize(size, size));
  button->setAutoRaise(true);
  button->setToolTip(help);
  button->setAccessibleName(help);
  return button;
}

// Empties a layout of its items and their widgets, stretches included, so callers add their
// stretch again. Widgets inside a nested layout would stay behind; the lists cleared here hold
// their rows as widgets.
void fbClear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the tree now, deleted later: the click that led here may come from it.
      w->hide();
      // Deferred deletion leaves the widget alive until the event loop runs. Without its parent it
      // is no longer found by findChildren, on which rebuildVideos relies right after clearing.
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

// Uses the whole JSON of the entries and not just an id, so a line is also remade when its outcome
// changes, say from queued to sent.
std::string fbHistoryKey(const std::vector<VXMFeedbackEntry>& history) {
  std::string key;
  for (const auto& e : history) key += e.toJSON().dump() + "\n";
  return key;
}

// A chip's picture: a video's preview with its play mark and duration, an
// archive's zipper, a preview, else a page.
QPixmap fbChipPicture(const VXMChatAttachment& a, const QWidget* w) {
  const qreal ratio = w->devicePixelRatioF();
  // The picture is made in device pixels but painted in logical ones: at a ratio of 2 it is asked
  // for at 72 by 72, while the coordinates below still run to 36.
  QPixmap pixmap = vxm::palettes::paletteClearPixmap(QSize(36, 36) * ratio, ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, 36, 36), 4, 4);
  p.setClipPath(clip);
  auto fill = [&](const QImage& image) {
    // Fills the square and crops what sticks out. A 1600 by 900 image becomes 64 by 36 and is
    // drawn from x = -14, losing 14 on either side. The clip path cuts the rest and rounds the
    // corners.
    const QSizeF s = image.size().scaled(QSize(36, 36), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((36 - s.width()) / 2, (36 - s.height()) / 2, s.width(), s.height()), image);
  };
  if (a.isVideo) {
    if (!a.preview.isNull())
      fill(a.preview);
    else {
      // A video can be listed without a preview; a pale square then stands behind the play mark.
      QColor grey = w->palette().color(QPalette::PlaceholderText);
      grey.setAlphaF(0.25);
      p.fillRect(QRectF(0, 0, 36, 36), grey);
    }
    QColor white(255, 255, 255, 230);
    vxm::icons::icon("play.circle.fill", white).paint(&p, QRect(11, 8, 14, 14));
    QFont f = p.font();
    f.setPointSizeF(8);
    f.setBold(true);
    p.setFont(f);
    // An unknown duration is shown as that of zero seconds.
    const QString badge = fbq(durationText(a.duration.value_or(0)));
    const QRectF text = QFontMetricsF(f).boundingRect(badge).adjusted(-3, 0, 3, 0);
    // Centred across the chip with its lower edge at 35, one unit above the chip's own. The text's
    // width already includes 3 units of padding on both sides.
    const QRectF box((36 - text.width()) / 2, 35 - text.height(), text.width(), text.height());
    QPainterPath round;
    round.addRoundedRect(box, 2, 2);
    p.fillPath(round, QColor(0, 0, 0, 140));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, badge);
  } else if (a.isArchive) {
    vxm::icons::icon("doc.zipper", fbAccent(w)).paint(&p, QRect(6, 6, 24, 24));
  } else if (!a.preview.isNull()) {
    fill(a.preview);
  } else {
    vxm::icons::icon("doc").paint(&p, QRect(6, 6, 24, 24));
  }
  return pixmap;
}

}  // namespace

// The attachment count and the video limit are taken from the constants, so the words follow them.
// The division is a whole-number one: a limit of 5767168 bytes, which is 5.5 MB, would read as 5
// MB.
std::string feedbackIntroText() {
  return "Found a bug or have an idea? Tell us here \u2014 every report is tracked and reviewed. Drag or paste "
         "screenshots and files (PNG, JPEG, SVG; TIFF/HEIC become PNG). An .ai, .eps or .pdf is sent BOTH as a PNG "
         "preview and as the zipped original, so we get your real file \u2014 up to " +
         std::to_string(maxAttachmentsPerMessage) +
         " attachments, max 5 MB each. A screen recording (.mov, .mp4, .m4v) is compressed here to fit " +
         std::to_string(maxVideoAttachmentBytes / 1048576) + " MB before it goes out.";
}

// messageRow takes this line apart again: it looks for the paper clip at the very start and for
// the hourglass followed by one space. A change to either mark or to the spacing must be made in
// both places.
std::string feedbackStatusLine(const VXMFeedbackEntry& entry) {
  std::string line;
  if (entry.imageCount >= 1) line += "\U0001F4CE" + std::to_string(entry.imageCount) + "  ";
  // The time stamp counts milliseconds since the epoch and may carry a fraction, which is dropped.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(entry.ts)));
  const QLocale locale;
  line += (locale.toString(when.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(when.time(), QLocale::ShortFormat))
              .toStdString();
  line += "  ";
  // The outcome has three states: sent, failed or not yet known. A known outcome wins over the
  // queued mark, and an entry with neither gets an ellipsis.
  if (entry.ok == true)
    line += "\u2713 sent";
  else if (entry.ok == false)
    line += "\u2717 failed";
  else if (entry.queued == true)
    line += "\u23F3 queued";
  else
    line += "\u2026";
  return line;
}

std::string feedbackChipTooltip(const VXMChatAttachment& a) {
  std::string tip = a.name + " (" + feedbackByteCount(a.data.size()) + ")";
  if (a.duration) tip += ", " + durationText(*a.duration);
  if (a.note) tip += " \u2014 " + *a.note;
  return tip + " \u2014 click to remove";
}

// Gives one filter entry such as "Attachments (*.png *.jpg)". It names the same extensions as
// composerFileExtensions but from lists of its own, so a new type has to be added to both.
QString feedbackAttachFilter() {
  QStringList patterns;
  auto add = [&](const QString& ext) {
    const QString p = QStringLiteral("*.") + ext;
    // "ai" stands in two of the lists below; the check lets it into the filter once.
    if (!patterns.contains(p)) patterns << p;
  };
  for (const char* e : {"png", "jpg", "jpeg", "gif", "webp", "svg", "tiff", "tif", "heic", "heif", "bmp", "ico", "jp2"})
    add(e);
  add("pdf");
  for (const char* e : {"eps", "ai"}) add(e);
  for (const char* e : {"ai", "psd", "sketch", "indd", "afdesign", "cdr", "idml", "zip"}) add(e);
  std::vector<std::string> videos(videoFileExtensions.begin(), videoFileExtensions.end());
  // Sorted so that the filter reads the same whatever order the list keeps them in.
  std::sort(videos.begin(), videos.end());
  for (const auto& e : videos) add(fbq(e));
  return QStringLiteral("Attachments (") + patterns.join(' ') + QStringLiteral(")");
}

VXMFeedbackPaletteRoot::VXMFeedbackPaletteRoot(VXMFeedbackChatVM& vm, VXMFeedbackQueue& queue,
                                               platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), vm_(vm), queue_(queue), defaults_(defaults) {
  setObjectName("VXMFeedbackPaletteRoot");
  // A picture or file dropped anywhere on the palette is attached; the outline shows it would be.
  new vxm::palettes::VXMDropTarget(
      this, [](const QMimeData& data, QPoint) { return fbAcceptsDrop(data); },
      [this](std::optional<QPoint> at) {
        // Called with a position while a drag is over the palette and with none when it is not.
        // Repainting waits for a real change, since the position itself is not drawn.
        if (drop_targeted_ == at.has_value()) return;
        drop_targeted_ = at.has_value();
        update();
      },
      [this](const QMimeData& data, QPoint) { return vm_.handleDrop(data); });
  setMinimumSize(280, 360);
  resize(310, 440);
  auto* root = vxm::palettes::paletteColumn({10, 10, 10, 10}, 8, this);

  intro_ = buildIntroduction();
  root->addWidget(intro_);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  conversation_ = new QWidget(scroll_);
  conversation_layout_ = vxm::palettes::paletteColumn({2, 2, 2, 2}, 4, conversation_);
  // The stretch comes before the rows, so a short conversation sits at the bottom, next to the
  // composer.
  conversation_layout_->addStretch(1);
  scroll_->setWidget(conversation_);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // New rows widen the range only after their layout, later than the rebuild. While the pin is
  // set, each such change takes the view to the new bottom.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (pin_bottom_) bar->setValue(max);
  });
  // The scroll bar sends this for the user's wheel, drag or click but not for setValue, so
  // following the bottom does not undo its own pin.
  connect(bar, &QScrollBar::actionTriggered, this, [this](int) { pin_bottom_ = false; });
  root->addWidget(scroll_, 1);

  videos_ = new QWidget(this);
  videos_layout_ = vxm::palettes::paletteColumn({0, 0, 0, 0}, 4, videos_);
  root->addWidget(videos_);

  strip_ = new QWidget(this);
  strip_->setFixedHeight(40);
  strip_layout_ = vxm::palettes::paletteRow({0, 0, 0, 0}, 4, strip_);
  root->addWidget(strip_);

  notice_ = new QWidget(this);
  notice_->setObjectName("FeedbackNotice");
  notice_->setAttribute(Qt::WA_StyledBackground);
  notice_->setStyleSheet(QStringLiteral("#FeedbackNotice { background: %1; border-radius: 6px; }")
                             .arg(fbRgba(QColor(255, 149, 0), 0.14)));
  auto* noticeRow = vxm::palettes::paletteRow({6, 6, 6, 6}, 6, notice_);
  noticeRow->addWidget(fbGlyph("exclamationmark.triangle.fill", 12, notice_, QColor(255, 149, 0)), 0, Qt::AlignTop);
  notice_text_ = fbLabel(QString(), 10, notice_, true);
  notice_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noticeRow->addWidget(notice_text_, 1);
  QToolButton* closeNotice = fbSymbolButton("xmark", QStringLiteral("Dismiss"), 9, notice_);
  // Cleared in the model and not just hidden: refresh shows the notice for as long as the model
  // has one.
  connect(closeNotice, &QToolButton::clicked, this, [this] { vm_.setAttachNotice(std::nullopt); });
  noticeRow->addWidget(closeNotice, 0, Qt::AlignTop);
  root->addWidget(notice_);

  root->addWidget(buildComposer());

  clear_ = new QAction(QStringLiteral("Clear Conversation"), this);
  connect(clear_, &QAction::triggered, this, [this] { vm_.clearConversation(); });

  // Connected after the widgets are built, because refresh touches them without null checks; the
  // first call at the end fills them in.
  connect(&vm_, &VXMFeedbackChatVM::changed, this, &VXMFeedbackPaletteRoot::refresh);
  QPointer<VXMFeedbackPaletteRoot> self(this);
  // The queue is not owned by the palette and keeps this callback until the destructor withdraws
  // it by its number. The guarded pointer covers a call that would come after the palette is gone.
  count_observer_ = queue_.observeCount([self](int) {
    if (self) self->refresh();
  });
  refresh();
}

VXMFeedbackPaletteRoot::~VXMFeedbackPaletteRoot() { queue_.unobserve(count_observer_); }

QWidget* VXMFeedbackPaletteRoot::buildIntroduction() {
  auto* box = new QWidget(this);
  box->setObjectName("FeedbackIntro");
  box->setAttribute(Qt::WA_StyledBackground);
  // The name in the selector holds the background to the box itself; a bare rule would be passed
  // on to the labels and buttons inside.
  box->setStyleSheet(
      QStringLiteral("#FeedbackIntro { background: %1; border-radius: 8px; }").arg(fbRgba(fbAccent(this), 0.09)));
  auto* row = vxm::palettes::paletteRow({9, 9, 9, 9}, 8, box);
  row->addWidget(fbGlyph("bubble.left.and.exclamationmark.bubble.right.fill", 20, box, fbAccent(this)), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  QLabel* title = fbLabel(QStringLiteral("Send us your feedback"), 12, box);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  column->addWidget(title);
  QLabel* text = fbLabel(fbq(feedbackIntroText()), 10.5, box, true);
  text->setObjectName("FeedbackIntroText");
  column->addWidget(text);
  // The forum's address is a user default; without an http(s) one the link is not offered.
  const QUrl forum(fbq(defaults_.string(kFeedbackForumURLKey).value_or("")), QUrl::StrictMode);
  // A missing default becomes an empty string, which is not a valid address. The scheme and host
  // are checked because a click hands the address to the desktop to open. It is read once, while
  // building, so a changed default shows in the next palette made.
  if (forum.isValid() && (forum.scheme() == "http" || forum.scheme() == "https") && !forum.host().isEmpty()) {
    auto* link = new QToolButton(box);
    link->setObjectName("FeedbackForumLink");
    link->setAutoRaise(true);
    link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    link->setIcon(vxm::icons::icon("bubble.left.and.bubble.right", fbAccent(this)));
    link->setText(QStringLiteral("vxm Community Forum"));
    link->setToolTip(QStringLiteral("Open the vxm community forum in your browser"));
    connect(link, &QToolButton::clicked, this, [forum] { QDesktopServices::openUrl(forum); });
    column->addWidget(link, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
  QToolButton* dismiss = fbSymbolButton("xmark", QStringLiteral("Dismiss"), 10, box);
  dismiss->setObjectName("FeedbackIntroDismiss");
  connect(dismiss, &QToolButton::clicked, this, [this] {
    // Stored in the defaults, so the introduction stays hidden in palettes opened later. Defaults
    // do not signal the palette, hence the refresh by hand.
    defaults_.set_boolean(kFeedbackIntroDismissedKey, true);
    refresh();
  });
  row->addWidget(dismiss, 0, Qt::AlignTop);
  return box;
}

QWidget* VXMFeedbackPaletteRoot::buildComposer() {
  auto* box = new QWidget(this);
  auto* column = vxm::palettes::paletteColumn({0, 0, 0, 0}, 5, box);
  composer_ = new VXMComposerTextView(box);
  composer_->setFixedHeight(56);
  composer_->setPlaceholderText(QStringLiteral("Describe a bug or idea\u2026 (Enter to send)"));
  // The field knows nothing of the model; these three callbacks are its way out. The last one
  // returns whether the model took something, and on false the field pastes as text.
  composer_->onSend = [this] { vm_.send(); };
  composer_->onFiles = [this](const std::vector<std::filesystem::path>& files) { vm_.addFiles(files); };
  composer_->onPasteImages = [this] { return vm_.pasteFromPasteboard(); };
  // Runs on each edit, so the model's draft matches the field when refresh compares the two.
  connect(composer_, &QTextEdit::textChanged, this, [this] { vm_.setDraft(composer_->toPlainText().toStdString()); });
  column->addWidget(composer_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  QToolButton* attach = fbSymbolButton("paperclip", QStringLiteral("Attach files\u2026"), 16, box);
  attach->setObjectName("FeedbackAttach");
  connect(attach, &QToolButton::clicked, this, &VXMFeedbackPaletteRoot::showAttachPanel);
  buttons->addWidget(attach);
  QToolButton* paste = fbSymbolButton("doc.on.clipboard", QStringLiteral("Paste image (Ctrl+V)"), 16, box);
  paste->setObjectName("FeedbackPaste");
  connect(paste, &QToolButton::clicked, this, [this] { vm_.pasteFromPasteboard(); });
  buttons->addWidget(paste);
  buttons->addStretch(1);
  sending_ = new QProgressBar(box);
  // An empty range makes the bar a busy indicator, as there is no measure of how far a report has
  // got.
  sending_->setRange(0, 0);
  sending_->setTextVisible(false);
  sending_->setFixedSize(36, 8);
  buttons->addWidget(sending_);
  send_ = new QPushButton(QStringLiteral("Send"), box);
  send_->setDefault(true);
  connect(send_, &QPushButton::clicked, this, [this] { vm_.send(); });
  buttons->addWidget(send_);
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  // Works while the focus is anywhere inside the palette. The button's state is checked because
  // the shortcut does not go through the button, and it carries the rules set in refresh.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (send_->isEnabled()) vm_.send();
  });
  column->addLayout(buttons);
  return box;
}

void VXMFeedbackPaletteRoot::showAttachPanel() {
  QWidget* window = VXMResponderChain::dialogParent();
  std::vector<std::filesystem::path> files;
  // When set, attachPanel stands in for the file dialog and returns the files itself. Cancelling
  // gives an empty list either way, and the model is not called.
  if (attachPanel) {
    files = attachPanel(window);
  } else {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(window, QStringLiteral("Attach Files"), QString(), feedbackAttachFilter());
    for (const QString& f : chosen) files.emplace_back(f.toStdString());
  }
  if (!files.empty()) vm_.addFiles(files);
}

// Makes one line of the conversation: the bubble, its status, any error and, for a failed report,
// the ways to send it again. The row is never updated afterwards; rebuildConversation replaces it
// when something about the entry changes.
QWidget* VXMFeedbackPaletteRoot::messageRow(const VXMFeedbackEntry& e) {
  // An outcome not yet known does not count as failed.
  const bool failed = e.ok == false;
  auto* row = new QWidget(conversation_);
  auto* column = vxm::palettes::paletteColumn({0, 0, 0, 0}, 2, row);
  QLabel* bubble = fbLabel(e.text.empty() ? QStringLiteral("(no text)") : fbq(e.text), 11, row, true);
  bubble->setObjectName("FeedbackBubble");
  bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bubble->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 11px; padding: 6px 9px; }")
                            .arg(fbRgba(fbAccent(this), failed ? 0.45 : 0.9)));
  // A wrapping label keeps its height for its width only without an
  // alignment of its own: a stretch puts it at the trailing edge.
  auto* bubbleRow = new QHBoxLayout;
  bubbleRow->setContentsMargins(0, 0, 0, 0);
  bubbleRow->addStretch(1);
  // Maximum lets the bubble shrink to a short text and wrap a long one, but not grow past its
  // natural width.
  bubble->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  bubbleRow->addWidget(bubble);
  column->addLayout(bubbleRow);

  // The status: the paper clip and the hourglass are drawn (no packaged font has them).
  auto* status = new QWidget(row);
  status->setObjectName("FeedbackStatus");
  status->setAccessibleName(fbq(feedbackStatusLine(e)));
  auto* statusRow = vxm::palettes::paletteRow({0, 0, 0, 0}, 1, status);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  std::string line = feedbackStatusLine(e);
  const std::string clip = "\U0001F4CE", hourglass = "\u23F3 ";
  // A queued report with two pictures is laid out as: clip glyph, "2" with the date and time,
  // hourglass glyph, "queued". The count stays in the text, since the clip character alone is
  // erased.
  if (line.rfind(clip, 0) == 0) {
    statusRow->addWidget(fbGlyph("paperclip", 10, status, secondary));
    line.erase(0, clip.size());
  }
  const auto at = line.find(hourglass);
  // Without an hourglass the position is npos, so this label takes the whole line and the branch
  // below is skipped.
  QLabel* before = fbLabel(fbq(line.substr(0, at)), 9, status);
  before->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusRow->addWidget(before);
  if (at != std::string::npos) {
    statusRow->addWidget(fbGlyph("hourglass", 10, status, secondary));
    statusRow->addWidget(fbLabel(fbq(line.substr(at + hourglass.size())), 9, status));
  }
  column->addWidget(status, 0, Qt::AlignRight);

  if (e.err) {
    QLabel* err = fbLabel(fbq(*e.err), 9.5, row, true);
    err->setObjectName("FeedbackError");
    err->setAlignment(Qt::AlignRight);
    err->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An error can come with a report that has not failed, for example one still waiting; it is
    // then orange instead of red.
    err->setStyleSheet(QStringLiteral("color: %1;").arg(failed ? "red" : "orange"));
    column->addWidget(err);
  }
  // The failed mark is not enough: the model must also still be able to resend the report, or the
  // buttons would have nothing to act on.
  if (failed && vm_.canResend(e.ts)) {
    auto* choices = new QHBoxLayout;
    choices->setSpacing(4);
    choices->addStretch(1);
    // The buttons hold the time stamp by value and look the report up by it when clicked, because
    // the entry belongs to the model's history and may have moved or gone by then.
    const double ts = e.ts;
    auto* retry = new QPushButton(vxm::icons::icon("arrow.clockwise"), QStringLiteral("Retry"), row);
    retry->setObjectName("FeedbackRetry");
    retry->setToolTip(QStringLiteral("Sending failed \u2014 retry with the same text and attachments"));
    connect(retry, &QPushButton::clicked, this, [this, ts] { vm_.resend(ts); });
    choices->addWidget(retry);
    // With no attachments left this would do the same as Retry, so it is not offered.
    if (vm_.hasAttachments(ts)) {
      auto* textOnly = new QPushButton(QStringLiteral("Send text only"), row);
      textOnly->setObjectName("FeedbackTextOnly");
      textOnly->setToolTip(QStringLiteral("Re-send just the message, without the attachments"));
      connect(textOnly, &QPushButton::clicked, this, [this, ts] { vm_.resendTextOnly(ts); });
      choices->addWidget(textOnly);
    }
    auto* again = new QPushButton(vxm::icons::icon("arrow.uturn.backward"), QString(), row);
    again->setObjectName("FeedbackEditAgain");
    again->setToolTip(QStringLiteral("Put this message back in the composer so nothing is lost"));
    connect(again, &QPushButton::clicked, this, [this, ts] { vm_.editAgain(ts); });
    choices->addWidget(again);
    for (QPushButton* b : row->findChildren<QPushButton*>()) {
      vxm::palettes::paletteFontPoints(b, 10);
    }
    column->addLayout(choices);
  }
  return row;
}

void VXMFeedbackPaletteRoot::rebuildConversation() {
  const std::string key = fbHistoryKey(vm_.history());
  // Choices depend on the records too.
  std::string records;
  // Two digits for each entry: "10" can be resent but has no attachments, "11" can be resent with
  // them. Two lines might give "0010". A change here remakes the rows even when the history's JSON
  // is the same.
  for (const auto& e : vm_.history())
    records += (vm_.canResend(e.ts) ? '1' : '0') + std::string(vm_.hasAttachments(e.ts) ? "1" : "0");
  if (key + records == history_key_) return;
  history_key_ = key + records;
  fbClear(conversation_layout_);
  // fbClear took the stretch away with the rows; it must go back in first to keep them at the
  // bottom.
  conversation_layout_->addStretch(1);
  for (const auto& e : vm_.history()) conversation_layout_->addWidget(messageRow(e));
  // Jumps to the bottom when the number of lines changes. A mere change of status leaves the user
  // where they had scrolled to.
  if (vm_.history().size() != shown_lines_ || shown_lines_ == 0) {
    shown_lines_ = vm_.history().size();
    // The range grows once the new rows are laid out: the bottom is kept
    // until then (and until the user scrolls).
    if (shown_lines_ > 0) {
      pin_bottom_ = true;
      // Covers the case where the range does not change afterwards and no signal comes to move the
      // view.
      scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    }
  }
}

// Works in two steps: rows are remade when the set of jobs changes, while progress is written into
// the existing bars on each call. A Cancel button is thus not replaced under the pointer as the
// progress moves.
void VXMFeedbackPaletteRoot::rebuildVideos() {
  if (fbIdsChanged(vm_.videoJobs(), videos_key_)) {
    fbClear(videos_layout_);
    for (const auto& job : vm_.videoJobs()) {
      auto* row = new QWidget(videos_);
      row->setObjectName("FeedbackVideoRow");
      row->setAttribute(Qt::WA_StyledBackground);
      row->setStyleSheet(QStringLiteral("#FeedbackVideoRow { background: %1; border-radius: 6px; }")
                             .arg(fbRgba(fbAccent(this), 0.1)));
      auto* h = vxm::palettes::paletteRow({6, 4, 6, 4}, 6, row);
      h->addWidget(fbGlyph("film", 13, row, fbAccent(this)));
      auto* v = new QVBoxLayout;
      v->setSpacing(2);
      QLabel* name = fbLabel(fbq("Compressing " + job.name + "\u2026"), 10, row);
      name->setObjectName("FeedbackVideoName");
      v->addWidget(name);
      auto* bar = new QProgressBar(row);
      bar->setObjectName("FeedbackVideoProgress");
      bar->setRange(0, 1000);
      bar->setTextVisible(false);
      bar->setFixedHeight(6);
      v->addWidget(bar);
      h->addLayout(v, 1);
      QToolButton* cancel = fbSymbolButton("xmark.circle.fill", QStringLiteral("Stop compressing this video and drop it"), 13, row);
      cancel->setAccessibleName(QStringLiteral("Cancel video compression"));
      // Copied for the button, since the job's place in the model's list does not last as long as
      // the row.
      const std::string id = job.id;
      connect(cancel, &QToolButton::clicked, this, [this, id] { vm_.cancelVideo(id); });
      h->addWidget(cancel);
      videos_layout_->addWidget(row);
    }
  }
  // Rows are made in job order and found in that order, so bar i belongs to job i. The bound on
  // both counts keeps the loop within the shorter one.
  const auto bars = videos_->findChildren<QProgressBar*>("FeedbackVideoProgress");
  for (std::size_t i = 0; i < vm_.videoJobs().size() && i < static_cast<std::size_t>(bars.size()); ++i)
    bars[static_cast<int>(i)]->setValue(static_cast<int>(std::lround(std::clamp(vm_.videoJobs()[i].progress, 0.0, 1.0) * 1000)));
  videos_->setVisible(!vm_.videoJobs().empty());
}

void VXMFeedbackPaletteRoot::rebuildStrip() {
  if (fbIdsChanged(vm_.pending(), strip_key_)) {
    fbClear(strip_layout_);
    // The old counter has just been cleared away with the chips and will be deleted, so the
    // pointer must not keep it.
    counter_ = nullptr;
    for (std::size_t i = 0; i < vm_.pending().size(); ++i) {
      const auto& a = vm_.pending()[i];
      auto* chip = new QToolButton(strip_);
      chip->setObjectName("FeedbackChip");
      chip->setAutoRaise(true);
      chip->setFixedSize(36, 36);
      chip->setIconSize(QSize(36, 36));
      chip->setIcon(QIcon(fbChipPicture(a, this)));
      chip->setToolTip(fbq(feedbackChipTooltip(a)));
      // The chip removes by position. That holds because any change to the list's ids remakes the
      // chips with fresh positions.
      connect(chip, &QToolButton::clicked, this, [this, i] { vm_.removePending(i); });
      strip_layout_->addWidget(chip);
    }
    const std::size_t n = vm_.pending().size();
    counter_ = fbLabel(QStringLiteral("%1/%2").arg(n).arg(maxAttachmentsPerMessage), 10, strip_);
    counter_->setObjectName("FeedbackCounter");
    counter_->setContentsMargins(2, 0, 0, 0);
    counter_->setToolTip(QStringLiteral("%1 of %2 attachments used").arg(n).arg(maxAttachmentsPerMessage));
    // Orange marks the limit as reached, for example when the counter reads 5/5 with a limit of 5.
    counter_->setStyleSheet(n >= maxAttachmentsPerMessage ? QStringLiteral("color: orange;")
                                                          : QStringLiteral("color: palette(placeholder-text);"));
    strip_layout_->addWidget(counter_);
    strip_layout_->addStretch(1);
  }
  strip_->setVisible(!vm_.pending().empty());
}

// Safe to repeat: it reads the model, the defaults and the queue, and sends nothing back to them.
// Changes that arrive together may each call it, and the last call leaves the right picture.
void VXMFeedbackPaletteRoot::refresh() {
  intro_->setVisible(!defaults_.boolean(kFeedbackIntroDismissedKey).value_or(false));
  rebuildConversation();
  rebuildVideos();
  rebuildStrip();
  notice_->setVisible(vm_.attachNotice().has_value());
  notice_text_->setText(fbq(vm_.attachNotice().value_or("")));
  // The model's draft flows into the field (its clearing after a send) without
  // writing back.
  const QString draft = fbq(vm_.draft());
  // While the user types, the draft already equals the text and the field is left alone; setting
  // it again would move the cursor and lose the undo steps.
  if (composer_->toPlainText() != draft) {
    // Without the block, setting the text would call setDraft and could lead back into refresh.
    const QSignalBlocker block(composer_);
    composer_->setPlainText(draft);
    // setPlainText leaves the cursor at the start; at the end the user can go on typing, as when a
    // failed message is put back for editing.
    QTextCursor end = composer_->textCursor();
    end.movePosition(QTextCursor::End);
    composer_->setTextCursor(end);
  }
  QString trimmed = draft.trimmed();
  const bool waiting = !vm_.videoJobs().empty();
  // Needs text other than blanks or at least one attachment, and no video still being compressed,
  // which would otherwise be left out of the report.
  send_->setEnabled((!trimmed.isEmpty() || !vm_.pending().empty()) && !waiting);
  send_->setToolTip(waiting ? QStringLiteral("Waiting for the video to finish compressing") : QStringLiteral("Send this report"));
  const int count = queue_.pendingCount();
  sending_->setVisible(count >= 1);
  // Gives "1 report sending" but "3 reports sending".
  sending_->setToolTip(QStringLiteral("%1 report%2 sending in the background").arg(count).arg(count == 1 ? "" : "s"));
  clear_->setEnabled(!vm_.history().empty());
}

void VXMFeedbackPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The surrounding chrome is looked up from the widget, which is not yet inside it during
  // construction. If a showing finds none, the next one tries again; once installed, the menu is
  // not set twice.
  if (!options_installed_) {
    if (auto* chrome = vxm::palettes::VXMPaletteChromeView::of(this)) {
      chrome->setOptionsItems({clear_});
      options_installed_ = true;
    }
  }
  refresh();
}

void VXMFeedbackPaletteRoot::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!drop_targeted_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fbAccent(this), 2));
  // The pen is 2 wide and drawn half to each side of the line, so moving the line in by 1 keeps
  // the whole outline inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

// Sets up the palette's links to the rest of the application. The body is made by the function
// registered here when the manager asks for it, while the chat and the outbox are shared and exist
// apart from any palette.
void registerFeedbackPalette() {
  // The shared chat loads its history now, before the launch starts the
  // outbox: the outcomes of reports stored by an earlier run reach their lines.
  VXMFeedbackChatVM::shared();
  vxm::palettes::PaletteWindowManager::registerBody("Feedback", [](vxm::palettes::PaletteWindowManager& manager) {
    auto* root =
        new VXMFeedbackPaletteRoot(VXMFeedbackChatVM::shared(), VXMFeedbackQueue::shared(), manager.defaults());
    // The composer is the receiver, so Qt drops the connection when the palette is destroyed, and
    // a focus request then reaches no dead field.
    QObject::connect(&manager, &vxm::palettes::PaletteWindowManager::feedbackComposerFocus, root->composer(),
                     &VXMComposerTextView::grabFocus);
    return static_cast<QWidget*>(root);
  });
  // Goes straight to the shared chat, so files dropped elsewhere can be attached without a palette
  // being open.
  vxmSetFeedbackDropHandler([](const QMimeData& data) { return VXMFeedbackChatVM::shared().handleDrop(data); });
  registerFeedbackWindowAction();
}

}  // namespace vxm::feedback
