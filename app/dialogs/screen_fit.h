// Every dialog and titled tool window fits on its screen: shown, its frame
// (title bar included) is moved inside the screen's visible area, and one
// taller than that area puts its content, all but its closing row of
// buttons, in a scroll area and is shortened to fit, so its buttons stay on
// screen and the rest is reached by scrolling. Installed once as an
// application event filter; frameless windows (palettes, the welcome window)
// and menus and tooltips are left alone. Main thread.
#pragma once

class QDialog;
class QRect;
class QWidget;

// The frame a window of that frame takes on a screen whose visible area is
// `visible`: moved inside it (a frame larger than the area keeps its top-left
// corner inside) and no taller than the area.
QRect vxmFrameOnScreen(const QRect& frame, const QRect& visible);

// Puts the dialog's content in a scroll area, its closing row of buttons
// (the last item of its top-level box layout when that holds only buttons
// and spacing; for children placed by hand, the buttons along the bottom
// edge) left below it; once. False when it has a layout other than a box.
bool vxmScrollDialogContent(QWidget* dialog);

// Applies the rule to the window now: its height, then its place.
void vxmFitWindowOnScreen(QWidget* window);
// Its height only (a shown dialog is then placed over its parent).
void vxmFitWindowHeight(QWidget* window);

// The rule as the application's event filter (the filter lives in screen_fit.cpp).
class VXMScreenFit {
 public:
  static void install();
};
