// The Signatures palette: the library in sections of tiles (a click places
// into a waiting signing spot, a drag carries the picture's file to a page),
// the Add Signature menu, the waiting spot's banner, the selected item's
// settings (name, width, ink, a profile's lines), the walk row, the date
// setting and the hint; PNG and PDF files and pictures can be dropped on it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/signatures/signatures_palette_model.h"

class QFileDialog;
class QMimeData;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace vxm::palettes {
class PaletteWindowManager;
}

// The Open panels of the palette: the chosen files (empty: cancelled).
// Tests install their own.
std::function<std::vector<std::string>(QFileDialog& panel)>& signatureOpenPanelRunner();

// One library item: its picture on a checkerboard, its name; a click, a
// drag and a context menu.
class VXMSignatureTile : public QFrame {
  Q_OBJECT
 public:
  VXMSignatureTile(VXMSignaturesPaletteModel& model, const VXMSignatureItem& item, QWidget* parent);
  const VXMSignatureItem& item() const { return item_; }
  // What a drag of the tile carries: the stored picture's file URL (nothing
  // without a library folder). Selects the item.
  QMimeData* makeDragData();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  VXMSignaturesPaletteModel& model_;
  VXMSignatureItem item_;
  QPoint pressAt_;
  bool pressed_ = false;
};

class VXMSignaturesPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSignaturesPaletteRoot(vxm::palettes::PaletteWindowManager* manager, QWidget* parent = nullptr);
  VXMSignaturesPaletteModel& model() { return model_; }
  // Rebuilds the contents from the library, the spot request and the walk.
  void rebuild();
  // The palette's Add Signature menu.
  QMenu* addMenu() const { return addMenu_; }
  void chooseSignatureFiles();
  void chooseSignaturePhoto();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRebuild();
  QWidget* buildHeader();
  QWidget* buildBanner();
  QWidget* buildList();
  QWidget* buildSettings(const VXMSignatureItem& item);
  QWidget* buildInkSection(const VXMSignatureItem& item);
  QWidget* buildWalkRow();
  QWidget* buildDateRow();
  void fillAddMenu(QMenu* menu, bool withDelete);
  std::shared_ptr<VXMDocManager> activeDoc() const;

  QPointer<vxm::palettes::PaletteWindowManager> manager_;
  VXMSignaturesPaletteModel model_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  QMenu* addMenu_ = nullptr;
  QMenu* optionsMenu_ = nullptr;
  bool optionsInstalled_ = false;
  bool dropTargeted_ = false;
  bool rebuildPending_ = false;
  std::vector<std::shared_ptr<void>> watches_;
};
