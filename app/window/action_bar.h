// VXMPdfActionBarSUI: the red band across the top of a document window: the
// five task tabs in the middle (a click on another tab first deselects all;
// the tab is remembered for the next window) and, at the trailing end, the
// pages sidebar and page organizer buttons and the document's find bar
// (pdfui/pdf_find_bar.h; its magnifier alone without a document). The first
// two act only for a document whose engine navigates pages and are dimmed
// otherwise. The tabs give way while the document's find bar is open. Below them the tools row of the selected tab (VXMPdfToolsOverlaySUI) over
// the window's document. Main thread.
#pragma once

#include <QWidget>
#include <array>

#include "app/window/action_bar_state.h"
#include "app/window/pdf_tools_bar_model.h"

class QHBoxLayout;
class QToolButton;
class SVGBottomPanelVM;
class SVGToolVM;
class VXMPagesSidebarState;
class VXMPdfFindBar;
class VXMPdfToolsOverlaySUI;

// True when the window's document has an engine that navigates pages.
bool vxmDocumentSupportsPages(const SVGBottomPanelVM& bottom);
// What the tools row reads and changes: the window's document controller
// (through the bottom panel), its engine and canvas, the tool view model and
// the standard user defaults.
VXMToolsBarContext vxmActionBarToolsContext(SVGBottomPanelVM& bottom, SVGToolVM& tool);

class VXMPdfActionBarSUI : public QWidget {
  Q_OBJECT
 public:
  VXMPdfActionBarSUI(SVGToolVM& tool, SVGBottomPanelVM& bottom, VXMActionBarTabState& tab,
                     VXMWindowActiveState& active, VXMPagesSidebarState& sidebar, QWidget* parent = nullptr);

  QToolButton* tabButton(VXMActionBarTab tab) const { return tabs_[size_t(tab)]; }
  QToolButton* sidebarButton() const { return sidebar_button_; }
  QToolButton* organizerButton() const { return organizer_button_; }
  // The find bar's magnifier (the find bar collapsed).
  QToolButton* findButton() const;
  VXMPdfFindBar* findBar() const { return find_bar_; }
  VXMPdfToolsOverlaySUI* toolsRow() const { return tools_; }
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
  VXMPdfFindBar* find_bar_ = nullptr;
  VXMPdfToolsOverlaySUI* tools_ = nullptr;
  // The document the tools row last showed (its identity), to redraw the row
  // only when the window's document changes.
  std::string tools_document_;
  QMetaObject::Connection find_watch_;
};
