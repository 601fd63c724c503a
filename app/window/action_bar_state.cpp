/*
 * Holds the band's selected tab, which is read from and written to the user defaults, and a flag
 * for whether the bound window is active. attach() sets the flag once; after that, event filters
 * on the window and the application's focus signal feed setActive(), which emits only on a real
 * change. The binder reports a widget's top-level window from a posted main-queue task, so the
 * answer arrives after the call that asked for it.
 */
#include "app/window/action_bar_state.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QWidget>

#include "app/window/named_values.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr std::string_view kTabKey = "VXMActionBarTab";

// One window notification: runs its handler for matching events of the window.
class Observer final : public QObject {
 public:
  Observer(QWidget* window, std::function<bool(QEvent::Type)> matches, std::function<void()> handler)
      : window_(window), matches_(std::move(matches)), handler_(std::move(handler)) {
    window->installEventFilter(this);
  }
  ~Observer() override {
    // The pointer is null once the window has been destroyed, so an observer may outlive its
    // window.
    if (window_) window_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && matches_(event->type())) handler_();
    // False passes the event on to the window: the filter listens and consumes nothing.
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::function<bool(QEvent::Type)> matches_;
  std::function<void()> handler_;
};

}  // namespace

std::optional<VXMActionBarTab> vxmActionBarTabFromRaw(std::string_view raw) {
  for (VXMActionBarTab tab : kVXMActionBarTabs)
    if (vxmRawValue(tab) == raw) return tab;
  return std::nullopt;
}

std::string_view vxmActionBarTabSymbol(VXMActionBarTab tab) {
  static constexpr VXMNamedValue<VXMActionBarTab> symbols[] = {
      {VXMActionBarTab::zoom, "plus.magnifyingglass"},     {VXMActionBarTab::annotate, "pencil.tip.crop.circle"},
      {VXMActionBarTab::edit, "character.cursor.ibeam"},   {VXMActionBarTab::fillSign, "signature"},
      {VXMActionBarTab::exportTab, "square.and.arrow.up"}};
  return vxmNameIn(symbols, tab);
}

VXMActionBarTabState::VXMActionBarTabState(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
  // With nothing stored the field keeps its initial Annotate; a stored title that matches no tab
  // falls back to the same value.
  if (std::optional<std::string> stored = defaults_.string(kTabKey))
    tab_ = vxmActionBarTabFromRaw(*stored).value_or(VXMActionBarTab::annotate);
}

void VXMActionBarTabState::select(VXMActionBarTab tab) {
  // Set before the signal, so a slot that reads tab() already sees the new one.
  tab_ = tab;
  Q_EMIT tabChanged(tab);
  defaults_.set_string(kTabKey, vxmRawValue(tab));
}

void VXMActionBarTabState::click(VXMActionBarTab tab,
                                 const std::function<void(std::string_view action)>& sendAction) {
  // The deselect action goes out while tab() still gives the old tab. A click on the selected tab
  // skips it but still selects, emits and stores.
  if (tab != tab_ && sendAction) sendAction("x_deselect_all");
  select(tab);
}

// ---- window state ----------------------------------------------------------------------

VXMWindowActiveState::VXMWindowActiveState(QObject* parent) : QObject(parent) {}

VXMWindowActiveState::~VXMWindowActiveState() { dropObservers(); }

// Climbs from the active window to the top-level window of its parent until it meets the given
// one. For a dialog whose parent sits in a palette owned by the window, two climbs give true. When
// no window of the application is active, the loop never starts and the answer is false.
bool VXMWindowActiveState::windowIsKeyOrMain(const QWidget* window) {
  if (!window) return false;
  // A palette or dialog the window owns keeps it main.
  for (const QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w == window) return true;
  return false;
}

void VXMWindowActiveState::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT isActiveChanged(active);
}

void VXMWindowActiveState::dropObservers() {
  // Destroying the observers also takes their filters off the window.
  observers_.clear();
  QObject::disconnect(focus_change_);
}

void VXMWindowActiveState::attach(QWidget* window) {
  // A destroyed window leaves window_ null, just like no binding at all; bound_ tells the two
  // apart. Without it, attach(nullptr) after the window's end would return here and leave the old
  // observers and active flag in place.
  if (bound_ == (window != nullptr) && window_.data() == window) return;
  dropObservers();
  window_ = window;
  bound_ = window != nullptr;
  if (!window) return setActive(false);
  // A window that is already active sends no further activation event, so the state is read once
  // at binding.
  setActive(windowIsKeyOrMain(window));
  QPointer<VXMWindowActiveState> self(this);
  QPointer<QWidget> w(window);
  auto becomes = [self] {
    if (self) self->setActive(true);
  };
  // Losing activation is not taken at its word: when focus goes to a palette the window owns, the
  // window is deactivated but the check still gives true.
  auto resigns = [self, w] {
    if (self && w) self->setActive(windowIsKeyOrMain(w));
  };
  // Becoming main and key, resigning main and key.
  observers_.push_back(std::make_unique<Observer>(
      window, [](QEvent::Type t) { return t == QEvent::WindowActivate; }, becomes));
  // ActivationChange comes for both directions, so the window's present state decides which
  // handler runs. When WindowActivate reports the same change, setActive() ignores the repeat.
  observers_.push_back(std::make_unique<Observer>(
      window, [w](QEvent::Type t) { return t == QEvent::ActivationChange && w && w->isActiveWindow(); }, becomes));
  observers_.push_back(std::make_unique<Observer>(
      window, [](QEvent::Type t) { return t == QEvent::WindowDeactivate; }, resigns));
  observers_.push_back(std::make_unique<Observer>(
      window, [w](QEvent::Type t) { return t == QEvent::ActivationChange && w && !w->isActiveWindow(); }, resigns));
  focus_change_ = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [self, w] {
    if (self && w) self->setActive(windowIsKeyOrMain(w));
  });
}

// ---- binder ----------------------------------------------------------------------------

VXMWindowBinder::VXMWindowBinder(QWidget* view, std::function<void(QWidget*)> onResolve)
    : view_(view), onResolve_(std::move(onResolve)) {
  if (view) view->installEventFilter(this);
  update();
}

void VXMWindowBinder::update() {
  QPointer<VXMWindowBinder> self(this);
  // The window is looked up when the task runs, not when it is posted, so a reparenting in between
  // is seen. A destroyed view reports null; a destroyed binder reports nothing.
  platform::MainQueue::shared().post([self] {
    if (!self || !self->onResolve_) return;
    QWidget* view = self->view_.data();
    self->onResolve_(view ? view->window() : nullptr);
  });
}

bool VXMWindowBinder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) update();
  return false;
}
