// VXMStatusBarSUI: the row under the canvas: zoom control, divider, the
// switchable readout (a menu of its four modes, the shown one checked; every
// window starts on the current tool), the controller's page control while
// one is alive, divider, the horizontal scrollbar.
#pragma once

#include <QPointer>
#include <optional>
#include <QWidget>

#include "app/window/status_bar_model.h"

class QHBoxLayout;
class QToolButton;
class VXMStatusPageControl;
class SVGBottomPanelVM;
class SVGToolVM;
class VXMScrollbarSUI;
class VXMZoomControlSUI;

class VXMStatusBarSUI : public QWidget {
  Q_OBJECT

 public:
  VXMStatusBarSUI(SVGBottomPanelVM& bottom, SVGToolVM& tool, QWidget* parent = nullptr);

  VXMStatusMode statusMode() const { return mode_; }
  void setStatusMode(VXMStatusMode mode);
  // The readout's text as shown (before eliding).
  QString readoutText() const;

  QToolButton* readout() const { return readout_; }
  VXMZoomControlSUI* zoomControl() const { return zoom_; }
  VXMScrollbarSUI* scrollbar() const { return scrollbar_; }
  // Hosts the page control after the readout (replacing an earlier one; null removes it).
  void setPageControl(VXMStatusPageControl* control);
  VXMStatusPageControl* pageControl() const;
  // Adds a badge, made as this row's child, after the page control (the font
  // and signature badges).
  void addBadge(QWidget* badge);

  // One width for every readout of the process: the widest sample at 11
  // points, rounded up, plus 18.
  static int readoutWidth();

 private:
  void refresh();

  SVGBottomPanelVM& bottom_;
  SVGToolVM& tool_;
  VXMStatusMode mode_ = VXMStatusMode::current_tool;
  // The mode the menu's check mark was last put on.
  std::optional<VXMStatusMode> checked_mode_;
  QToolButton* readout_ = nullptr;
  VXMZoomControlSUI* zoom_ = nullptr;
  VXMScrollbarSUI* scrollbar_ = nullptr;
  QHBoxLayout* page_slot_ = nullptr;
  QHBoxLayout* badge_slot_ = nullptr;
  QPointer<VXMStatusPageControl> page_control_;
};
