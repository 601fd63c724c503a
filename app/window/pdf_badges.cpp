/*
 * Feeds the font and signature badge models from the controller's boot state, and gives the status
 * row's badges their button and popover. The models are made once and stay in the controller's
 * slot, where pdfBadgesChanged refreshes them. A badge builds its popover at the opening click and
 * holds it by a guarded pointer, which goes null when the popover is deleted.
 */
#include "app/window/pdf_badges.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

#include "app/controller/doc_manager.h"
#include "app/window/font_badge.h"
#include "app/window/signature_badge.h"

namespace {

void pdfBadgesFeed(VXMDocManager& c, VXMFontBadgeVM& fonts, VXMSignatureBadgeVM& signatures) {
  fonts.update(c.bootState().pdf_badges.substitutedFontsJSON, c.bootState().pdf_badges.pageCount);
  signatures.refresh(c.bootState().pdf_badges.signatures, c.bootState().pdf_badges.fileURL);
}

}  // namespace

VXMPdfBadgeModels vxmPdfBadgeModels(VXMDocManager& controller) {
  // The slot is type-erased: the cast at the end holds only while nothing of another type is
  // stored under this key.
  std::shared_ptr<void>& slot = controller.panelState().attached_models["pdf_badges"];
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
    // A boot that signalled before the connection was made would otherwise go unseen.
    if (!controller.bootState().pdf_badges.substitutedFontsJSON.empty() || controller.bootState().pdf_badges.signatures)
      pdfBadgesFeed(controller, *fonts, *signatures);
  }
  return *std::static_pointer_cast<VXMPdfBadgeModels>(slot);
}

// Keeps the popoverName pointer, not a copy, and reads it at each opening, so the text must
// outlive the badge.
VXMStatusBadge::VXMStatusBadge(const char* objectName, const char* popoverName, QWidget* parent)
    : QWidget(parent), popover_name_(popoverName) {
  setObjectName(objectName);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 6, 0);
  row->setSpacing(2);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  row->addWidget(line);
  row->addSpacing(6);
  button_ = new QToolButton(this);
  button_->setAutoRaise(true);
  button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button_->setIconSize(QSize(11, 11));
  QFont f = button_->font();
  f.setPointSizeF(11);
  button_->setFont(f);
  row->addWidget(button_);
  connect(button_, &QToolButton::clicked, this, [this] { togglePopover(); });
}

VXMStatusBadge::~VXMStatusBadge() { delete popover_.data(); }

void VXMStatusBadge::togglePopover() {
  if (popover_) {
    popover_->close();
    return;
  }
  auto* pop = new QFrame(this, Qt::Popup);
  pop->setAttribute(Qt::WA_DeleteOnClose);
  pop->setObjectName(popover_name_);
  pop->setFrameShape(QFrame::StyledPanel);
  popover_ = pop;
  fillPopover(pop);
  // Sized after filling, because the position needs the final height: button top 900 and height
  // 200 give y = 696, a gap of 4.
  pop->adjustSize();
  const QPoint anchor = button_->mapToGlobal(QPoint(0, 0));
  pop->move(anchor.x(), anchor.y() - pop->height() - 4);
  pop->show();
}
