// VXMPdfActionBarSUI: the red band across the top of a document window: the
// five task tabs in the middle (a click on another tab first deselects all;
// the tab is remembered for the next window) and, at the trailing end, the
// pages sidebar, page organizer and find buttons. The first two act only
// for a document whose engine navigates pages and are dimmed otherwise. The
// tools row of the selected tab is not part of this band yet. Main thread.
#pragma once

#include <QWidget>
#include <array>

#include "app/window/action_bar_state.h"

class QHBoxLayout;
class QToolButton;
class SVGBottomPanelVM;
class SVGToolVM;
class VXMPagesSidebarState;

// True when the window's document has an engine that navigates pages.
bool vxmDocumentSupportsPages(const SVGBottomPanelVM& bottom);

class VXMPdfActionBarSUI : public QWidget {
  Q_OBJECT
 public:
  VXMPdfActionBarSUI(SVGToolVM& tool, SVGBottomPanelVM& bottom, VXMActionBarTabState& tab,
                     VXMWindowActiveState& active, VXMPagesSidebarState& sidebar, QWidget* parent = nullptr);

  QToolButton* tabButton(VXMActionBarTab tab) const { return tabs_[size_t(tab)]; }
  QToolButton* sidebarButton() const { return sidebar_button_; }
  QToolButton* organizerButton() const { return organizer_button_; }
  QToolButton* findButton() const { return find_button_; }
  // Sends a menu action along the responder chain (tests record them).
  std::function<void(std::string_view action)> sendAction;
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SVGBottomPanelVM& bottom_;
  VXMActionBarTabState& tab_;
  VXMPagesSidebarState& sidebar_;
  std::array<QToolButton*, 5> tabs_{};
  QHBoxLayout* tab_row_ = nullptr;
  QToolButton* sidebar_button_ = nullptr;
  QToolButton* organizer_button_ = nullptr;
  QToolButton* find_button_ = nullptr;
};
