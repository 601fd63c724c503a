// Open Recent: the File menu's submenu shows the application's own recent
// files (app/recents/): one item per file with its page-1 picture or its
// file icon, a separator and "Clear Menu". The submenu is rebuilt every time
// it is about to open, after the list was refreshed. Main thread only.
#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <optional>

#include "app/recents/recent_files.h"
#include "gfx/image.h"

class QAction;
class QMenu;

// A picture of the store as a QImage (premultiplied ARGB); null for none.
QImage vxmRecentImage(const gfx::ImageRef& image);
// The icon of a file's type from the icon theme (by MIME type).
QIcon vxmRecentFileIcon(const QString& path);

class VXMRecentFilesMenu : public QObject {
  Q_OBJECT

 public:
  static VXMRecentFilesMenu& shared();
  static constexpr int kImageSide = 18;
  static constexpr int kMaxMenuImages = 64;

  // Takes the submenu: marks it, switches off its automatic enabling, builds it
  // now and again each time it is about to open.
  void attach(QMenu* menu);
  // Whether the submenu was handed to the recent-files list.
  static bool owns(const QMenu* menu);

  // refresh() of the store, then rebuildMenu.
  void menuNeedsUpdate(QMenu* menu);
  void rebuildMenu(QMenu* menu);
  // The 18-point picture of an item (cached by id and picture date).
  std::optional<QPixmap> menuImage(const vsync::VXMRecentFiles::Item& item);
  // The image centred in a square of side points, at twice the pixels; a
  // thumbnail is never enlarged and gets a thin grey frame, an icon is scaled
  // to fit. None for an empty image.
  static std::optional<QPixmap> squareMenuImage(const QImage& image, bool isThumbnail, int side);
  void open_row(QAction* item);
  void clear_menu();

  int cachedImageCount() const { return int(menuImages_.size()); }

 private:
  VXMRecentFilesMenu() = default;
  QHash<QString, QPixmap> menuImages_;
};
