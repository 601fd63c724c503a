// VXMDocWindowController: the window of a document (a QMainWindow with the
// application's menu bar). Its title is the document controller's title text
// for the display name ("Report @ 150% (Outline)"); closing the window
// closes the document after the unsaved-changes question. In the responder
// chain it answers the Window menu's actions and Close, and the document
// follows it.
//
// Cascade: the first document window fills the screen's visible frame; each
// later one (n other visible document windows) is lowered at the top by
// min(visible height - 400, ((n - 1) mod 8) x 28 + 28) points, only when the
// frame is taller than 400.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <memory>
#include <string>
#include <string_view>

#include "app/menus/responder.h"

class Document;

// The frame of a new document window on a screen's visible frame with n other
// visible document windows.
QRect vxmCascadedWindowFrame(const QRect& visibleFrame, int otherDocumentWindows);

class VXMDocWindowController : public QMainWindow, public VXMResponder {
  Q_OBJECT

 public:
  explicit VXMDocWindowController(std::weak_ptr<Document> document);
  ~VXMDocWindowController() override;

  std::shared_ptr<Document> document() const { return document_.lock(); }
  // The title for the document's display name.
  std::string windowTitleForDocumentDisplayName(const std::string& displayName) const;
  // Places the window by the cascade rule on its screen.
  void cascadeOnScreen();

  // VXMResponder: performClose:, performMiniaturize:, performZoom:, toggleFullScreen:.
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;
  VXMResponder* nextResponder() const override;

 public Q_SLOTS:
  // Shows the title for the document's current display name and edited state.
  void synchronizeWindowTitleWithDocumentName();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::weak_ptr<Document> document_;
  bool closeApproved_ = false;
  bool asking_ = false;
};
