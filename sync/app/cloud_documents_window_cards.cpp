// The devices section: the banners and one strip of document cards per device.
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "app/icons/icon_lookup.h"
#include "app/shell/splash_recent_row.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"

namespace {

// Shared by the badge ink and the card's border, so both marks of a failed document have the same
// red.
const QColor kCloudCardRed(255, 59, 48);

// The card's picture: white ground, the thumbnail or a symbol, the badge, the download bar.
class VXMCloudCardThumbnail : public QWidget {
 public:
  // The image and the facts are taken once, here, and painting asks the sync nothing. A newer
  // thumbnail or state therefore shows only when the strip replaces the whole card.
  VXMCloudCardThumbnail(const vsync::QuendrixDocument& doc, const VXMCloudCardFacts& facts, QWidget* parent)
      : QWidget(parent), facts_(facts) {
    setFixedHeight(74);
    image_ = cloudThumbnailImage(doc);
    // The symbol is chosen only when no thumbnail loaded, and it tells a local document from one
    // without a local copy.
    if (image_.isNull()) symbol_ = doc.localURL ? "doc.richtext" : "icloud";
    // The picture lies on the card's button and would swallow clicks. The attribute covers its
    // children too, so a click on the download bar also reaches the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel outline on whole pixels, which keeps its straight
    // edges sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 5, 5);
    p.setClipPath(shape);
    // The opacity dims the white ground as well as the picture. It goes back to 1 before the badge
    // and the outline, which stay at full strength on a dimmed card.
    p.setOpacity(facts_.thumbnailOpacity);
    p.fillPath(shape, Qt::white);
    if (!image_.isNull()) {
      const QRectF inner = r.adjusted(3, 3, -3, -3);
      // Fits the picture whole, enlarging small ones. In a 90 by 74 tile the inner area is 83 by
      // 67, so a 200 by 100 image is drawn at 83 by 41.5, centred.
      const QSizeF s = QSizeF(image_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(inner.center() - QPointF(s.width() / 2, s.height() / 2), s), image_);
    } else {
      vxm::icons::icon(symbol_, QColor(0, 0, 0, 66)).paint(&p, QRect(width() / 2 - 12, height() / 2 - 12, 24, 24));
    }
    p.setOpacity(1);
    if (facts_.badgeSymbol) {
      // An 18 pixel disc, 4 in from the top right corner of the outline. The symbol inside it gets
      // 12 by 12 after the inset of 3.
      const QRectF badge(r.right() - 4 - 18, r.top() + 4, 18, 18);
      QColor ground = palette().color(QPalette::Base);
      ground.setAlphaF(0.9f);
      p.setPen(Qt::NoPen);
      p.setBrush(ground);
      p.drawEllipse(badge);
      const QColor ink = facts_.errorText ? kCloudCardRed : palette().color(QPalette::PlaceholderText);
      vxm::icons::icon(*facts_.badgeSymbol, ink).paint(&p, badge.adjusted(3, 3, -3, -3).toRect());
    }
    // The clip follows the same path as the outline and would cut away the outer half of the pen,
    // so it ends first.
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }

 private:
  VXMCloudCardFacts facts_;
  QImage image_;
  std::string symbol_;
};

}  // namespace

