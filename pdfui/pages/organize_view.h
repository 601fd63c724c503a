// The organise-pages grid over a document window's editor: the header bar
// across the top (title, page and selection count, rotate, duplicate,
// extract and insert buttons, "Done") and the overlay that opens and closes
// the grid. Opening has the document controller switch the PDF model to its
// grid layout and fit it to the canvas; the overlay then routes the
// canvas's organise callbacks (clicks, drag gaps, drops, the page menu) and
// the window's key presses to the grid's model, shows the drop bar while a
// page is dragged, and keeps the columns and rows per screen in step with the
// canvas's size. Closing undoes all of it and gives the canvas the keyboard.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/controller/page_tools.h"
#include "pdfui/pages/organize_model.h"

class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class VXMDocManager;
class VXMPagesVM;

// The key as the grid reads it (Ctrl is the platform's Command, Meta its Control).
VXMOrganizeKey vxmOrganizeKeyOf(const QKeyEvent& event);

class VXMOrganizePagesView : public QWidget {
  Q_OBJECT
 public:
  VXMOrganizePagesView(std::shared_ptr<VXMPagesVM> pages, std::shared_ptr<VXMOrganizePagesVM> organize,
                       QWidget* parent = nullptr);
  ~VXMOrganizePagesView() override;
  void refresh();
  QLabel* summary() const { return summary_; }
  QToolButton* rotateLeftButton() const { return rotate_left_; }
  QToolButton* rotateRightButton() const { return rotate_right_; }
  QToolButton* duplicateButton() const { return duplicate_; }
  QToolButton* extractButton() const { return extract_; }
  QToolButton* insertButton() const { return insert_; }
  QPushButton* doneButton() const { return done_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<VXMPagesVM> pages_;
  std::shared_ptr<VXMOrganizePagesVM> organize_;
  int pages_observer_ = 0, organize_observer_ = 0;
  QLabel* summary_ = nullptr;
  QToolButton *rotate_left_ = nullptr, *rotate_right_ = nullptr, *duplicate_ = nullptr, *extract_ = nullptr,
              *insert_ = nullptr;
  QPushButton* done_ = nullptr;
};

class VXMOrganizeOverlay : public QObject, public VXMOrganizeOverlayPort {
  Q_OBJECT
 public:
  VXMOrganizeOverlay(QWidget* editor, std::weak_ptr<VXMDocManager> controller);
  ~VXMOrganizeOverlay() override;

  bool shown() const override { return header_ != nullptr; }
  void show() override;
  void hide() override;
  void removeKeyMonitor() override;

  const std::shared_ptr<VXMOrganizePagesVM>& model() const { return organize_; }
  VXMOrganizePagesView* header() const { return header_; }
  QWidget* dropIndicator() const { return drop_indicator_; }
  // The page menu the canvas pops up for a page.
  QMenu* contextMenu(int64_t page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void installCanvasCallbacks();
  void clearCanvasCallbacks();
  void updateDropIndicator(int gap);
  void relayout();
  void placeHeader();

  QPointer<QWidget> editor_;
  std::weak_ptr<VXMDocManager> controller_;
  std::shared_ptr<VXMPagesVM> pages_;
  std::shared_ptr<VXMOrganizePagesVM> organize_;
  QPointer<VXMOrganizePagesView> header_;
  QPointer<QWidget> drop_indicator_;
  QPointer<QWidget> canvas_;
  bool key_monitor_ = false;
};
