/*
 * Fills menus with the recently used documents and draws a small square picture for each row.
 * attach() marks a menu and ties it to aboutToShow, so each opening refreshes the store's list and
 * builds the rows anew. A row carries only its document's id, which open_row looks up in the store
 * when the row is chosen. Finished pictures are kept in a cache shared by the attached menus.
 */
#include "app/menus/recent_files_menu.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

QImage vxmRecentImage(const gfx::ImageRef& image) {
  gfx::PixmapView px;
  if (!image || !image->peekPixels(&px) || px.width < 1 || px.height < 1) return {};
  // This QImage only borrows the pixels, and the row length is passed because rows may be wider
  // than the visible pixels.
  QImage view(reinterpret_cast<const uchar*>(px.pixels), px.width, px.height, qsizetype(px.rowBytes),
              QImage::Format_ARGB32_Premultiplied);
  return view.copy();  // the pixels stay the store's
}

// Goes from the exact type's theme icon to the icon of its general kind, then to the system's
// plain file icon, which also serves where no icon theme is installed.
QIcon vxmRecentFileIcon(const QString& path) {
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
  return icon;
}

namespace {

QString recentMenuKey(const vsync::VXMRecentFiles::Item& item) {
  double seconds = 0;
  if (item.thumbDate)
    seconds = std::chrono::duration<double>(item.thumbDate->time_since_epoch()).count() - 978307200.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", seconds);
  return QString::fromStdString(item.id) + QLatin1Char('@') + QString::fromLatin1(buf);
}

}  // namespace

VXMRecentFilesMenu& VXMRecentFilesMenu::shared() {
  static auto* menu = new VXMRecentFilesMenu;
  return *menu;
}

void VXMRecentFilesMenu::attach(QMenu* menu) {
  // A second connection would refresh and rebuild the menu twice at each opening, so a menu
  // already marked is left alone.
  if (!menu || owns(menu)) return;
  menu->setProperty("vxm_recent_files", true);
  menu->setProperty("vxm_autoenables", false);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
  rebuildMenu(menu);
}

bool VXMRecentFilesMenu::owns(const QMenu* menu) { return menu && menu->property("vxm_recent_files").toBool(); }

void VXMRecentFilesMenu::menuNeedsUpdate(QMenu* menu) {
  vsync::VXMRecentFiles::shared().refresh();
  rebuildMenu(menu);
}

void VXMRecentFilesMenu::rebuildMenu(QMenu* menu) {
  if (!menu) return;
  const QList<QAction*> old = menu->actions();
  for (QAction* a : old) {
    menu->removeAction(a);
    // Only the menu's own actions are deleted. The deletion is put off so that an action whose
    // signal is still being delivered is not destroyed under it.
    if (a->parent() == menu) a->deleteLater();
  }
  const auto& items = vsync::VXMRecentFiles::shared().items();
  std::map<std::string, int> names;
  for (const auto& item : items) ++names[item.name];
  for (const auto& item : items) {
    QString title = QString::fromStdString(item.name);
    // Two documents called "plan" become "plan — " plus the place of each, while a name that
    // occurs once stays bare. The place is added before the "&" is doubled, so both parts are
    // covered.
    if (names[item.name] > 1) title += QString::fromUtf8(" \u2014 ") + QString::fromStdString(item.place);
    title.replace(QLatin1Char('&'), QLatin1String("&&"));  // a name's "&" marks no mnemonic
    auto* action = new QAction(title, menu);
    // The id is stored, not the row number, because the list may change between building the menu
    // and choosing a row.
    action->setData(QString::fromStdString(item.id));
    action->setEnabled(item.available);
    action->setToolTip(QString::fromStdString(item.fullPath));
    if (auto picture = menuImage(item)) action->setIcon(QIcon(*picture));
    connect(action, &QAction::triggered, this, [this, action] { open_row(action); });
    menu->addAction(action);
  }
  if (!items.empty()) menu->addSeparator();
  auto* clear = new QAction(tr("Clear Menu"), menu);
  clear->setEnabled(!items.empty());
  connect(clear, &QAction::triggered, this, [this] { clear_menu(); });
  menu->addAction(clear);
}

