// The pieces of the cloud views: the facts a row or a card shows, the
// thumbnail cache and tile, and the banners.
#include <QAbstractButton>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/icons/icon_lookup.h"
#include "app/shell/splash_recent_row.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"

namespace {

using BytesKind = vsync::QuendrixDocumentBytesState::Kind;

QDateTime cloudPartsDateTime(const cloud::Date& d) {
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(d.since1970 * 1000.0))).toLocalTime();
}

std::optional<std::string> cloudPartsErrorText(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc) {
  const auto it = sync.errors().find(doc.id);
  if (it == sync.errors().end()) return std::nullopt;
  return it->second;
}

const char* const kCloudNewerWaiting =
    "A newer version from another computer is waiting: it is applied when you save or close the document.";

}  // namespace

// ---- facts ----------------------------------------------------------------------------------------

std::string VXMCloudRowFacts::byteCountText(std::int64_t bytes) {
  // Counts in thousands with one decimal, written in the way of the user's locale: 1500000 gives
  // 1.5 MB where the locale uses a point.
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

// The first test that applies decides, so the order is a ranking: a removal hides everything else,
// a running download hides the state of the bytes, and the questions about uploading come last. A
// document with its bytes here and nothing pending ends at Synced.
std::string VXMCloudRowFacts::statusWordsOf(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc) {
  if (sync.removing().count(doc.id)) return "Removing…";
  if (sync.isDownloading(doc)) {
    const std::optional<double> f = sync.downloadFraction(doc);
    // Rounded down, so 0.456 gives 45%. A fraction that is missing or still 0 gives the word
    // without a number.
    if (f && *f > 0) return "Downloading " + std::to_string(int(std::floor(*f * 100))) + "%";
    return "Downloading";
  }
  switch (doc.bytesState.kind) {
    case BytesKind::cloudOnly:
      return "In the Cloud";
    case BytesKind::remoteChangeWaiting:
      return "Newer version waiting";
    case BytesKind::downloading:  // isDownloading answered it
    case BytesKind::local:
      break;
  }
  if (!doc.hasPendingUpload) return "Synced";
  const std::optional<double> up = sync.uploadFraction(doc);
  // Asked before the quota, so an upload that is 90% done or more keeps this text even while the
  // storage is reported full.
  if (up && *up >= 0.9) return "Uploading — almost done";
  if (sync.quotaExceeded()) return "Waiting for cloud space";
  return "Uploading";
}

VXMCloudRowFacts VXMCloudRowFacts::of(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc,
                                      const cloud::Date& now) {
  VXMCloudRowFacts f;
  f.downloading = sync.isDownloading(doc);
  f.downloadFraction = sync.downloadFraction(doc);
  f.errorText = cloudPartsErrorText(sync, doc);
  f.statusWords = statusWordsOf(sync, doc);
  f.detailLine = VXMSplashRecentRow::dateText(cloudPartsDateTime(doc.modifiedAt), cloudPartsDateTime(now))
                     .toStdString() +
                 " · " + f.statusWords + " · " + byteCountText(doc.byteSize);

  f.tooltip = doc.relativePath;
  if (!doc.lastModifiedOnDevice.empty()) f.tooltip += "\nLast changed on " + doc.lastModifiedOnDevice;
  if (doc.bytesState.kind == BytesKind::cloudOnly && !f.downloading) f.tooltip += "\nClick to download and open.";
  if (doc.bytesState.kind == BytesKind::remoteChangeWaiting) f.tooltip += std::string("\n") + kCloudNewerWaiting;

  // A running download ranks above an error here and sets an indicator in place of a symbol. The
  // card facts test the error first, so a document with an error that downloads again gets
  // different marks from the two.
  if (f.downloading) {
    f.indicator = f.downloadFraction && *f.downloadFraction > 0 ? Indicator::determinate : Indicator::indeterminate;
  } else if (f.errorText) {
    f.symbol = "exclamationmark.icloud";
  } else {
    switch (doc.bytesState.kind) {
      case BytesKind::local:
      case BytesKind::downloading:
        f.symbol = doc.hasPendingUpload ? "icloud.and.arrow.up" : "checkmark.icloud";
        break;
      case BytesKind::cloudOnly:
        f.symbol = "icloud.and.arrow.down";
        break;
      case BytesKind::remoteChangeWaiting:
        f.symbol = "arrow.triangle.2.circlepath.icloud";
        break;
    }
  }
  f.symbolIsRed = f.errorText.has_value();

  f.menu.push_back({doc.localURL ? "Open" : "Download and Open", MenuItem::Action::open});
  if (doc.localURL) f.menu.push_back({"Show in File Manager", MenuItem::Action::reveal});
  // The menu ends early so that a removal under way cannot be asked for again from here.
  if (sync.removing().count(doc.id)) return f;  // its removal under way
  f.menu.push_back({"", MenuItem::Action::none});
  f.menu.push_back({"Remove from Cloud…", MenuItem::Action::remove});
  return f;
}

// Boils the same state down to one badge, a tooltip and an opacity. The badge tests run from error
// to pending upload and the first that applies wins; a document that is here, sent and without an
// error gets none.
VXMCloudCardFacts VXMCloudCardFacts::of(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc) {
  VXMCloudCardFacts f;
  f.downloading = sync.isDownloading(doc);
  f.downloadFraction = sync.downloadFraction(doc);
  f.errorText = cloudPartsErrorText(sync, doc);
  if (f.errorText)
    f.badgeSymbol = "exclamationmark.icloud";
  else if (f.downloading)
    f.badgeSymbol = "icloud.and.arrow.down";
  else if (doc.bytesState.kind == BytesKind::cloudOnly)
    f.badgeSymbol = "icloud";
  else if (doc.bytesState.kind == BytesKind::remoteChangeWaiting)
    f.badgeSymbol = "arrow.triangle.2.circlepath.icloud";
  else if (doc.hasPendingUpload)
    f.badgeSymbol = "icloud.and.arrow.up";

  f.tooltip = doc.name;
  if (f.errorText) f.tooltip += "\n" + *f.errorText;
  // Asked together with f.downloading below, since isDownloading can be true while the kind still
  // says cloudOnly.
  const bool cloudOnly = doc.bytesState.kind == BytesKind::cloudOnly;
  if (doc.bytesState.kind == BytesKind::remoteChangeWaiting)
    f.tooltip += std::string("\n") + kCloudNewerWaiting;
  else if ((cloudOnly && f.downloading) || doc.bytesState.kind == BytesKind::downloading)
    f.tooltip += "\nDownloading…";
  else if (cloudOnly)
    f.tooltip += "\nIn the Cloud (" + VXMCloudRowFacts::byteCountText(doc.byteSize) + ") — click to download and open.";
  else if (doc.hasPendingUpload)
    f.tooltip += sync.quotaExceeded() ? "\nWaiting for cloud space…" : "\nUploading…";
  f.thumbnailOpacity = !doc.localURL && !f.downloading ? 0.7 : 1;
  return f;
}

// When sync has no cloud or no account to work with, the status line explains the empty list
// better than a hint to move documents there would.
std::string cloudEmptyListText(const VXMQuendrixSync& sync) {
  using K = vsync::SyncActivity::Kind;
  if (sync.activity().kind == K::unavailable || sync.activity().kind == K::waitingForAccount) return sync.statusText();
  return "No documents in the Cloud yet. Use File ▸ Move to Cloud… on an open PDF.";
}

// ---- thumbnails -----------------------------------------------------------------------------------

namespace {

std::map<std::string, QImage>& cloudThumbnailCache() {
  static std::map<std::string, QImage> cache;
  return cache;
}

}  // namespace

// The key joins path and modification time, so a thumbnail written anew at the same path misses
// the cache and is read again; the entry under the old time stays until the cache is emptied. A
// document without a thumbnail, or with one that cannot be read, gives a null image.
QImage cloudThumbnailImage(const vsync::QuendrixDocument& doc) {
  if (!doc.thumbnailURL) return {};
  const QString path = QString::fromStdString(doc.thumbnailURL->string());
  const QFileInfo info(path);
  const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
  // Seconds since 1 January 2001, as the key's date part.
  const double seconds =
      modified.isValid() ? double(modified.toMSecsSinceEpoch()) / 1000.0 - 978307200.0 : 0.0;
  const std::string key = doc.thumbnailURL->string() + "@" + std::to_string(seconds);
  auto& cache = cloudThumbnailCache();
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  // Read no larger than the views draw it (a card's picture at twice its
  // size): a full cache then holds a few MB, not a few dozen.
  QImageReader reader(path);
  constexpr int kLongest = 192;
  const QSize full = reader.size();
  // Has to be set before read(), so that the large picture is not handed out in full. 1200 by 1600
  // becomes 144 by 192; a picture whose longer side is 192 or less is not enlarged.
  if (full.isValid() && std::max(full.width(), full.height()) > kLongest)
    reader.setScaledSize(full.scaled(kLongest, kLongest, Qt::KeepAspectRatio));
  QImage image = reader.read();
  // A failed read is not cached, so a later call tries the file again.
  if (image.isNull()) return {};
  // The whole map is dropped instead of single old entries. The test runs before the insertion, so
  // the map reaches 129 entries at most: at 128 one more still goes in, at 129 it is cleared
  // first.
  if (cache.size() > 128) cache.clear();
  cache.emplace(key, image);
  return image;
}

std::size_t cloudThumbnailCacheCount() { return cloudThumbnailCache().size(); }
void cloudThumbnailCacheClear() { cloudThumbnailCache().clear(); }

// The picture is looked up once, here, so a thumbnail that changes later needs a new tile. The
// symbol is set only when there is no picture, which is the same test paintEvent makes.
VXMCloudThumbnailTile::VXMCloudThumbnailTile(const vsync::QuendrixDocument& doc, int side, QWidget* parent)
    : QWidget(parent), side_(side) {
  setObjectName(QStringLiteral("thumbnail"));
  setFixedSize(side, side);
  image_ = cloudThumbnailImage(doc);
  if (image_.isNull()) symbol_ = doc.localURL ? QStringLiteral("doc.richtext") : QStringLiteral("icloud");
  opacity_ = doc.localURL ? 1.0 : 0.7;
}

void VXMCloudThumbnailTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity_);
  // Inset by half a pixel, so the outline of width 1 drawn along this rectangle is not cut at the
  // widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, 5, 5);
  p.setClipPath(shape);
  p.fillPath(shape, palette().color(QPalette::Base));
  if (!image_.isNull()) {
    const QRectF inner = r.adjusted(1, 1, -1, -1);
    // Keeps the proportions: in a tile of side 44 the inner square is 41 wide, so a picture of 144
    // by 192 is drawn at 30.75 by 41, centred.
    QSizeF s = QSizeF(image_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(inner.center() - QPointF(s.width() / 2, s.height() / 2), s), image_);
  } else {
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.26f);
    const QIcon icon = vxm::icons::icon(symbol_.toStdString(), faint);
    // Integer arithmetic: side 44 gives a symbol of 20 pixels, side 88 one of 32. The added 8
    // favours small tiles.
    const int s = 12 * side_ / 44 + 8;
    icon.paint(&p, QRect(width() / 2 - s / 2, height() / 2 - s / 2, s, s));
  }
  // The clip follows the same path as the outline and would cut away its outer half, so it ends
  // first.
  p.setClipping(false);
  QPen pen(palette().color(QPalette::Mid));
  pen.setWidthF(1);
  p.setPen(pen);
  p.drawPath(shape);
}

