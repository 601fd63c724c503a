// What the document controller uses of its window's main view controller:
// the error presenter, the canvas's ruler container, the window and the
// organise-pages overlay. The
// window's view controller implements it; tests use a fake. Main thread only.
#pragma once

#include "engines/core/doc_manager.h"

class QWidget;
class VXMGPURulerContainerView;

class VXMDocViewController : public HexErrorProtocol {
 public:
  // The canvas inside its rulers; null before the editor is built.
  virtual VXMGPURulerContainerView* skia_container() const = 0;
  // The root view (its window hosts the palettes); null before it is loaded.
  virtual QWidget* view() const = 0;
  // Removes the organise-pages overlay's key monitor when one is installed.
  virtual void removeOrganizeKeyMonitor() = 0;
  // The organise-pages overlay over the editor: whether it shows, showing it
  // for the document's pages model and taking it down. A view controller
  // without one shows nothing.
  virtual bool organizeShown() const { return false; }
  virtual void showOrganizePages() {}
  virtual void hideOrganizePages() {}
};