// Builds the card for one moment of the sync state. Nothing here listens for changes: the strip's
// place() compares document() and facts() with the current ones and makes a new card when either
// differs. An empty onOpen is allowed, and the strip's height probe relies on that.
VXMSyncedDocumentCard::VXMSyncedDocumentCard(const vsync::QuendrixDocument& doc, VXMCloudOpenHandler onOpen,
                                             QWidget* parent)
    : QWidget(parent), doc_(doc), facts_(VXMCloudCardFacts::of(VXMQuendrixSync::shared(), doc)) {
  setObjectName(QString::fromStdString(doc_.id.uuidString()));
  setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  button_ = new QPushButton(this);
  button_->setFlat(true);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setToolTip(QString::fromStdString(facts_.tooltip));
  button_->setAccessibleName(QString::fromStdString(doc_.name));
  auto* column = new QVBoxLayout(button_);
  column->setContentsMargins(7, 7, 7, 7);
  column->setSpacing(4);
  auto* thumb = new VXMCloudCardThumbnail(doc_, facts_, button_);
  auto* picture = new QVBoxLayout(thumb);
  picture->setContentsMargins(5, 0, 5, 4);
  // The stretch pushes the bar to the lower edge of the picture; as a child widget it is painted
  // over the picture.
  picture->addStretch(1);
  if (facts_.downloading) {
    auto* bar = new QProgressBar(thumb);
    bar->setTextVisible(false);
    bar->setFixedHeight(5);
    // A fraction of 0.5 sets the bar to 500 of 1000. An unknown or zero fraction takes the other
    // branch, where the range 0 to 0 makes Qt show a busy bar.
    if (facts_.downloadFraction && *facts_.downloadFraction > 0) {
      bar->setRange(0, 1000);
      bar->setValue(int(*facts_.downloadFraction * 1000));
    } else {
      bar->setRange(0, 0);
    }
    picture->addWidget(bar);
    hasBar_ = true;
  }
  column->addWidget(thumb);
  auto* name = new QLabel(button_);
  QFont bold = name->font();
  bold.setWeight(QFont::DemiBold);
  name->setFont(bold);
  // The limit of 90 is the card's width of 104 less the two margins of 7. The bold font must be
  // set before this, as the text is measured with it.
  name->setText(name->fontMetrics().elidedText(QString::fromStdString(doc_.name), Qt::ElideMiddle, 90));
  const QDateTime now = QDateTime::currentDateTime();
  // The document's time is in seconds and Qt takes milliseconds. The text is made once, with the
  // present moment passed in, and stays until the card is replaced.
  const QDateTime when =
      QDateTime::fromMSecsSinceEpoch(qint64(doc_.modifiedAt.since1970 * 1000.0)).toLocalTime();
  auto* date = new QLabel(VXMSplashRecentRow::dateText(when, now), button_);
  QFont small = date->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  date->setFont(small);
  date->setForegroundRole(QPalette::PlaceholderText);
  for (QLabel* l : {name, date}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(l);
  }
  // A push button takes its size hint from its own text and icon, not from a layout placed on it.
  // The height is therefore given by hand: picture, two margins, and 40 for the two text lines and
  // their spacing.
  button_->setMinimumHeight(74 + 7 * 2 + 40);
  // Asks the sync at the click instead of reading facts_, because redraws are put off to the next
  // turn and a download may have begun since this card was made.
  connect(button_, &QPushButton::clicked, this, [this, open = std::move(onOpen)] {
    if (VXMQuendrixSync::shared().isDownloading(doc_)) return;
    if (open) open(doc_);
  });
  outer->addWidget(button_);

  if (facts_.downloading) {
    // A child of the card, not of the button, and raised above it, so a click here cancels without
    // also opening the document. It is in no layout, hence the fixed position over the picture's
    // top left corner.
    cancel_ = new QToolButton(this);
    cancel_->setAutoRaise(true);
    cancel_->setIcon(vxm::icons::icon("xmark.circle.fill"));
    cancel_->setIconSize(QSize(12, 12));
    cancel_->setToolTip(tr("Cancel the download"));
    cancel_->setAccessibleName(tr("Cancel the download"));
    cancel_->move(10, 10);
    cancel_->raise();
    connect(cancel_, &QToolButton::clicked, this, [id = doc_.id] { VXMQuendrixSync::shared().cancelDownload(id); });
  }
}

QColor VXMSyncedDocumentCard::borderColor() const {
  return facts_.errorText ? kCloudCardRed : palette().color(QPalette::Mid);
}

// Paints the tinted ground and the border behind the flat button, which lets them show through.
void VXMSyncedDocumentCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  QColor ground = palette().color(QPalette::WindowText);
  ground.setAlphaF(0.05f);
  p.fillPath(shape, ground);
  p.setPen(QPen(borderColor(), 1));
  p.drawPath(shape);
}

VXMSyncedDocumentStrip::VXMSyncedDocumentStrip(VXMCloudOpenHandler onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The lane must keep the size setDocuments() gives it. If the scroll area sized it, the lane,
  // which has no layout or minimum size, would shrink to the viewport and nothing would scroll.
  scroll_->setWidgetResizable(false);
  lane_ = new QWidget(scroll_);
  scroll_->setWidget(lane_);
  column->addWidget(scroll_);
  // The cards' height, from one card laid out once (they are all alike).
  static const int height = [] {
    // The probe has no parent and is never shown. The result is static, so just the first strip
    // pays for it.
    VXMSyncedDocumentCard probe(vsync::QuendrixDocument{}, {});
    return probe.sizeHint().height();
  }();
  cardHeight_ = height;
  // Leaves room for the horizontal scroll bar under the cards, so that it does not cover their
  // lower edge.
  scroll_->setMinimumHeight(std::max(74 + 14 + 44, cardHeight_ + 2 + scroll_->horizontalScrollBar()->sizeHint().height()));
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
}

