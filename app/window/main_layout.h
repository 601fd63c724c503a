// SVGMainSUI: what fills a document window. Across the top the action bar
// (VXMPdfActionBarSUI); under it the pages sidebar (while the shared sidebar state shows it)
// beside the editor column, which never gets narrower than 320: the canvas
// with the feedback button over its lower-left corner, the vertical scrollbar,
// and the 22-point status row with the horizontal scrollbar and a corner box
// under the vertical one; either side of them a palette dock strip, empty
// until palettes need the room (keep_clear.h). The sidebar and the canvas are
// marked as the work palettes keep clear. It arranges the neighbouring views and hands them
// the window's view models; the only rules it keeps are what shows when.
// VXMFeedbackFloatButton toggles the "Feedback" palette and takes dropped
// files, images and URLs as chat attachments. Main thread only.
#pragma once

#include <QPointer>
#include <QPixmap>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QMimeData;
class QSplitter;
class VXMDocManager;
class SVGBottomPanelVM;
class SVGInfoPanelVM;
class SVGToolVM;
class VXMActionBarTabState;
class VXMPdfActionBarSUI;
class VXMPagesSidebarState;
class VXMDocumentPages;
class VXMScrollbarSUI;
class VXMStatusBarSUI;
class VXMWindowActiveState;
class VXMWindowBinder;

// Where the button hands a drop: the feedback chat's handleDrop, installed
// by the feedback palette's library (answers whether it took anything).
// Without one the button takes no drops.
using VXMFeedbackDropHandler = std::function<bool(const QMimeData&)>;
void vxmSetFeedbackDropHandler(VXMFeedbackDropHandler handler);

class VXMFeedbackFloatButton : public QToolButton {
  Q_OBJECT
 public:
  explicit VXMFeedbackFloatButton(SVGBottomPanelVM& bottom, QWidget* parent = nullptr);
  bool hovering() const { return hovering_; }
  bool dropTargeted() const { return drop_targeted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The document's window (making its controller the palettes' active document).
  QWidget* documentWindow();
  // Draws the button's look for its state into `face_`.
  void drawFace();
  SVGBottomPanelVM& bottom_;
  bool hovering_ = false;
  bool drop_targeted_ = false;
  // The look drawn once per state: the button floats over the canvas and is
  // repainted with every canvas frame under it (its glyph is costly to lay out).
  QPixmap face_;
  int face_state_ = -1;
};

class SVGMainSUI : public QWidget {
  Q_OBJECT
 public:
  // skiaCanvas: the canvas inside its rulers (none: the canvas area stays empty).
  SVGMainSUI(QWidget* skiaCanvas, SVGInfoPanelVM& info, SVGBottomPanelVM& bottom, SVGToolVM& tool,
             VXMPagesSidebarState& sidebar, QWidget* parent = nullptr);
  ~SVGMainSUI() override;

  VXMPdfActionBarSUI* actionBar() const { return action_bar_; }
  QWidget* sidebarPane() const { return sidebar_pane_; }
  QWidget* editorColumn() const { return editor_column_; }
  QSplitter* split() const { return split_; }
  VXMStatusBarSUI* statusBar() const { return status_bar_; }
  VXMScrollbarSUI* verticalScrollbar() const { return vertical_; }
  VXMFeedbackFloatButton* feedbackButton() const { return feedback_; }
  VXMActionBarTabState& actionBarTab() const { return *tab_; }
  VXMWindowActiveState& windowActive() const { return *active_; }

 private:
  void followSidebar();
  // A PDF has pages from its opening on (its pages arrive with its boot); a
  // drawing never has any.
  bool documentHasPages() const;
  VXMPagesSidebarState& sidebar_;
  std::weak_ptr<VXMDocManager> doc_;
  std::unique_ptr<VXMActionBarTabState> tab_;
  std::unique_ptr<VXMWindowActiveState> active_;
  std::unique_ptr<VXMDocumentPages> pages_;
  VXMWindowBinder* binder_ = nullptr;
  VXMPdfActionBarSUI* action_bar_ = nullptr;
  QSplitter* split_ = nullptr;
  QWidget* sidebar_pane_ = nullptr;
  QWidget* editor_column_ = nullptr;
  VXMStatusBarSUI* status_bar_ = nullptr;
  VXMScrollbarSUI* vertical_ = nullptr;
  VXMFeedbackFloatButton* feedback_ = nullptr;
};
