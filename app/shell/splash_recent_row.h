// One recent file on the welcome window: its picture, its name, and when it
// was last used and where it lies (or why it cannot be opened). A click opens
// it; a small remove button shows while the pointer is over the tile. A tile
// for an available file without a stored picture makes one itself and hands
// it to the store, so the menu and later tiles have it too. A stored picture
// the store has not decoded yet is read off the main thread: the tile shows
// its symbol until it comes. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "app/recents/recent_files.h"

class QLabel;
class QPushButton;
class QToolButton;

class VXMSplashRecentRow : public QWidget {
  Q_OBJECT

 public:
  using Item = vsync::VXMRecentFiles::Item;
  VXMSplashRecentRow(Item item, int side, std::function<void(const Item&)> onOpen, QWidget* parent = nullptr);

  const Item& item() const { return item_; }
  // The same file with a newer picture (or none): the tile draws it in place.
  void setItem(Item item);
  // "Today, 14:03 · ~/Documents", or the text of a file out of reach.
  QString subtitle() const;
  // Whether the picture shown is the store's, the tile's own, or a symbol ("doc" or the dashed question mark).
  enum class Picture { stored, own, symbol };
  Picture picture() const;
  QString symbolName() const;
  bool hovering() const { return hovering_; }
  QPushButton* openButton() const { return open_; }
  QToolButton* removeButton() const { return remove_; }
  // The tile's own picture (from its picture request, or the file's icon).
  const QImage& quicklook() const { return quicklook_; }
  // The store's picture the tile draws (null until it has it).
  const QImage& storedPicture() const { return stored_; }
  // Picture requests this tile started (for tests).
  int requests() const { return requests_; }

  // The date the way the tiles write it: today and yesterday as words.
  static QString dateText(const QDateTime& when, const QDateTime& now);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void requestPicture(bool storedUnreadable = false);
  // The store's picture of the item: at once when decoded, otherwise asked for.
  void takeStoredPicture();
  static QString storedKey(const Item& item);
  void updateTexts();
  QImage pictureImage() const;

  Item item_;
  int side_;
  std::function<void(const Item&)> onOpen_;
  QImage quicklook_;
  QImage stored_;
  QString storedKey_;   // what stored_ is the picture of
  QString loadingKey_;  // the stored picture being read
  QString requestedKey_;
  bool hovering_ = false;
  int requests_ = 0;
  QPushButton* open_ = nullptr;
  QToolButton* remove_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* sub_ = nullptr;
  QWidget* thumb_ = nullptr;
  friend class VXMSplashRecentPicture;
};
