// The two badge models of a document controller (kept in its
// attached_models), fed from pdf_badges at every PDF boot.
#pragma once

#include <memory>

class QFrame;
class QToolButton;
class QWidget;
class VXMDocManager;
class VXMFontBadgeVM;
class VXMSignatureBadgeVM;

struct VXMPdfBadgeModels {
  std::shared_ptr<VXMFontBadgeVM> fonts;
  std::shared_ptr<VXMSignatureBadgeVM> signatures;
};

// Made on first use; a boot that already ran feeds them at once.
VXMPdfBadgeModels vxmPdfBadgeModels(VXMDocManager& controller);

// The parts both badges of the status row are made of: a divider, then an
// auto-raised 11-point button with its text beside the icon (added to the
// badge's own row layout, which this makes).
QToolButton* vxmStatusBadgeButton(QWidget* badge);
// A badge's popover, a panel of its own deleted when it closes; and its
// showing above the button, since the status row is the window's bottom edge.
QFrame* vxmStatusBadgePopover(QWidget* badge, const char* objectName);
void vxmShowStatusBadgePopover(QFrame* popover, QToolButton* button);
