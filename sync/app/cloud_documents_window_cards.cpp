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
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "app/icons/icon_lookup.h"
#include "app/shell/splash_recent_row.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"

namespace {

const QColor kCloudCardRed(255, 59, 48);

// The card's picture: white ground, the thumbnail or a symbol, the badge, the download bar.
class VXMCloudCardThumbnail : public QWidget {
 public:
  VXMCloudCardThumbnail(const vsync::QuendrixDocument& doc, const VXMCloudCardFacts& facts, QWidget* parent)
      : QWidget(parent), facts_(facts) {
    setFixedHeight(74);
    image_ = cloudThumbnailImage(doc);
    if (image_.isNull()) symbol_ = doc.localURL ? "doc.richtext" : "icloud";
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 5, 5);
    p.setClipPath(shape);
    p.setOpacity(facts_.thumbnailOpacity);
    p.fillPath(shape, Qt::white);
    if (!image_.isNull()) {
      const QRectF inner = r.adjusted(3, 3, -3, -3);
      const QSizeF s = QSizeF(image_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(inner.center() - QPointF(s.width() / 2, s.height() / 2), s), image_);
    } else {
      vxm::icons::icon(symbol_, QColor(0, 0, 0, 66)).paint(&p, QRect(width() / 2 - 12, height() / 2 - 12, 24, 24));
    }
    p.setOpacity(1);
    if (facts_.badgeSymbol) {
      const QRectF badge(r.right() - 4 - 18, r.top() + 4, 18, 18);
      QColor ground = palette().color(QPalette::Base);
      ground.setAlphaF(0.9f);
      p.setPen(Qt::NoPen);
      p.setBrush(ground);
      p.drawEllipse(badge);
      const QColor ink = facts_.errorText ? kCloudCardRed : palette().color(QPalette::PlaceholderText);
      vxm::icons::icon(*facts_.badgeSymbol, ink).paint(&p, badge.adjusted(3, 3, -3, -3).toRect());
    }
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

VXMSyncedDocumentCard::VXMSyncedDocumentCard(const vsync::QuendrixDocument& doc, VXMCloudOpenHandler onOpen,
                                             QWidget* parent)
    : QWidget(parent), doc_(doc), facts_(VXMCloudCardFacts::of(VXMQuendrixSync::shared(), doc)) {
  setObjectName(QString::fromStdString(doc_.id.uuidString()));
  setFixedWidth(104);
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
  picture->addStretch(1);
  if (facts_.downloading) {
    auto* bar = new QProgressBar(thumb);
    bar->setTextVisible(false);
    bar->setFixedHeight(5);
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
  name->setText(name->fontMetrics().elidedText(QString::fromStdString(doc_.name), Qt::ElideMiddle, 90));
  const QDateTime now = QDateTime::currentDateTime();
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
  button_->setMinimumHeight(74 + 7 * 2 + 40);
  connect(button_, &QPushButton::clicked, this, [this, open = std::move(onOpen)] {
    if (VXMQuendrixSync::shared().isDownloading(doc_)) return;
    if (open) open(doc_);
  });
  outer->addWidget(button_);

  if (facts_.downloading) {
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
    connect(&sync, signal, this, [this] { reload(); });
  reload();
}

void VXMSyncedDevicesSection::reload() {
  banners_->reload();
  while (QLayoutItem* item = groups_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  titles_.clear();
  for (const VXMSyncDeviceGroup& g : VXMQuendrixSync::shared().deviceGroups()) {
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    auto* symbol = new QLabel(group);
    symbol->setPixmap(vxm::icons::icon(g.symbol, palette().color(QPalette::PlaceholderText)).pixmap(13, 13));
    const std::string title = g.isThisMac ? "This computer" : g.name;
    auto* name = new QLabel(tr(title.c_str()), group);
    name->setObjectName(QStringLiteral("group"));
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    name->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(symbol);
    header->addWidget(name);
    if (g.isThisMac && !g.name.empty()) {
      auto* machine = new QLabel(QString::fromStdString(g.name), group);
      machine->setObjectName(QStringLiteral("machine"));
      machine->setForegroundRole(QPalette::PlaceholderText);
      header->addWidget(machine);
    }
    header->addStretch(1);
    auto* count = new QLabel(QLocale().toString(qlonglong(g.documents.size())), group);
    count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(count);
    column->addLayout(header);
    auto* strip = new QScrollArea(group);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto* cards = new QWidget(strip);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(8);
    for (const vsync::QuendrixDocument& d : g.documents)
      row->addWidget(new VXMSyncedDocumentCard(d, onOpen_, cards), 0, Qt::AlignTop);
    row->addStretch(1);
    strip->setWidget(cards);
    strip->setMinimumHeight(74 + 14 + 44);
    column->addWidget(strip);
    groups_->addWidget(group);
    titles_.push_back(title);
  }
}

std::vector<std::string> VXMSyncedDevicesSection::groupTitles() const { return titles_; }

std::vector<VXMSyncedDocumentCard*> VXMSyncedDevicesSection::cards() const {
  std::vector<VXMSyncedDocumentCard*> out;
  for (int i = 0; i < groups_->count(); ++i)
    if (QWidget* g = groups_->itemAt(i)->widget())
      for (VXMSyncedDocumentCard* c : g->findChildren<VXMSyncedDocumentCard*>()) out.push_back(c);
  return out;
}
