// The least of the services the menus' items reach, each replaced by its own
// area: the cloud menu's target (filled by document sync), the help
// window's target, the welcome window's account card, and the palette
// manager as a target (palette toggles and "Send Feedback…"). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/menus/recent_files_menu.h"
#include "app/menus/responder.h"

class QMenu;

// The cloud items' target ("x_move_to_cloud:", "x_remove_from_cloud:",
// "x_open_from_cloud:"): document sync fills perform and enabled at launch
// (until then it answers nothing). An item shows only while it is enabled.
class VXMQuendrixSyncMenu : public VXMResponder {
 public:
  static VXMQuendrixSyncMenu& shared();
  std::function<void(std::string_view action)> perform;
  std::function<bool(std::string_view action)> enabled;
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;
};

// The help window's target: "x_show_help:" shows the help (logged until a
// help window exists).
class VXMHelpWindow : public VXMResponder {
 public:
  static VXMHelpWindow& shared();
  std::function<void()> show;
  bool respondsToAction(std::string_view action) const override { return action == "x_show_help:"; }
  void performAction(std::string_view action, QObject* sender) override;
};

// The welcome window's account card ("showAccountCard:").
class VXMWelcomeAccountTarget : public VXMResponder {
 public:
  static VXMWelcomeAccountTarget& shared();
  bool respondsToAction(std::string_view action) const override { return action == "showAccountCard:"; }
  void performAction(std::string_view action, QObject* sender) override;
};

// The palette manager as a target: a palette toggle item ("x_toggle_…") shows
// or hides the palette named by its tag for the key window;
// "x_show_feedback_palette:" shows "Feedback"; "x_show_ai_script_console" and
// "x_toggle_ai_script_console" show (or toggle) "AI Script Console" for the
// active document's window.
class VXMPaletteManagerTarget : public VXMResponder {
 public:
  static VXMPaletteManagerTarget& shared();
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
};
