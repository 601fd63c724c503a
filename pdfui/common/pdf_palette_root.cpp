/*
 * Keeps one child widget in step with the manager's active document: either the view made by the
 * body's callback or the empty state. Manager signals and show events lead to rebuild, which swaps
 * the child only when needed, and to refreshShown, which asks the body to refresh. Where both run,
 * rebuild goes first, so the refresh meets the view of the current document.
 */
#include "pdfui/common/pdf_palette_root.h"

#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/common/tree_rows.h"

namespace vxm::pdfui {

void registerPdfPaletteBody(VXMPdfPaletteRoot::Body body) {
  // Copied first, because `body` is moved into the factory in the same call.
  const std::string name = body.name;
  palettes::PaletteWindowManager::registerBody(name, [body = std::move(body)](palettes::PaletteWindowManager& manager) {
    return new VXMPdfPaletteRoot(manager, body);
  });
}

VXMPdfPaletteRoot::VXMPdfPaletteRoot(palettes::PaletteWindowManager& manager, Body body, QWidget* parent)
    : QWidget(parent), manager_(manager), body_(std::move(body)) {
  setObjectName(QString::fromStdString("vxm.pdfui.root." + body_.name));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  connect(&manager_, &palettes::PaletteWindowManager::activeDocChanged, this, [this] {
    rebuild();
    refreshShown();
  });
  connect(&manager_, &palettes::PaletteWindowManager::docReadyGenerationRaised, this,
          &VXMPdfPaletteRoot::refreshShown);
  connect(&manager_, &palettes::PaletteWindowManager::paletteShown, this, [this](const QString& name) {
    if (name.toStdString() == body_.name) refreshShown();
  });
  rebuild();
}

void VXMPdfPaletteRoot::rebuild() {
  const std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  // The last test catches a document that was destroyed: shown_doc_ then locks to null and equals
  // a null active document, yet view_ is still set, so the empty state must replace it.
  if (content_ && shown_doc_.lock() == doc && (doc != nullptr) == (view_ != nullptr)) return;
  delete content_.data();
  view_ = nullptr;
  shown_doc_ = doc;
  if (doc) {
    view_ = body_.makeView(*doc, this);
    content_ = view_;
  } else {
    content_ = paletteEmptyState(body_.symbol, tr("No open document."), body_.emptyHeight, this);
    // The chrome outlives the view, so options set for the last document are emptied here.
    if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(this))
      chrome->setOptionsItems({});
  }
  layout()->addWidget(content_);
}

void VXMPdfPaletteRoot::refreshShown() {
  // A hidden palette skips the read; showEvent makes up for it.
  if (!isVisible()) return;
  if (const std::shared_ptr<VXMDocManager> doc = manager_.active_doc()) body_.refresh(*doc);
}

void VXMPdfPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuild();
  refreshShown();
}

}  // namespace vxm::pdfui
