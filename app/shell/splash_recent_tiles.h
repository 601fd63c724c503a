// The welcome window's recent files: the "Recent Files" heading with its
// Clear button (only while there are recent files), then one
// VXMSplashRecentRow per item of the recent-files store in a scrolling list,
// or "No recent files.". It follows the store's changes. Main thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "app/recents/recent_files.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;

class VXMSplashRecentTiles : public QWidget {
  Q_OBJECT

 public:
  using Item = vsync::VXMRecentFiles::Item;
  // onOpen: a tile's click (the welcome window dismisses, then opens it).
  explicit VXMSplashRecentTiles(std::function<void(const Item&)> onOpen, QWidget* parent = nullptr);
  ~VXMSplashRecentTiles() override;
  // Builds the tiles again from the store's items.
  void rebuild();
  QPushButton* clearButton() const { return clear_; }

 private:
  std::function<void(const Item&)> onOpen_;
  QPushButton* clear_ = nullptr;
  QWidget* list_ = nullptr;
  int observer_ = 0;
};
