#include "app/window/pdf_badges.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

#include "app/controller/doc_manager.h"
#include "app/window/font_badge.h"
#include "app/window/signature_badge.h"

namespace {

void pdfBadgesFeed(VXMDocManager& c, VXMFontBadgeVM& fonts, VXMSignatureBadgeVM& signatures) {
  fonts.update(c.pdf_badges.substitutedFontsJSON, c.pdf_badges.pageCount);
  signatures.refresh(c.pdf_badges.signatures, c.pdf_badges.fileURL);
}

}  // namespace

VXMPdfBadgeModels vxmPdfBadgeModels(VXMDocManager& controller) {
  std::shared_ptr<void>& slot = controller.attached_models["pdf_badges"];
  if (!slot) {
    auto models = std::make_shared<VXMPdfBadgeModels>();
    models->fonts = std::make_shared<VXMFontBadgeVM>();
    models->signatures = std::make_shared<VXMSignatureBadgeVM>();
    slot = models;
    VXMFontBadgeVM* fonts = models->fonts.get();
    VXMSignatureBadgeVM* signatures = models->signatures.get();
    VXMDocManager* c = &controller;
    QObject::connect(&controller, &VXMDocManager::pdfBadgesChanged, fonts,
                     [c, fonts, signatures] { pdfBadgesFeed(*c, *fonts, *signatures); });
    if (!controller.pdf_badges.substitutedFontsJSON.empty() || controller.pdf_badges.signatures)
      pdfBadgesFeed(controller, *fonts, *signatures);
  }
  return *std::static_pointer_cast<VXMPdfBadgeModels>(slot);
}

QToolButton* vxmStatusBadgeButton(QWidget* badge) {
  auto* row = new QHBoxLayout(badge);
  row->setContentsMargins(0, 0, 6, 0);
  row->setSpacing(2);
  auto* line = new QFrame(badge);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  row->addWidget(line);
  row->addSpacing(6);
  auto* button = new QToolButton(badge);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(11, 11));
  QFont f = button->font();
  f.setPointSizeF(11);
  button->setFont(f);
  row->addWidget(button);
  return button;
}

QFrame* vxmStatusBadgePopover(QWidget* badge, const char* objectName) {
  auto* pop = new QFrame(badge, Qt::Popup);
  pop->setAttribute(Qt::WA_DeleteOnClose);
  pop->setObjectName(objectName);
  pop->setFrameShape(QFrame::StyledPanel);
  return pop;
}

void vxmShowStatusBadgePopover(QFrame* popover, QToolButton* button) {
  popover->adjustSize();
  const QPoint anchor = button->mapToGlobal(QPoint(0, 0));
  popover->move(anchor.x(), anchor.y() - popover->height() - 4);
  popover->show();
}
