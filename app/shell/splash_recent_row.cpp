/*
 * Shows one recent file as a clickable tile and decides which picture it gets. The constructor and
 * setItem take the store's picture through takeStoredPicture, at once when it is cached and
 * otherwise by a load that calls back. showEvent calls requestPicture, which makes a picture on a
 * global queue for a file without a stored one and posts the result to the main queue. Painting
 * prefers stored_, then quicklook_, then a symbol. storedKey_, loadingKey_ and requestedKey_
 * record what is held, being read or already asked for, so repeated shows and updates do not start
 * the same work again.
 */
#include "app/shell/splash_recent_row.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "app/icons/icon_lookup.h"
#include "app/menus/recent_files_menu.h"
#include "app/recents/file_thumbnail.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

// The square picture of a tile: a rounded field, the picture fitted inside
// with a point of margin (or the symbol), and a thin border.
class VXMSplashRecentPicture : public QWidget {
 public:
  // The row is kept in row_ because the parent does not stay the row: its constructor moves this
  // widget into the open button.
  VXMSplashRecentPicture(VXMSplashRecentRow* row, int side) : QWidget(row), row_(row) {
    setFixedSize(side, side);
    // Presses on the picture fall through to the button below it, so the whole tile opens the
    // file.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, 5, 5);
    p.setClipPath(shape);
    p.fillPath(shape, palette().base());
    const QImage image = row_->pictureImage();
    if (!image.isNull()) {
      const QRectF room = r.adjusted(1, 1, -1, -1);
      // With a side of 34 the room is 32 by 32: a 400 by 200 picture becomes 32 by 16 and is drawn
      // from (1, 9), centred with its proportions kept.
      QSizeF size = QSizeF(image.size()).scaled(room.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    } else {
      QColor ink = palette().text().color();
      ink.setAlphaF(0.25);
      const QRectF glyph(r.center() - QPointF(7, 7), QSizeF(14, 14));
      p.drawImage(glyph, vxm::icons::image(row_->symbolName().toStdString(), QSize(14, 14), devicePixelRatioF(), ink,
                                           false));
    }
    QColor line = palette().mid().color();
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    // Half a point inwards puts the one-point line fully inside the clip; on the edge itself its
    // outer half would be cut away.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  }

 private:
  VXMSplashRecentRow* row_;
};

VXMSplashRecentRow::VXMSplashRecentRow(Item item, int side, std::function<void(const Item&)> onOpen, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), side_(side), onOpen_(std::move(onOpen)) {
  setObjectName("VXMSplashRecentRow");
  setToolTip(QString::fromStdString(item_.fullPath));
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);

  open_ = new QPushButton(this);
  open_->setObjectName("open");
  open_->setFlat(true);
  open_->setEnabled(item_.available);
  open_->setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
  auto* label = new QHBoxLayout(open_);
  label->setContentsMargins(4, 2, 0, 2);
  label->setSpacing(7);
  thumb_ = new VXMSplashRecentPicture(this, side_);
  // Inside the button the picture takes part in the button's layout and fades with it when the
  // file is unavailable.
  thumb_->setParent(open_);
  label->addWidget(thumb_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  name_ = new QLabel(open_);
  name_->setObjectName("name");
  name_->setTextFormat(Qt::PlainText);
  sub_ = new QLabel(open_);
  sub_->setObjectName("subtitle");
  sub_->setTextFormat(Qt::PlainText);
  QFont small = sub_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  sub_->setFont(small);
  for (QLabel* l : {name_, sub_}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setMinimumWidth(40);
    // The text's own width is ignored by the layout, so a long name is shortened by updateTexts
    // instead of widening the tile.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(l);
  }
  QPalette dim = sub_->palette();
  dim.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  sub_->setPalette(dim);
  label->addLayout(texts, 1);
  // A button's size hint does not count a layout placed inside it, so the height is given here: a
  // side of 34 plus the margins of 2 above and 2 below makes 38.
  open_->setMinimumHeight(side_ + 4);
  // The fade and the button's enabled state are set only here. setItem leaves them alone, so it
  // must get items with the same availability, which recentTilesSameTile checks.
  if (!item_.available) {
    auto* faded = new QGraphicsOpacityEffect(open_);
    faded->setOpacity(0.45);
    open_->setGraphicsEffect(faded);
  }
  connect(open_, &QPushButton::clicked, this, [this] {
    if (item_.available && onOpen_) onOpen_(item_);
  });
  row->addWidget(open_, 1);

  remove_ = new QToolButton(this);
  remove_->setObjectName("remove");
  remove_->setAutoRaise(true);
  remove_->setIcon(vxm::icons::icon("xmark.circle.fill"));
  remove_->setIconSize(QSize(11, 11));
  remove_->setToolTip(tr("Remove from Recent Files"));
  remove_->setAccessibleName(tr("Remove from Recent Files"));
  QSizePolicy keep = remove_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);  // not drawn, but it keeps its place
  remove_->setSizePolicy(keep);
  remove_->setVisible(false);
  // The id is copied once and does not follow setItem, which therefore has to be given an item of
  // the same id.
  connect(remove_, &QToolButton::clicked, this, [id = item_.id] { vsync::VXMRecentFiles::shared().remove(id); });
  row->addWidget(remove_);
  row->addSpacing(2);
  updateTexts();
  takeStoredPicture();
}

void VXMSplashRecentRow::setItem(Item item) {
  if (item == item_) return;
  // The store's picture is gone (its file was removed): the tile makes its
  // own again and hands it to the store, as a new tile would.
  if (item_.thumbURL && !item.thumbURL) requestedKey_.clear();
  // The check above needs the old item beside the new one, so the move comes after it.
  item_ = std::move(item);
  setToolTip(QString::fromStdString(item_.fullPath));
  updateTexts();
  takeStoredPicture();
  // A hidden tile asks for nothing yet; showEvent makes the request when it appears.
  if (isVisible()) requestPicture();
  thumb_->update();
}

// Path and date together name one version of a stored picture: "/t/a.png" with the tick count 5
// gives "/t/a.png@5", and without a date "/t/a.png@0". A picture rewritten at the same path thus
// counts as new once its date changes. Without a stored picture the key is empty.
QString VXMSplashRecentRow::storedKey(const Item& item) {
  if (!item.thumbURL) return {};
  const auto when = item.thumbDate ? item.thumbDate->time_since_epoch().count() : 0;
  return QString::fromStdString(item.thumbURL->string()) + "@" + QString::number(qint64(when));
}

void VXMSplashRecentRow::takeStoredPicture() {
  const QString key = storedKey(item_);
  if (key == storedKey_) return;
  // The old picture goes before the new one is there, so meanwhile the tile falls back to
  // quicklook_ or the symbol.
  stored_ = QImage();
  storedKey_.clear();
  if (key.isEmpty()) return;
  vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
  if (gfx::ImageRef cached = store.cachedThumbnailImage(item_)) {
    stored_ = vxmRecentImage(cached);
    storedKey_ = key;
    return;
  }
  // The same version is already being read, and its callback will fill the tile.
  if (key == loadingKey_) return;
  loadingKey_ = key;
  QPointer<VXMSplashRecentRow> self(this);
  store.loadThumbnailImage(item_, [self, key](gfx::ImageRef image) {
    if (!self || storedKey(self->item_) != key) return;  // the tile moved on to a newer picture
    // Cleared for a failed read too; storedKey_ then stays empty, so a later call may ask the
    // store again.
    self->loadingKey_.clear();
    if (!image) {
      // The stored picture cannot be read: the tile makes its own.
      self->requestPicture(true);
      return;
    }
    self->stored_ = vxmRecentImage(image);
    self->storedKey_ = key;
    self->thumb_->update();
  });
}

QString VXMSplashRecentRow::dateText(const QDateTime& when, const QDateTime& now) {
  const QLocale locale;
  const QString time = locale.toString(when.time(), QLocale::ShortFormat);
  // Calendar days count, not hours: 23:50 seen at 00:10 the next day is one day apart and reads
  // "Yesterday". A date in the future gives a negative number and is written out in full.
  const qint64 days = when.date().daysTo(now.date());
  if (days == 0) return tr("Today") + ", " + time;
  if (days == 1) return tr("Yesterday") + ", " + time;
  return locale.toString(when.date(), "d MMM yyyy") + ", " + time;
}

QString VXMSplashRecentRow::subtitle() const {
  if (!item_.available) return tr("Not available — moved, deleted or out of reach");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(item_.date.time_since_epoch()).count();
  return dateText(QDateTime::fromMSecsSinceEpoch(ms), QDateTime::currentDateTime()) + QString::fromUtf8(" · ") +
         QString::fromStdString(item_.place);
}

void VXMSplashRecentRow::updateTexts() {
  const QString name = QString::fromStdString(item_.name);
  // Cutting in the middle keeps the start of the name and its extension. The floor of 40 matches
  // the labels' minimum width.
  name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(40, name_->width())));
  sub_->setText(sub_->fontMetrics().elidedText(subtitle(), Qt::ElideMiddle, std::max(40, sub_->width())));
}

void VXMSplashRecentRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTexts();
}

// Null when there is neither picture, which makes the paint code draw the symbol. picture() tests
// in the same order and must stay in step.
QImage VXMSplashRecentRow::pictureImage() const { return stored_.isNull() ? quicklook_ : stored_; }

VXMSplashRecentRow::Picture VXMSplashRecentRow::picture() const {
  if (!stored_.isNull()) return Picture::stored;
  return quicklook_.isNull() ? Picture::symbol : Picture::own;
}

QString VXMSplashRecentRow::symbolName() const {
  return item_.available ? QStringLiteral("doc") : QStringLiteral("questionmark.square.dashed");
}

void VXMSplashRecentRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovering_ = true;
  remove_->setVisible(true);
}

void VXMSplashRecentRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovering_ = false;
  remove_->setVisible(false);
}

void VXMSplashRecentRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  requestPicture();
}

void VXMSplashRecentRow::requestPicture(bool storedUnreadable) {
  // An unreadable stored picture passes the first test although the item still has its thumbURL;
  // an unavailable file never gets past the second.
  if ((item_.thumbURL && !storedUnreadable) || !item_.available) return;
  const double scale = std::max(1.0, devicePixelRatioF());
  // The scale is part of the key, so a tile shown again on a screen of another scale makes a
  // picture of the fitting size.
  const QString key = QString::fromStdString(item_.id) + "@" + QString::number(scale) + "@true";
  if (key == requestedKey_) return;
  // Noted before the work starts and kept when it fails, so showing the tile again does not retry
  // the same file.
  requestedKey_ = key;
  ++requests_;
  // Device pixels, cut to a whole number: 34 at scale 1.25 is 42.5 and becomes 42.
  const int pixels = int(side_ * scale);
  QPointer<VXMSplashRecentRow> self(this);
  // The worker gets its own copy of the path and reads no member of the tile, which may be deleted
  // meanwhile.
  const std::filesystem::path file = item_.url;
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([self, file, pixels] {
    gfx::ImageRef image = vsync::VXMFileThumbnail::make(file, pixels);
    platform::MainQueue::shared().post([self, image, file] {
      if (!self) return;
      if (image) {
        self->quicklook_ = vxmRecentImage(image);
        self->thumb_->update();
        vsync::VXMRecentFiles::shared().adoptThumbnail(image, self->item_.id);
      } else {
        // The file's icon stands in for a picture that could not be made. It stays with this tile
        // and is not handed to the store, though picture() reports it as own.
        self->quicklook_ = vxmRecentFileIcon(QString::fromStdString(file.string())).pixmap(64, 64).toImage();
        self->thumb_->update();
      }
    });
  });
}
