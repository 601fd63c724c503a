// Steps the boot and the handlers run whose bodies belong to other areas of
// the controller (the PDF boot and resync). Until those areas fill them, each
// does nothing; an area that brings one moves its body to its own file and
// removes it here.
#include "app/controller/doc_manager.h"

void VXMDocManager::bootPdf(VXMSkiaView*) {}
void VXMDocManager::resyncAfterModelChange(bool) {}
