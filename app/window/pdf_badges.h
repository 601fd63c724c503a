// The two badge models of a document controller (kept in its
// attached_models), fed from pdf_badges at every PDF boot.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QFrame;
class QToolButton;
class VXMDocManager;
class VXMFontBadgeVM;
class VXMSignatureBadgeVM;

struct VXMPdfBadgeModels {
  std::shared_ptr<VXMFontBadgeVM> fonts;
  std::shared_ptr<VXMSignatureBadgeVM> signatures;
};

// Made on first use; a boot that already ran feeds them at once.
VXMPdfBadgeModels vxmPdfBadgeModels(VXMDocManager& controller);

// A badge of the status row: a divider, then an auto-raised 11-point button
// with its text beside the icon. A click opens the badge's popover (a panel
// of its own, deleted when it closes) above the button, since the status row
// is the window's bottom edge; a second click closes it. The popover is
// filled anew at each opening.
class VXMStatusBadge : public QWidget {
  Q_OBJECT

 public:
  QToolButton* button() const { return button_; }
  // The popover while it is open, else null.
  QWidget* popover() const { return popover_.data(); }
  void togglePopover();
  // An open popover goes first, while the badge is still whole.
  ~VXMStatusBadge() override;

 protected:
  VXMStatusBadge(const char* objectName, const char* popoverName, QWidget* parent);
  // Lays out the content of the popover being opened.
  virtual void fillPopover(QFrame* popover) = 0;

  QToolButton* button_ = nullptr;
  // Guarded rather than cleared from the popover's destroyed signal: that
  // signal can come while the badge itself is being taken apart.
  QPointer<QWidget> popover_;

 private:
  const char* popover_name_;
};
