// The document's alerts that stand as sheets on its window: window-modal
// over the visible document window, else application-modal. Main thread.
#pragma once

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;
class VXMDocViewController;

// The visible window of the document's view, the alerts' parent; null
// without a view or while its window is hidden.
QWidget* vxmSheetWindow(const std::shared_ptr<VXMDocViewController>& vc);
// Shows `box`, made over `window` (vxmSheetWindow): a sheet on the window
// when there is one, else modal until answered; `answered` (when given)
// runs once the user has answered it.
void vxmShowSheetAlert(QMessageBox* box, QWidget* window, std::function<void()> answered = {});
// Shows `box`, made over `window` (a document window that may not be shown
// yet), as a sheet on it once the window is shown and on screen: from the
// event loop's turn after that, so that the window lays out, and its
// palettes come, before the alert stands over it. Returns at once; the box
// goes with the window if that never shows.
void vxmShowSheetAlertOnceShown(QMessageBox* box, QWidget* window, std::function<void()> answered = {});