void VXMSyncedDocumentStrip::setDocuments(std::vector<vsync::QuendrixDocument> documents) {
  documents_ = std::move(documents);
  const int n = int(documents_.size());
  const int step = VXMSyncedDocumentCard::kWidth + VXMSyncedDocumentCard::kSpacing;
  // There is no gap after the last card: 3 cards take 3 * 112 - 8 = 328. For an empty list the sum
  // is -8, which the max turns into 0.
  lane_->resize(std::max(0, n * step - VXMSyncedDocumentCard::kSpacing), cardHeight_ + 2);
  place();
}

void VXMSyncedDocumentStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Brings the existing cards in line with the scroll position and the list. It runs on scrolling,
// resizing and each new list, and creates or drops cards only where needed. Cards are found by
// document id, so a list must hold each id once.
void VXMSyncedDocumentStrip::place() {
  const int step = VXMSyncedDocumentCard::kWidth + VXMSyncedDocumentCard::kSpacing;
  // A strip not laid out yet counts as a window's width.
  const int view = scroll_->viewport()->width() > 1 ? scroll_->viewport()->width() : 720;
  const int left = scroll_->horizontalScrollBar()->value();
  const int n = int(documents_.size());
  // With a view of 720 and a step of 112, scroll position 0 gives cards 0 to 12, and position 2000
  // gives 11 to 30. An empty list makes last -1, so the loop does not run and the cards left from
  // before are dropped.
  const int first = std::max(0, (left - view) / step);
  const int last = std::min(n - 1, (left + 2 * view) / step);
  // Cards still wanted move from made_ to keep. What remains in made_ after the loop has scrolled
  // far away or lost its document.
  std::map<vsync::UUID, VXMSyncedDocumentCard*> keep;
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  for (int i = first; i <= last; ++i) {
    const vsync::QuendrixDocument& doc = documents_[std::size_t(i)];
    VXMSyncedDocumentCard* card = nullptr;
    if (auto it = made_.find(doc.id); it != made_.end()) {
      card = it->second;
      made_.erase(it);
      // The facts are compared as well, since a download or an error changes the sync state while
      // the document itself stays equal.
      if (!(card->document() == doc) || !(card->facts() == VXMCloudCardFacts::of(sync, doc))) {
        // Out of view at once, deleted once its own click (if that asked for the redraw) returned.
        card->hide();
        card->deleteLater();
        card = nullptr;
      }
    }
    if (!card) {
      card = new VXMSyncedDocumentCard(doc, onOpen_, lane_);
      card->resize(VXMSyncedDocumentCard::kWidth, cardHeight_);
      // A child added to a parent that is already visible stays hidden until it is shown.
      card->show();
    }
    // Kept cards are moved too, because a new list may have given their document another index.
    card->move(i * step, 0);
    keep[doc.id] = card;
  }
  for (auto& [id, card] : made_) {
    card->hide();
    card->deleteLater();
  }
  made_ = std::move(keep);
}

// The map is ordered by id, not by place. Each card's x is its index times the step, so sorting by
// x restores the order of the documents.
std::vector<VXMSyncedDocumentCard*> VXMSyncedDocumentStrip::cards() const {
  std::vector<std::pair<int, VXMSyncedDocumentCard*>> placed;
  for (const auto& [id, card] : made_) placed.emplace_back(card->x(), card);
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<VXMSyncedDocumentCard*> out;
  for (const auto& [x, card] : placed) out.push_back(card);
  return out;
}

VXMSyncedDevicesSection::VXMSyncedDevicesSection(VXMCloudOpenHandler onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("synced_devices"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  banners_ = new VXMCloudBanners(true, this);
  column->addWidget(banners_);
  groups_ = new QVBoxLayout;
  groups_->setSpacing(8);
  column->addLayout(groups_);
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  for (auto signal : {&VXMQuendrixSync::deviceGroupsChanged, &VXMQuendrixSync::documentsChanged,
                      &VXMQuendrixSync::errorsChanged, &VXMQuendrixSync::quotaExceededChanged,
                      &VXMQuendrixSync::heldDeletionsChanged, &VXMQuendrixSync::generalErrorChanged,
                      &VXMQuendrixSync::openingChanged, &VXMQuendrixSync::downloadFractionsChanged})
    connect(&sync, signal, this, [this] { scheduleReload(); });
  // The first fill runs directly, so the section has its groups as soon as it is constructed.
  reload();
}

// One download can publish many changes in a row. The first one starts a zero timer and the others
// find the flag set, so a single redraw covers them all.
void VXMSyncedDevicesSection::scheduleReload() {
  if (reloadScheduled_) return;
  reloadScheduled_ = true;
  QPointer<VXMSyncedDevicesSection> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before the redraw, so a change published while it runs can still schedule another.
    self->reloadScheduled_ = false;
    self->reload();
  });
}

