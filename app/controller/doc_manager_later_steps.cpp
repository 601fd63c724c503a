// Steps the boot and the handlers run whose bodies belong to other areas of
// the controller (the PDF boot and resync, the view settings, window titles,
// the command capability refresh, the ruler origin). Until those areas fill
// them, each does nothing; an area that brings one moves its body to its own
// file and removes it here.
#include "app/controller/doc_manager.h"

#include <QMetaObject>
#include <QWidget>

#include "canvas/view/skia_view.h"

void VXMDocManager::bootPdf(VXMSkiaView*) {}
void VXMDocManager::applyViewSettings() {}
void VXMDocManager::resyncAfterModelChange(bool) {}
void VXMDocManager::refreshCommandCapabilities(bool) {}
void VXMDocManager::updateRulerOriginFromModel() {}

// The document window shows the title for its zoom and outline state.
void VXMDocManager::synchronizeWindowTitles() {
  VXMSkiaView* canvas = main_skia_view.data();
  QWidget* window = canvas ? canvas->window() : nullptr;
  if (window && window != canvas &&
      window->metaObject()->indexOfMethod("synchronizeWindowTitleWithDocumentName()") >= 0)
    QMetaObject::invokeMethod(window, "synchronizeWindowTitleWithDocumentName", Qt::DirectConnection);
}
