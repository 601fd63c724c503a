// Per-window state of the action band: the selected tab, remembered under
// "VXMActionBarTab" for the next window and launch, and whether the hosting
// window is active (Qt's active window, or a palette or dialog it owns).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/window/pdf_tools_bar_model.h"

namespace platform {
class UserDefaults;
}

// The tab of a title, exact and case-sensitive.
std::optional<VXMActionBarTab> vxmActionBarTabFromRaw(std::string_view raw);
// The tab's system symbol name.
std::string_view vxmActionBarTabSymbol(VXMActionBarTab tab);

class VXMActionBarTabState : public QObject {
  Q_OBJECT

 public:
  // Starts on the stored tab, or Annotate when none is stored or readable.
  explicit VXMActionBarTabState(platform::UserDefaults& defaults, QObject* parent = nullptr);

  VXMActionBarTab tab() const { return tab_; }
  // Sets the tab and stores its title, also when it is unchanged.
  void select(VXMActionBarTab tab);
  // A tab button: another tab first sends "x_deselect_all" (no target, no
  // sender), then the tab is selected.
  void click(VXMActionBarTab tab, const std::function<void(std::string_view action)>& sendAction);

 Q_SIGNALS:
  void tabChanged(VXMActionBarTab tab);

 private:
  platform::UserDefaults& defaults_;
  VXMActionBarTab tab_ = VXMActionBarTab::annotate;
};

class VXMWindowActiveState : public QObject {
  Q_OBJECT

 public:
  explicit VXMWindowActiveState(QObject* parent = nullptr);
  ~VXMWindowActiveState() override;

  bool isActive() const { return active_; }
  QWidget* window() const { return window_.data(); }
  // The observers registered on the bound window (four while bound).
  std::size_t observerCount() const { return observers_.size(); }

  // Binds to a top-level window or to none; binding the window already held
  // changes nothing.
  void attach(QWidget* window);
  // Whether the window, or a window it owns, is the application's active one.
  static bool windowIsKeyOrMain(const QWidget* window);

 Q_SIGNALS:
  void isActiveChanged(bool active);

 private:
  void setActive(bool active);
  void dropObservers();

  bool active_ = false;
  QPointer<QWidget> window_;
  bool bound_ = false;
  std::vector<std::unique_ptr<QObject>> observers_;
  // Another window becoming active while one the window owns was: the window
  // itself sees no event then.
  QMetaObject::Connection focus_change_;
};

// Follows the top-level window of a widget: resolves it on the next
// main-queue turn after the widget is made and after every update().
class VXMWindowBinder : public QObject {
  Q_OBJECT

 public:
  // The binder is owned by its caller, not by the widget it follows.
  VXMWindowBinder(QWidget* view, std::function<void(QWidget*)> onResolve);
  // Schedules another resolution (the widget was shown, moved or reparented).
  void update();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> view_;
  std::function<void(QWidget*)> onResolve_;
};
