/*
 * Keeps palette roots in step with the window manager's active document. Each way of following it
 * connects to activeDocChanged and then runs its update once directly, because the signal reports
 * only later changes. The update either builds the content anew, calls a rebuild closure, or
 * switches between two standing pages and binds the view.
 */
#include "palettes/common/palette_root.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tools_palette.h"
#include "app/window/panel_view_models.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

VXMDocumentPaletteRoot::VXMDocumentPaletteRoot(PaletteWindowManager& manager, const QString& objectName,
                                               Content make, QWidget* parent)
    : QWidget(parent), manager_(manager), make_(std::move(make)) {
  setObjectName(objectName);
  paletteColumn({0, 0, 0, 0}, 0, this);
  connect(&manager_, &PaletteWindowManager::activeDocChanged, this, &VXMDocumentPaletteRoot::rebind);
  rebind();
}

SVGInfoPanelVM* VXMDocumentPaletteRoot::boundModel() const { return vm_.data(); }

// Also reached, through the event queue, after a bound model is destroyed; the delay lets the
// destructor finish first. A late call from an earlier model ends at the check below.
void VXMDocumentPaletteRoot::rebind() {
  const std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  SVGInfoPanelVM* vm = doc ? &doc->panelState().svg_info_panel_sui_vm : &vxm::toolbox::placeholderInfoVM();
  // QPointer clears itself when its object dies, so a new model at a dead one's address still
  // causes a rebuild.
  if (content_ && vm == vm_) return;
  delete content_.data();
  vm_ = vm;
  // make_ must return a widget, never null; setParent() then gives it to this root.
  content_ = make_(doc, *vm);
  content_->setParent(this);
  content_->setEnabled(doc != nullptr);
  layout()->addWidget(content_);
  // A document that closes takes its model along: the content follows it to the idle model.
  if (doc)
    connect(vm, &QObject::destroyed, this, [this] { QMetaObject::invokeMethod(this, [this] { rebind(); }, Qt::QueuedConnection); });
  // setParent() leaves a widget hidden, so it is shown explicitly.
  content_->show();
  updateGeometry();
}

void registerDocumentPalette(const std::string& name, const QString& rootName, VXMDocumentPaletteRoot::Content make) {
  auto body = [rootName, make = std::move(make)](PaletteWindowManager& manager) -> QWidget* {
    return new VXMDocumentPaletteRoot(manager, rootName, make);
  };
  PaletteWindowManager::registerBody(name, std::move(body));
}

void paletteRootFollowActiveDocument(QWidget& root, PaletteWindowManager& manager, const QString& objectName,
                                     std::function<void()> rebuild) {
  root.setObjectName(objectName);
  // Made before rebuild() first runs, so that run already finds the column.
  auto* column = new QVBoxLayout(&root);
  column->setContentsMargins(0, 0, 0, 0);
  QObject::connect(&manager, &PaletteWindowManager::activeDocChanged, &root, rebuild);
  rebuild();
}

VXMDocumentStackRoot::VXMDocumentStackRoot(PaletteWindowManager& manager, const QString& objectName, QWidget* empty,
                                           QWidget* view, Bind bind, QWidget* parent)
    : QWidget(parent), manager_(manager), empty_(empty), view_(view), bind_(std::move(bind)) {
  setObjectName(objectName);
  stack_ = new QStackedLayout(this);
  stack_->addWidget(empty_);
  stack_->addWidget(view_);
  connect(&manager_, &PaletteWindowManager::activeDocChanged, this, &VXMDocumentStackRoot::rebind);
  // Runs bind_ during construction, before a subclass's own members exist.
  rebind();
}

void VXMDocumentStackRoot::rebind() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  stack_->setCurrentWidget(doc ? view_ : empty_);
  // Called with null too when no document is active, so bind_ must accept that.
  bind_(doc);
}

}  // namespace vxm::palettes
