// The help window ("vxm Help", frame kept under "VXMHelpWindow") and
// the Credits window ("Credits", under "VXMCreditsWindow"): one scrolling,
// read-only page each, made once and kept. The help page is built anew from
// the live menus every time it is shown (help_page.h). Escape or Ctrl+W
// closes either. Main thread only.
#pragma once

#include <QWidget>
#include <string>

#include "platform/tolvendi/app_info.h"

class QTextBrowser;

class VXMReadOnlyPageWindow : public QWidget {
  Q_OBJECT

 public:
  VXMReadOnlyPageWindow(const QString& title, const char* autosaveName, QSize size, QSize minimum);
  QTextBrowser* textView() const { return text_view; }
  // Shows the window in front, key, scrolled to the top.
  void bringForward();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QTextBrowser* text_view = nullptr;
  const char* autosaveName_;
  bool frameRestored_ = false;
};

namespace vxm::help {

// The one help window, made on first use.
VXMReadOnlyPageWindow& helpWindow();
// Rebuilds the page from these menus (null: no main menu) and bundle, then shows it.
void showHelp(const QWidget* mainMenuRoot, const tolvendi::TLBundle& bundle);

// The one Credits window, made on first use; shows the file's text (a file
// that cannot be read shows why).
VXMReadOnlyPageWindow& creditsWindow();
void showCredits(const std::string& path);

// Fills the help item's seam (the menus' "x_show_help:") and makes the
// Credits item open its own window instead of handing the file to the desktop.
void installHelpWindows();

}  // namespace vxm::help