// A picture that could not be made is not cached and is tried again at the next rebuild.
std::optional<QPixmap> VXMRecentFilesMenu::menuImage(const vsync::VXMRecentFiles::Item& item) {
  const QString key = recentMenuKey(item);
  if (const auto it = menuImages_.constFind(key); it != menuImages_.constEnd()) return *it;
  QImage image = vxmRecentImage(vsync::VXMRecentFiles::shared().thumbnailImage(item));
  const bool isThumbnail = !image.isNull();
  if (!isThumbnail)
    image = vxmRecentFileIcon(QString::fromStdString(item.fullPath))
                .pixmap(QSize(kImageSide * 2, kImageSide * 2))
                .toImage();
  auto picture = squareMenuImage(image, isThumbnail, kImageSide);
  if (!picture) return std::nullopt;
  // The whole cache is dropped once it has passed the limit. With a limit of 3 it can hold 4
  // pictures, and the next new one leaves it holding just that one.
  if (menuImages_.size() > kMaxMenuImages) menuImages_.clear();
  menuImages_.insert(key, *picture);
  return picture;
}

std::optional<QPixmap> VXMRecentFilesMenu::squareMenuImage(const QImage& image, bool isThumbnail, int side) {
  // Also catches a null image, and keeps the divisions below from dividing by zero.
  if (image.width() <= 0 || image.height() <= 0 || side <= 0) return std::nullopt;
  QImage bitmap(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull()) return std::nullopt;
  bitmap.fill(Qt::transparent);
  // The bitmap has twice as many pixels per side as points, and from here on the painter works in
  // points.
  bitmap.setDevicePixelRatio(2.0);
  // Sizes in points: the image's pixels count as points, as the platform's images do.
  const double w = image.width() / image.devicePixelRatio(), h = image.height() / image.devicePixelRatio();
  const double s = side;
  // A thumbnail is never enlarged, while a file icon is scaled up or down to fit. With side 16, a
  // 64 by 32 thumbnail gets the factor 0.25 and is drawn 16 by 8 at (0, 4); one of 10 by 8 keeps
  // its size and sits at (3, 4).
  const double f = isThumbnail ? std::min({s / w, s / h, 1.0}) : std::min(s / w, s / h);
  const QRectF target((s - w * f) / 2, (s - h * f) / 2, w * f, h * f);
  {
    // The painter lives in its own block so that it has finished with the bitmap before the
    // conversion below.
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(target, image);
    if (isThumbnail) {
      QPen pen(QColor::fromRgbF(0.5, 0.5, 0.5, 0.35));
      pen.setWidthF(0.5);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Half of the 0.5 point line falls on each side of its path, so moving the frame in by 0.25
      // keeps it within the picture.
      p.drawRect(target.adjusted(0.25, 0.25, -0.25, -0.25));
    }
  }
  return QPixmap::fromImage(bitmap);
}

void VXMRecentFilesMenu::open_row(QAction* item) {
  if (!item) return;
  const QVariant id = item->data();
  // A row without a string id is ignored, and so is an id that has left the list since the menu
  // was built.
  if (id.typeId() != QMetaType::QString) return;
  auto& store = vsync::VXMRecentFiles::shared();
  const std::string wanted = id.toString().toStdString();
  for (const auto& i : store.items())
    if (i.id == wanted) {
      const auto copy = i;  // open refreshes the list the reference points into
      store.open(copy);
      return;
    }
}

// The rows are not touched here; the next aboutToShow rebuilds them from the emptied list.
void VXMRecentFilesMenu::clear_menu() { vsync::VXMRecentFiles::shared().clear(); }