// Works in two steps: the group widgets are rebuilt only if the ids or their order changed, then
// every group gets its current texts and documents. Keeping the widgets also keeps each strip's
// scroll position and its unchanged cards.
void VXMSyncedDevicesSection::reload() {
  ++reloads_;
  banners_->reload();
  const std::vector<VXMSyncDeviceGroup>& groups = VXMQuendrixSync::shared().deviceGroups();
  // The same groups in the same order keep their widgets; others are made again.
  bool same = groups.size() == shown_.size();
  for (std::size_t i = 0; same && i < groups.size(); ++i) same = groups[i].id == shown_[i].id;
  if (!same) {
    for (Group& g : shown_) {
      // Deletion waits for the event loop, so the old box leaves the layout and is hidden now;
      // otherwise it would share the space with the new ones.
      groups_->removeWidget(g.box);
      g.box->hide();
      g.box->deleteLater();
    }
    shown_.clear();
    for (const VXMSyncDeviceGroup& dg : groups) {
      Group g;
      g.id = dg.id;
      g.box = new QWidget(this);
      auto* column = new QVBoxLayout(g.box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(5);
      auto* header = new QHBoxLayout;
      header->setSpacing(5);
      g.symbol = new QLabel(g.box);
      g.name = new QLabel(g.box);
      g.name->setObjectName(QStringLiteral("group"));
      QFont bold = g.name->font();
      bold.setWeight(QFont::DemiBold);
      g.name->setFont(bold);
      g.name->setForegroundRole(QPalette::PlaceholderText);
      header->addWidget(g.symbol);
      header->addWidget(g.name);
      // The header of this computer has a fixed title, so the machine's own name gets a separate
      // label. For other devices the pointer stays null, which the update below checks.
      if (dg.isThisMac) {
        g.machine = new QLabel(g.box);
        g.machine->setObjectName(QStringLiteral("machine"));
        g.machine->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(g.machine);
      }
      header->addStretch(1);
      g.count = new QLabel(g.box);
      g.count->setForegroundRole(QPalette::PlaceholderText);
      header->addWidget(g.count);
      column->addLayout(header);
      g.strip = new VXMSyncedDocumentStrip(onOpen_, g.box);
      column->addWidget(g.strip);
      groups_->addWidget(g.box);
      shown_.push_back(g);
    }
  }
  titles_.clear();
  // Indexing shown_ by i holds because both lists now have the same ids in the same order.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const VXMSyncDeviceGroup& dg = groups[i];
    Group& g = shown_[i];
    g.symbol->setPixmap(vxm::icons::icon(dg.symbol, palette().color(QPalette::PlaceholderText)).pixmap(13, 13));
    const std::string title = dg.isThisMac ? "This computer" : dg.name;
    g.name->setText(tr(title.c_str()));
    if (g.machine) {
      g.machine->setText(QString::fromStdString(dg.name));
      g.machine->setVisible(!dg.name.empty());
    }
    // Counts all the documents of the device, not the cards that exist.
    g.count->setText(QLocale().toString(qlonglong(dg.documents.size())));
    g.strip->setDocuments(dg.documents);
    // Keeps the title before translation, so groupTitles() does not depend on the interface
    // language.
    titles_.push_back(title);
  }
}

std::vector<std::string> VXMSyncedDevicesSection::groupTitles() const { return titles_; }

std::vector<VXMSyncedDocumentStrip*> VXMSyncedDevicesSection::strips() const {
  std::vector<VXMSyncedDocumentStrip*> out;
  for (const Group& g : shown_) out.push_back(g.strip);
  return out;
}

std::vector<VXMSyncedDocumentCard*> VXMSyncedDevicesSection::cards() const {
  std::vector<VXMSyncedDocumentCard*> out;
  for (const Group& g : shown_)
    for (VXMSyncedDocumentCard* c : g.strip->cards()) out.push_back(c);
  return out;
}