// ---- banners --------------------------------------------------------------------------------------

VXMCloudBanners::VXMCloudBanners(bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("banners"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(compact ? 8 : 4);
  reload();
}

namespace {

// The object name is also the selector of the style sheet, which keeps the tint on the frame and
// off the labels and buttons inside. reload casts the layout, so it has to stay a QVBoxLayout.
QWidget* cloudBannerFrame(QWidget* parent, const char* name) {
  auto* frame = new QWidget(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setStyleSheet(QStringLiteral("#%1 { background: rgba(255, 149, 0, 31); border-radius: 8px; }")
                           .arg(QString::fromLatin1(name)));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(5);
  return frame;
}

QWidget* cloudBannerTitle(QWidget* parent, const char* symbol, const QString& title) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* icon = new QLabel(line);
  icon->setPixmap(vxm::icons::icon(symbol, QColor(255, 149, 0)).pixmap(16, 16));
  auto* text = new QLabel(title, line);
  text->setObjectName(QStringLiteral("title"));
  text->setWordWrap(true);
  QFont f = text->font();
  f.setWeight(QFont::DemiBold);
  text->setFont(f);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text, 1);
  return line;
}

QLabel* cloudBannerCaption(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  label->setFont(f);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QPushButton* cloudBannerButton(QWidget* parent, const QString& title, const QString& help, bool compact) {
  auto* b = new QPushButton(title, parent);
  b->setToolTip(help);
  if (compact) {
    QFont f = b->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    b->setFont(f);
    b->setProperty("controlSize", QStringLiteral("small"));
  }
  return b;
}

}  // namespace

// Takes down every banner and builds those that apply now, in the fixed order storage, held
// deletions, general error. Nothing is updated in place, so it has to run again after a change of
// the sync state.
void VXMCloudBanners::reload() {
  // takeAt hands the item over, so it is deleted here. Its widget is only hidden and left to
  // deleteLater, because the rebuild may come from a click on a button inside that very banner,
  // which must outlive its own signal.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  shown_.clear();
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();

  if (sync.quotaExceeded()) {
    QWidget* frame = cloudBannerFrame(this, "storage");
    // cloudBannerFrame gave the frame this layout, so the cast holds.
    auto* column = static_cast<QVBoxLayout*>(frame->layout());
    column->addWidget(cloudBannerTitle(frame, "exclamationmark.icloud.fill", tr("Your cloud storage is full")));
    column->addWidget(cloudBannerCaption(
        frame, tr("Sending is paused. Nothing is lost: the changes wait on this computer and go up as soon as there "
                  "is room.")));
    QPushButton* retry = cloudBannerButton(
        frame, tr("Try Again"), tr("Send everything that is waiting once more (after freeing space in the cloud)."),
        compact_);
    connect(retry, &QPushButton::clicked, frame, [] {
      // The banner stays until the synchroniser reports that sending resumed.
      if (const auto& s = VXMQuendrixSync::shared().sync()) s->retrySending();
    });
    column->addWidget(retry, 0, Qt::AlignLeft);
    layout_->addWidget(frame);
    shown_.push_back("storage");
  }

  if (const std::size_t n = sync.heldDeletions().size()) {
    QWidget* frame = cloudBannerFrame(this, "held");
    auto* column = static_cast<QVBoxLayout*>(frame->layout());
    column->addWidget(cloudBannerTitle(frame, "exclamationmark.triangle.fill",
                                       tr("%1 documents were deleted on another computer").arg(qlonglong(n))));
    column->addWidget(cloudBannerCaption(frame, tr("So many deletions at once usually means that computer lost its "
                                                   "sync data. Nothing has been deleted here yet.")));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    QPushButton* keep = cloudBannerButton(
        frame, tr("Keep and Upload Again"),
        tr("The documents on this computer are kept and sent to your other computers again."), compact_);
    QPushButton* trash = cloudBannerButton(
        frame, tr("Move to Trash"), tr("Apply the deletions: the documents on this computer go to the Trash."),
        compact_);
    // The synchroniser gets the answer before the list is cleared. Clearing emits
    // heldDeletionsChanged at once, and a listener may rebuild the banners during that call, so
    // the lambda captures nothing of the frame.
    connect(keep, &QPushButton::clicked, frame, [] {
      VXMQuendrixSync& s = VXMQuendrixSync::shared();
      if (s.sync()) s.sync()->keepHeldRemoteDeletions();
      s.clearHeldDeletions();
    });
    connect(trash, &QPushButton::clicked, frame, [] {
      VXMQuendrixSync& s = VXMQuendrixSync::shared();
      if (s.sync()) s.sync()->applyHeldRemoteDeletions();
      s.clearHeldDeletions();
    });
    buttons->addWidget(keep);
    buttons->addWidget(trash);
    buttons->addStretch(1);
    column->addLayout(buttons);
    layout_->addWidget(frame);
    shown_.push_back("held");
  }

  if (const std::optional<std::string>& error = sync.generalError()) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("error"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(line);
    icon->setPixmap(vxm::icons::icon("exclamationmark.icloud", QColor(255, 149, 0)).pixmap(16, 16));
    auto* text = cloudBannerCaption(line, QString::fromStdString(*error));
    text->setObjectName(QStringLiteral("title"));
    auto* dismiss = new QToolButton(line);
    dismiss->setAutoRaise(true);
    dismiss->setIcon(vxm::icons::icon("xmark.circle.fill"));
    dismiss->setIconSize(QSize(12, 12));
    dismiss->setToolTip(tr("Dismiss"));
    // The button has an icon and no text, so button() finds it by this name, which screen readers
    // use too.
    dismiss->setAccessibleName(tr("Dismiss"));
    connect(dismiss, &QToolButton::clicked, line, [] { VXMQuendrixSync::shared().dismissGeneralError(); });
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    row->addWidget(dismiss, 0, Qt::AlignTop);
    layout_->addWidget(line);
    shown_.push_back("error");
  }
  setVisible(!shown_.empty());
}

std::vector<std::string> VXMCloudBanners::shown() const { return shown_; }

// Walks the layout and not the children of this widget, so banners that reload has taken down but
// Qt has not yet deleted are not found. The first match in banner order wins.
QAbstractButton* VXMCloudBanners::button(const QString& title) const {
  for (int i = 0; i < layout_->count(); ++i)
    if (QWidget* w = layout_->itemAt(i)->widget())
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == title || b->accessibleName() == title) return b;
  return nullptr;
}

// One label per line, in banner order. The icon labels hold a pixmap and no text, so they are
// skipped.
QString VXMCloudBanners::text() const {
  QStringList out;
  for (int i = 0; i < layout_->count(); ++i)
    if (QWidget* w = layout_->itemAt(i)->widget())
      for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
  return out.join(QLatin1Char('\n'));
}
