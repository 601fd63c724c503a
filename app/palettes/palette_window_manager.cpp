#include "app/palettes/palette_window_manager.h"

#include "app/palettes/font_list_flag.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/menus/chord_router.h"
#include "app/menus/responder.h"
#include "app/palettes/font_list_flag.h"
#include "app/palettes/keep_clear.h"
#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_catalogue.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/store_hosts.h"
#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/symbols_store.h"
#include "canvas/view/skia_view.h"
#include "engines/core/text_edit_state.h"
#include "platform/qt/user_defaults.h"

namespace vxm::palettes {
namespace {

std::map<std::string, PaletteWindowManager::BodyFactory>& bodyFactories() {
  static std::map<std::string, PaletteWindowManager::BodyFactory> factories;
  return factories;
}

// The stand-in body of a palette whose own body has not been registered:
// sized like the real one of its class so that it places, fits and resizes alike.
QWidget* placeholderBody(const std::string& name) {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  auto* label = new QLabel(QString::fromStdString(name), body);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  body->setObjectName(QStringLiteral("vxm.palette.placeholder"));
  const PaletteTraits* traits = paletteTraits(name);
  const PaletteSizing sizing = traits ? traits->sizing : PaletteSizing::Fitted;
  switch (sizing) {
    case PaletteSizing::Fitted: body->setMinimumSize(204, 120); break;
    case PaletteSizing::FixedWidth: body->setMinimumSize(224, 300); break;
    case PaletteSizing::WideConsole: body->setMinimumSize(464, 260); break;
  }
  return body;
}

// What the body asks for: its size hint, never below its minimum size (a
// body that scrolls asks for its content's whole size).
QSize fittingSize(const VXMPalettePanel* panel) {
  const QWidget* body = panel->body();
  return body ? body->sizeHint().expandedTo(body->minimumSizeHint()).expandedTo(body->minimumSize()) : QSize();
}

bool moved(const QRectF& a, const QRectF& b) {
  return std::abs(a.x() - b.x()) > 0.5 || std::abs(a.y() - b.y()) > 0.5 || std::abs(a.width() - b.width()) > 0.5 ||
         std::abs(a.height() - b.height()) > 0.5;
}

// Palette panels step aside while the application is inactive or a modal
// dialog is up (a palette stays above the documents, so it would stand over
// the dialog's fields and buttons), and come back when the application is
// active with no modal dialog; no key is written. Decided on the next turn, so
// a passing change (one window of the application giving way to another)
// hides nothing. A panel the modal dialog belongs to stays. A child of the
// manager.
class InactiveHiding : public QObject {
 public:
  explicit InactiveHiding(QObject* manager) : QObject(manager) {
    setObjectName(QStringLiteral("vxm.palettes.inactivehiding"));
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      state_ = gui->applicationState();
      connect(gui, &QGuiApplication::applicationStateChanged, this, &InactiveHiding::stateChanged);
    }
  }

  // Whether the panel was hidden here; it then comes back no more.
  bool take(QWidget* panel) {
    for (auto it = hidden_.begin(); it != hidden_.end(); ++it) {
      if (*it == panel) {
        hidden_.erase(it);
        return true;
      }
    }
    return false;
  }

  // Whether some panel is off screen only while the application is inactive or a dialog is up.
  bool hidesAny() const {
    return std::any_of(hidden_.begin(), hidden_.end(), [](const QPointer<QWidget>& p) { return !p.isNull(); });
  }

  // A modal window was shown or hidden: at once (before the
  // dialog is drawn, before the code that ran it goes on) the palettes step
  // aside for a modal dialog that came or come back when the last one went.
  void windowShownOrHidden(QWidget* window, bool shown) {
    QWidget* modal = shown && window->isModal() ? window : visibleModal(shown ? nullptr : window);
    reconsider(modal);
  }

 private:
  void stateChanged(Qt::ApplicationState state) {
    state_ = state;
    QTimer::singleShot(0, this, [this] { reconsider(visibleModal(nullptr)); });
  }

  // A modal window on screen other than `leaving`, if any.
  static QWidget* visibleModal(const QWidget* leaving) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != leaving && modal->isVisible()) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != leaving && w->isVisible() && w->isModal() && !qobject_cast<VXMPalettePanel*>(w)) return w;
    return nullptr;
  }

  // The panel that holds the window, if any (following parents across windows).
  static VXMPalettePanel* owningPanel(QWidget* w) {
    for (; w; w = w->parentWidget())
      if (auto* panel = qobject_cast<VXMPalettePanel*>(w)) return panel;
    return nullptr;
  }

  void reconsider(QWidget* modal) {
    if (state_ == Qt::ApplicationActive && !modal) {
      const auto panels = std::move(hidden_);
      hidden_.clear();
      for (const QPointer<QWidget>& panel : panels)
        if (panel) panel->show();
      return;
    }
    if (state_ != Qt::ApplicationInactive && !modal) return;
    VXMPalettePanel* keep = modal && state_ != Qt::ApplicationInactive ? owningPanel(modal) : nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* panel = qobject_cast<VXMPalettePanel*>(w);
      if (!panel || !panel->isVisible() || panel == keep) continue;
      panel->hide();
      hidden_.push_back(panel);
    }
  }

  Qt::ApplicationState state_ = Qt::ApplicationActive;
  std::vector<QPointer<QWidget>> hidden_;
};

InactiveHiding* inactiveHidingOf(const QObject* manager) {
  return static_cast<InactiveHiding*>(
      manager->findChild<QObject*>(QStringLiteral("vxm.palettes.inactivehiding"), Qt::FindDirectChildrenOnly));
}

}  // namespace

std::string paletteVisibleKey(const std::string& name) { return "VXMPaletteVisible." + name; }
std::string paletteFrameKey(const std::string& name) { return "VXMPalette." + name; }
std::string paletteMovedKey(const std::string& name) { return "VXMPaletteMoved." + name; }

// --- panel -------------------------------------------------------------------

VXMPalettePanel::VXMPalettePanel(const QString& name)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(name);
  setObjectName(QStringLiteral("vxm.palette.") + name);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A palette is seldom the active window (the keyboard stays with the
  // document), and tooltips show only on the active one unless asked.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  resize(64, 320);
}

void VXMPalettePanel::setBody(QWidget* body) {
  body_ = body;
  body->setParent(this);
  layout()->addWidget(body);
}

void VXMPalettePanel::orderOut() {
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  hide();
}

void VXMPalettePanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Q_EMIT frameChanged();
}

void VXMPalettePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Q_EMIT frameChanged();
}

// --- manager -------------------------------------------------------------------

void installSharedPaletteManager() {
  VXMPaletteManager& current = VXMPaletteManager::shared();
  if (dynamic_cast<PaletteWindowManager*>(&current)) return;
  auto manager = std::make_shared<PaletteWindowManager>(platform::UserDefaults::standard());
  manager->setActiveDoc(current.active_doc());
  VXMPaletteManager::setShared(std::move(manager));
  static bool routine_added = false;
  if (!routine_added) {
    routine_added = true;
    // The panels go when the event loop is about to end, while the
    // application is whole: a palette holding a web view (the AI Console's
    // transcript) cannot be destroyed once the application object is being
    // torn down. The post routine is the fallback for a loop never run.
    if (QCoreApplication* application = QCoreApplication::instance())
      QObject::connect(application, &QCoreApplication::aboutToQuit, [] {
        if (dynamic_cast<PaletteWindowManager*>(&VXMPaletteManager::shared())) VXMPaletteManager::setShared(nullptr);
      });
    qAddPostRoutine([] {
      if (dynamic_cast<PaletteWindowManager*>(&VXMPaletteManager::shared())) VXMPaletteManager::setShared(nullptr);
    });
  }
}

PaletteWindowManager::PaletteWindowManager(platform::UserDefaults& defaults) : defaults_(defaults) {
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
  new InactiveHiding(this);
  // The store-owned palettes: registered now, so a panel left open comes
  // back with the first document.
  ownedPanel("Brushes");
  ownedPanel("Symbols");
  installStoreHosts(*this, ::VXMBrushesStore::shared(), ::VXMSymbolsStore::shared());
}

PaletteWindowManager::~PaletteWindowManager() {
  withdrawStoreHosts(*this, ::VXMBrushesStore::shared(), ::VXMSymbolsStore::shared());
  for (auto& entry : panels_) delete entry.second.data();
}

void PaletteWindowManager::setActiveDoc(const std::shared_ptr<VXMDocManager>& doc) {
  const bool changed = active_doc() != doc;
  VXMPaletteManager::setActiveDoc(doc);
  if (!changed) return;
  if (doc) doc->rebindPanelsOnActivation();
  Q_EMIT activeDocChanged();
}

QWidget* PaletteWindowManager::makeBody(const std::string& name, PaletteWindowManager& manager) {
  auto factory = bodyFactories().find(name);
  return factory != bodyFactories().end() && factory->second ? factory->second(manager) : nullptr;
}

void PaletteWindowManager::registerBody(const std::string& name, BodyFactory factory) {
  if (!factory) {
    bodyFactories().erase(name);  // back to the placeholder
    return;
  }
  bodyFactories()[name] = std::move(factory);
}

void PaletteWindowManager::setScreensForTesting(std::vector<QRectF> visible_frames) {
  test_screens_ = std::move(visible_frames);
}

std::vector<QRectF> PaletteWindowManager::visibleFrames() const {
  if (test_screens_) return *test_screens_;
  std::vector<QRectF> frames;
  if (QScreen* primary = QGuiApplication::primaryScreen()) frames.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) frames.push_back(screen->availableGeometry());
  return frames;
}

std::optional<QRectF> PaletteWindowManager::screenOf(const QRectF& r, QWidget* anchor) const {
  const auto frames = visibleFrames();
  std::optional<QRectF> fallback;
  if (anchor && !test_screens_) {
    if (QScreen* screen = anchor->screen()) fallback = screen->availableGeometry();
  }
  if (!fallback && !frames.empty()) fallback = frames.front();
  return bestVisibleFrame(frames, r, fallback);
}

VXMPalettePanel* PaletteWindowManager::existingPanel(const std::string& name) const {
  auto it = panels_.find(name);
  return it == panels_.end() ? nullptr : it->second.data();
}

void PaletteWindowManager::setFrame(VXMPalettePanel* panel, const QRectF& frame) {
  panel->setGeometry(frame.toRect());
}

void PaletteWindowManager::savePanelFrame(VXMPalettePanel* panel) {
  defaults_.set_string(paletteFrameKey(panel->windowTitle().toStdString()), storedFrameText(panel->geometry()));
}

VXMPalettePanel* PaletteWindowManager::panel(const std::string& name, QWidget* anchor) {
  if (VXMPalettePanel* existing = existingPanel(name)) return existing;

  auto* p = new VXMPalettePanel(QString::fromStdString(name));
  auto factory = bodyFactories().find(name);
  QWidget* body = factory != bodyFactories().end() ? factory->second(*this) : placeholderBody(name);
  p->setBody(new VXMPaletteChromeView(QString::fromStdString(name), body, *this));
  if (isFixedWidthPalette(name)) {
    p->setMinimumSize(100, 280);
    p->setMaximumSize(4000, 4000);
  } else if (isWideConsolePalette(name)) {
    p->setMinimumSize(360, 240);
    p->setMaximumSize(12000, 4000);
  }

  bool placed_by_default = true;
  if (auto stored = defaults_.string(paletteFrameKey(name))) {
    if (auto frame = parseStoredFrame(*stored)) {
      setFrame(p, *frame);
      clampPanelToScreen(p, anchor);
      placed_by_default = false;
      // A remembered place that was not the user's is given up when it now
      // lies over a window's bars or another open palette.
      if (!isUserPlaced(name)) {
        const std::vector<QRectF> zones = keepClearZones(), open = openPaletteFrames(p);
        placed_by_default = coversAny(p->geometry(), zones) || coversAny(p->geometry(), open);
      }
    }
  }
  if (placed_by_default) {
    // At its corner, docked clear of the bars and of the open palettes, at
    // about its fitted size; the fit of the next turn places it again.
    const QSize guess = fittingSize(p);
    if (guess.width() > 44 && guess.height() > 24)
      p->resize(int(guess.width() + paletteExtraWidth(name)),
                isFixedWidthPalette(name) || isWideConsolePalette(name) ? p->height() : guess.height());
    if (const auto v = screenOf(QRectF(), anchor)) {
      PlacementCounts first;
      const QPointF corner = placeAtCorner(first, *v, p->size(), paletteCorner(name));
      const auto beside = pending_beside_.find(name);
      const QRectF object = beside != pending_beside_.end() ? beside->second : QRectF();
      QRectF frame = dockedFrame(name, p, p->size(), corner, object, anchor);
      // No room beside the work: the window's dock strip widens before the
      // palette shows, so it opens in its place and does not jump there. Only
      // for the workspace a window opens with: one the user brings up (the
      // Edit palette a pick shows, mid-click) never moves the page under the
      // pointer.
      const PaletteCorner at = paletteCorner(name);
      if (anchor && object.isEmpty() && workspace_shown_.count(name) && at != PaletteCorner::BottomRow && coversAny(frame, workAreas(anchor)) &&
          widenDockStrip(anchor, at == PaletteCorner::TopLeft ? DockSide::left : DockSide::right, frame,
                         openPaletteFrames(p)))
        frame = dockedFrame(name, p, p->size(), corner, object, anchor);
      placeDocked(p, frame);
    }
  }

  QPointer<VXMPalettePanel> weak(p);
  QPointer<QWidget> weak_anchor(anchor);
  QTimer::singleShot(0, this, [this, weak, placed_by_default, weak_anchor] {
    if (weak) fitPanelToContent(weak, placed_by_default, weak_anchor);
  });
  connect(p, &VXMPalettePanel::frameChanged, this, [this, weak] {
    if (weak && weak->isVisible()) savePanelFrame(weak);
  });
  panels_[name] = p;
  return p;
}

void PaletteWindowManager::clampDraggedWindow(QWidget* window) {
  if (!window) return;
  const QRectF f = window->geometry();
  const auto v = screenOf(f, nullptr);
  if (!v) return;
  const QRectF next = clampAfterDrag(f, *v);
  if (moved(next, f)) window->move(next.topLeft().toPoint());
}

void PaletteWindowManager::markUserPlaced(QWidget* window) {
  if (!window) return;
  const std::string name = window->windowTitle().toStdString();
  if (!name.empty()) defaults_.set_boolean(paletteMovedKey(name), true);
  // Dragged out of the window's dock strip: the work takes the room back.
  narrowDockStrips();
}

bool PaletteWindowManager::isUserPlaced(const std::string& name) const {
  return defaults_.boolean(paletteMovedKey(name)).value_or(false);
}

std::vector<QRectF> PaletteWindowManager::keepClearZones(bool with_work) const {
  std::vector<QRectF> zones;
  if (find_bar_zone_) zones.push_back(*find_bar_zone_);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || qobject_cast<VXMPalettePanel*>(w) || w->isMinimized()) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
    // One zone per window: from its frame's top edge down to the lowest of its
    // marked bars that start in its upper half, as wide as the window; a
    // marked bar further down stands alone.
    const QRect frame = w->frameGeometry();
    double bottom = -1;
    for (QWidget* marked : w->findChildren<QWidget*>()) {
      if (!isMarkedKeepClear(marked) || !marked->isVisibleTo(w) || marked->width() <= 1 || marked->height() <= 1)
        continue;
      const QRect on_screen(marked->mapToGlobal(QPoint(0, 0)), marked->size());
      if (on_screen.top() - frame.top() <= frame.height() / 2)
        bottom = std::max(bottom, double(on_screen.bottom() + 1));
      else
        zones.push_back(QRectF(on_screen));
    }
    if (bottom > frame.top()) zones.push_back(QRectF(frame.left(), frame.top(), frame.width(), bottom - frame.top()));
  }
  // The work only of the active document's window: palettes stand in front
  // of it, and the windows behind it are hidden there anyway.
  if (!with_work) return zones;
  const std::vector<QRectF> work = workAreas(documentWindow());
  zones.insert(zones.end(), work.begin(), work.end());
  return zones;
}

std::vector<QRectF> PaletteWindowManager::workAreas(const QWidget* window) {
  std::vector<QRectF> work;
  if (!window) return work;
  for (QWidget* marked : window->findChildren<QWidget*>()) {
    if (!isMarkedWorkArea(marked) || !marked->isVisibleTo(window)) continue;
    // Only the part that shows: what the window's frame cuts off is not work.
    QRect on_screen(marked->mapToGlobal(QPoint(0, 0)), marked->size());
    on_screen &= QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (on_screen.width() > 1 && on_screen.height() > 1) work.push_back(QRectF(on_screen));
  }
  return work;
}

namespace {

QWidget* dockStripOf(QWidget* window, DockSide side) {
  if (!window) return nullptr;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (isDockStrip(w, side)) return w;
  return nullptr;
}

}  // namespace

bool PaletteWindowManager::widenDockStrip(QWidget* window, DockSide side, const QRectF& frame,
                                          std::span<const QRectF> docked) {
  QWidget* strip = dockStripOf(window, side);
  const std::vector<QRectF> work = workAreas(window);
  // A column is as wide as a list palette; a wider one (the feedback chat)
  // would take the canvas's room, and stands over the work instead.
  constexpr double kWidestColumn = 360;
  if (!strip || work.empty() || frame.width() > kWidestColumn) return false;
  QRectF all = work.front();
  for (const QRectF& r : work) all = all.united(r);
  const std::optional<QRectF> v = screenOf(QRectF(window->frameGeometry()), window);
  if (!v) return false;
  // The new column goes next to the palettes already docked on that side of
  // the work (12 points apart, as docking spaces them), else 14 in from the
  // screen's edge; the work ends 12 points before it.
  constexpr double kGap = 12, kEdge = 14;
  double needed = 0;
  if (side == DockSide::right) {
    double column_right = v->right() - kEdge;
    for (const QRectF& d : docked)
      if (d.left() >= all.right() - 0.5) column_right = std::min(column_right, d.left() - kGap);
    needed = all.right() - (column_right - frame.width() - kGap);
  } else {
    double column_left = v->left() + kEdge;
    for (const QRectF& d : docked)
      if (d.right() <= all.left() + 0.5) column_left = std::max(column_left, d.right() + kGap);
    needed = (column_left + frame.width() + kGap) - all.left();
  }
  // The editor keeps 320 points of canvas; a screen too full for more
  // columns leaves the palette where docking put it.
  constexpr double kLeastWork = 320;
  QRectF canvas;
  for (const QRectF& r : work)
    if (r.width() > canvas.width()) canvas = r;
  needed = std::min(needed, canvas.width() - kLeastWork);
  if (needed < 1) return false;
  setDockStripWidth(window, strip, strip->width() + int(std::ceil(needed)));
  return true;
}

void PaletteWindowManager::setDockStripWidth(QWidget* window, QWidget* strip, int width) {
  // The whole page showed before: it is fitted again to the canvas's new width.
  std::shared_ptr<VXMDocManager> doc = active_doc();
  VXMSkiaView* view = doc && documentWindow() == window ? doc->main_skia_view.data() : nullptr;
  bool page_whole = false;
  if (view) {
    gfx::Rect page, visible;
    double ppu = 0;
    page_whole = view->navigatorPageRect(&page, &visible, &ppu) && visible.contains(page);
  }
  strip->setFixedWidth(std::max(0, width));
  if (QWidget* host = strip->parentWidget(); host && host->layout()) host->layout()->activate();
  if (view && page_whole) view->fitPage();
}

bool PaletteWindowManager::narrowDockStrips() {
  // Palettes hidden by Tab or stepped aside for a dialog are still open:
  // their column stays until they come back.
  if (hiding_.depth() != 0 || !hiding_.tabSnapshot().empty()) return false;
  if (InactiveHiding* inactive = inactiveHidingOf(this); inactive && inactive->hidesAny()) return false;
  bool narrowed = false;
  const std::vector<QRectF> palettes = openPaletteFrames(nullptr);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || qobject_cast<VXMPalettePanel*>(window)) continue;
    narrowed = narrowDockStripsOf(window, palettes) || narrowed;
  }
  return narrowed;
}

bool PaletteWindowManager::narrowDockStripsOf(QWidget* window, const std::vector<QRectF>& palettes) {
  constexpr double kGap = 12;  // as widenDockStrip spaces the work from its column
  bool narrowed = false;
  for (DockSide side : {DockSide::left, DockSide::right}) {
    QWidget* strip = dockStripOf(window, side);
    if (!strip || strip->width() <= 0 || !strip->isVisibleTo(window)) continue;
    const QRectF on_screen(QPointF(strip->mapToGlobal(QPoint(0, 0))), QSizeF(strip->size()));
    // What the palettes still in the strip need: the work ends 12 points
    // before the nearest of them.
    double width = 0;
    for (const QRectF& f : palettes) {
      if (!f.intersects(on_screen)) continue;
      width = std::max(width, side == DockSide::right ? on_screen.right() - (f.left() - kGap)
                                                      : (f.right() + kGap) - on_screen.left());
    }
    // A pixel of rounding against the widening is no room freed: the canvas
    // does not shift for it.
    const int next = std::min(strip->width(), int(std::ceil(width)));
    if (next >= strip->width() - 1) continue;
    setDockStripWidth(window, strip, next);
    narrowed = true;
  }
  return narrowed;
}


std::vector<QRectF> PaletteWindowManager::openPaletteFrames(const QWidget* except) const {
  std::vector<QRectF> frames;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == except || !w->isVisible() || !qobject_cast<VXMPalettePanel*>(w)) continue;
    frames.push_back(QRectF(w->geometry()));
  }
  return frames;
}

QRectF PaletteWindowManager::dockedFrame(const std::string& name, const QWidget* panel, QSizeF size,
                                         std::optional<QPointF> preferred, const QRectF& beside, QWidget* anchor,
                                         std::optional<PaletteCorner> corner,
                                         const std::vector<QRectF>* obstacles) const {
  const QRectF current = panel ? QRectF(panel->geometry()) : QRectF(QPointF(), size);
  const std::optional<QRectF> v = screenOf(anchor ? QRectF(anchor->frameGeometry()) : current, anchor);
  if (!v) return QRectF(current.topLeft(), size);
  DockRequest request;
  request.visible = *v;
  request.size = size;
  request.corner = corner.value_or(paletteCorner(name));
  request.palettes = obstacles ? *obstacles : openPaletteFrames(panel);
  request.preferred = preferred;
  if (beside.width() > 1 && beside.height() > 1) request.beside = beside;
  request.min_height = std::min(size.height(), 160.0);
  auto dock = [&](std::vector<QRectF> zones) {
    request.keep_clear = std::move(zones);
    request.size = size;
    QRectF frame = dockFrame(request);
    if (frame.height() < size.height() - 0.5 && panel) {
      // Shortened: it scrolls, so room is found for its scroll bar too.
      request.size.setWidth(size.width() + panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
      frame = dockFrame(request);
    }
    return frame;
  };
  // Beside the object being edited is over the work by its nature.
  if (request.beside) return dock(keepClearZones(false));
  const std::vector<QRectF> zones = keepClearZones();
  const QRectF frame = dock(zones);
  if (!coversAny(frame, zones) && !coversAny(frame, request.palettes) &&
      v->adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame))
    return frame;
  // No room beside the work (until the window's dock strip widens, or on a
  // screen too full for that): over the work rather than over the bars or
  // another palette.
  return dock(keepClearZones(false));
}

void PaletteWindowManager::scheduleKeepClear() {
  if (keep_clear_scheduled_) return;
  keep_clear_scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    keep_clear_scheduled_ = false;
    // The pass's own moves and resizes ask for another pass; a screen too
    // full for every palette could answer each with a move, so a run of
    // passes that keep moving palettes ends after eight.
    if (keep_clear_runs_ >= 8) {
      keep_clear_runs_ = 0;
      return;
    }
    keep_clear_runs_ = keepPalettesClear() ? keep_clear_runs_ + 1 : 0;
  });
}

void PaletteWindowManager::noteShown(const std::string& name) {
  // Shown again after Tab or an open panel hid it, it keeps its turn.
  if (!shown_order_.count(name)) shown_order_[name] = ++shown_count_;
}

bool PaletteWindowManager::keepPalettesClear() {
  const std::vector<QRectF> zones = keepClearZones();
  struct Shown {
    std::string name;
    QWidget* window;
    bool user;
    uint64_t order;
  };
  std::vector<Shown> shown;
  auto add = [&](const std::string& name, QWidget* w) {
    const auto order = shown_order_.find(name);
    shown.push_back({name, w, isUserPlaced(name), order == shown_order_.end() ? 0 : order->second});
  };
  for (const auto& traits : allPalettes())
    if (VXMPalettePanel* p = existingPanel(std::string(traits.name)); p && p->isVisible())
      add(std::string(traits.name), p);
  for (const auto& [name, palette] : self_managed_)
    if (QWidget* w = palette.panel ? palette.panel() : nullptr; w && w->isVisible()) add(name, w);
  // The user's places stay; the others are laid out in the order they were shown.
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
    return a.user != b.user ? a.user : a.order < b.order;
  });
  // When the bars changed (a window came, went, moved or grew) the palettes
  // placed by default are laid out again, each docked at its own place among
  // those before it; otherwise only one over the bars or over a palette
  // before it moves.
  const bool relayout = zones != laid_out_zones_;
  const std::vector<QRectF> bars = keepClearZones(false);
  laid_out_zones_ = zones;
  QWidget* anchor = documentWindow();
  bool any_moved = false;
  std::vector<QRectF> settled;
  std::optional<QRectF> tools, swatches;
  std::set<DockSide> widened;
  for (const Shown& s : shown) {
    const QRectF f = s.window->geometry();
    auto keep = [&](const QRectF& frame) {
      settled.push_back(frame);
      if (s.name == "Tools") tools = frame;
      if (s.name == "Swatches") swatches = frame;
    };
    // One opened beside the object it is for stays beside it while it is clear.
    const bool stays = !relayout || beside_placed_.count(s.name);
    if (s.user || (stays && !coversAny(f, beside_placed_.count(s.name) ? bars : zones) && !coversAny(f, settled))) {
      keep(f);
      continue;
    }
    const QSizeF size = wantedSize(s.name, s.window);
    const std::optional<PaletteCorner> corner =
        paletteTraits(s.name) ? std::nullopt : std::optional<PaletteCorner>(PaletteCorner::TopRight);
    // Its own place: the catalogue's origin (the toolbox at the window's
    // corner, Layers under Swatches, ...), else its corner.
    std::optional<QPointF> preferred;
    if (const auto v = screenOf(f, anchor)) {
      OriginContext ctx;
      ctx.visible = v;
      if (anchor) ctx.anchor_corner = QPointF(anchor->mapToGlobal(QPoint(0, 0)));
      ctx.swatches = swatches;
      ctx.tools = tools;
      preferred = defaultOrigin(s.name, size, ctx);
      if (!preferred) {
        PlacementCounts first;
        preferred = placeAtCorner(first, *v, size, corner.value_or(paletteCorner(s.name)));
      }
    }
    const QRectF next = dockedFrame(s.name, s.window, size, preferred, QRectF(), anchor, corner, &settled);
    // Docked by default in the columns along an edge, it never lies over the
    // work: when docking found no room beside it, the window's strip on the
    // palette's side widens (one column a side each pass; the next pass docks
    // it there). The bottom row's palettes (the consoles, Text beside the
    // text being edited) take no column: without room they stand over the
    // work, as do those the user brought up after the window's workspace.
    const PaletteCorner at = corner.value_or(paletteCorner(s.name));
    const DockSide side = at == PaletteCorner::TopLeft ? DockSide::left : DockSide::right;
    const std::optional<QRectF> screen = screenOf(next, anchor);
    const bool found_room = !coversAny(next, zones) && !coversAny(next, settled) && screen &&
                            screen->adjusted(-0.5, -0.5, 0.5, 0.5).contains(next);
    if (anchor && at != PaletteCorner::BottomRow && workspace_shown_.count(s.name) && !widened.count(side) && (!found_room || coversAny(next, workAreas(anchor))) &&
        widenDockStrip(anchor, side, next, settled))
      widened.insert(side);
    any_moved = any_moved || moved(next, f);
    if (auto* panel = qobject_cast<VXMPalettePanel*>(s.window))
      placeDocked(panel, next);
    else if (moved(next, f))
      s.window->setGeometry(next.toRect());
    keep(s.window->geometry());
  }
  if (!widened.empty()) {
    scheduleKeepClear();
    return true;
  }
  // Laid out, the palettes may need less of a strip than it was widened by:
  // one that had no room below the first guess of the palette above it took
  // a column of its own, and moved into that palette's column once it was
  // fitted. The empty column goes and the work grows back.
  if (narrowDockStrips()) {
    scheduleKeepClear();
    return true;
  }
  return any_moved;
}

QRectF PaletteWindowManager::editedObjectOnScreen() const {
  std::shared_ptr<VXMDocManager> doc = active_doc();
  VXMSkiaView* canvas = doc ? doc->main_skia_view.data() : nullptr;
  if (!canvas || !VXMTextEditState::shared().is_text_editing()) return {};
  QRectF object;
  const QRect caret = static_cast<const QWidget*>(canvas)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  if (caret.isValid() && caret.height() > 0)
    object = QRectF(QRect(canvas->mapToGlobal(caret.topLeft()), caret.size()).adjusted(-1, 0, 1, 0));
  // A text box typed on a PDF page: its box.
  if (canvas->pdfTextBoxSession) {
    const gfx::Rect s = canvas->screenRectFromWorldRect(canvas->pdfTextBoxRect);
    if (s.width() > 0 && s.height() > 0) {
      const QRectF box(s.left, s.top, s.width(), s.height());
      return object.isValid() ? object.united(box) : box;
    }
  }
  // The element being edited, else the selection.
  const uint64_t edited = canvas->textEditNode();
  const svgscene::Rect world = edited ? canvas->worldBBoxOf({edited}) : canvas->selectionWorldBBox();
  if (!world.empty() && world.width() > 0 && world.height() > 0) {
    const gfx::Rect s = canvas->screenRectFromWorldRect(gfx::Rect::LTRB(world.xmin, world.ymin, world.xmax, world.ymax));
    if (s.width() > 0 && s.height() > 0) {
      const QRectF box(s.left, s.top, s.width(), s.height());
      object = object.isValid() ? object.united(box) : box;
    }
  }
  return object;
}

void PaletteWindowManager::clampPanelToScreen(VXMPalettePanel* p, QWidget* anchor) {
  const auto v = screenOf(p->geometry(), anchor);
  if (!v) return;
  const QRectF clamped = clampIntoScreen(p->geometry(), *v);
  if (moved(clamped, p->geometry())) {
    setFrame(p, clamped);
    defaults_.set_string(paletteFrameKey(p->windowTitle().toStdString()), storedFrameText(p->geometry()));
  }
}

void PaletteWindowManager::movePanelBelowFindBar(VXMPalettePanel* p) {
  if (!find_bar_zone_ || !p->isVisible()) return;
  const QRectF f = p->geometry();
  const QRectF probe(f.x(), find_bar_zone_->bottom() + 8, f.width(), f.height());
  const QRectF next = moveBelowFindBar(f, *find_bar_zone_, screenOf(probe, nullptr));
  if (moved(next, f)) setFrame(p, next);
}

void PaletteWindowManager::movePanelOutOfRect(VXMPalettePanel* p, const QRectF& avoid) {
  const QRectF f = p->geometry();
  if (!(avoid.width() > 1 && avoid.height() > 1) || !f.intersects(avoid)) return;
  const auto v = screenOf(f, nullptr);
  if (!v) return;
  const QRectF next = moveOutOfRect(f, avoid, *v);
  if (moved(next, f)) setFrame(p, next);
}

void PaletteWindowManager::fitPanelToContent(VXMPalettePanel* p, bool placed_by_default, QWidget* anchor) {
  const std::string name = p->windowTitle().toStdString();
  const QSize fitting = fittingSize(p);
  const double w0 = fitting.width(), h0 = fitting.height();
  if (w0 > 44 && h0 > 24) {
    const double extra = paletteExtraWidth(name);
    double width = w0 + extra, height = h0;
    const auto screen = screenOf(p->geometry(), anchor);
    // A fixed-width panel is never shorter than its content's own minimum
    // (below it the body's widgets would be laid over one another).
    const int min_height = std::max(280, p->layout() ? p->layout()->minimumSize().height() : 0);
    if (isFixedWidthPalette(name)) {
      height = std::max(fittedFixedHeight(name, p->height(),
                                          screen ? std::optional<double>(screen->height()) : std::nullopt),
                        double(min_height));
    }
    if (isWideConsolePalette(name)) {
      width = std::max(width, double(p->width()));
      if (screen) width = std::min(width, std::max(w0 + extra, screen->width() - 16));
      height = std::clamp(double(p->height()), 240.0, 2400.0);
    }
    if (isColumnGroupPalette(name)) {
      std::vector<double> others;
      for (const auto& [other_name, other] : panels_)
        if (other && other != p && isColumnGroupPalette(other_name)) others.push_back(fittingSize(other).width());
      width = columnWidth(name, w0, others);
      for (const auto& [other_name, other] : panels_) {
        if (!other || other == p || !isColumnGroupPalette(other_name)) continue;
        if (isFixedWidthPalette(other_name)) {
          other->setMinimumSize(int(width), std::max(280, other->minimumHeight()));
          other->setMaximumSize(int(width), 4000);
        }
        if (std::abs(other->width() - width) > 2) other->resize(int(width), other->height());
      }
    }
    if (std::abs(p->width() - width) > 2 || std::abs(p->height() - height) > 2) {
      // The top-left corner stays.
      p->setGeometry(p->x(), p->y(), int(width), int(height));
    }
    wanted_size_[name] = QSizeF(width, height);
    if (isFixedWidthPalette(name)) {
      p->setMinimumSize(int(width), min_height);
      p->setMaximumSize(int(width), 4000);
    } else if (isWideConsolePalette(name)) {
      const double m = std::max(w0 + extra, 360.0);
      p->setMinimumSize(int(m), 240);
      p->setMaximumSize(12000, 4000);
    }
  }
  QRectF beside;
  if (auto it = pending_beside_.find(name); it != pending_beside_.end()) {
    beside = it->second;
    pending_beside_.erase(it);
  }
  if (beside.width() > 1 && beside.height() > 1) beside_placed_.insert(name);
  if (placed_by_default) {
    // The palette's own origin, where it has one, else where it stands; taken
    // when it is clear, else the next clear place along its edge.
    OriginContext ctx;
    ctx.visible = screenOf(p->geometry(), anchor);
    if (anchor) ctx.anchor_corner = QPointF(anchor->mapToGlobal(QPoint(0, 0)));
    if (auto* sw = existingPanel("Swatches"); sw && sw->isVisible()) ctx.swatches = sw->geometry();
    if (auto* tools = existingPanel("Tools"); tools && tools->isVisible()) ctx.tools = tools->geometry();
    std::optional<QPointF> preferred = QPointF(p->pos());
    if (auto origin = defaultOrigin(name, p->size(), ctx)) preferred = *origin;
    placeDocked(p, dockedFrame(name, p, p->size(), preferred, beside, anchor));
  } else if (const auto screen = screenOf(p->geometry(), anchor); screen && p->height() > screen->height() - 16) {
    // A remembered frame taller than its screen: shortened to fit, scrolling.
    placeDocked(p, QRectF(p->x(), std::max(p->y(), int(screen->top() + 8)), p->width(), screen->height() - 16));
  }
  clampPanelToScreen(p, anchor);
  // Once every palette shown in this turn has its size: none over another.
  scheduleKeepClear();
}

void PaletteWindowManager::placeDocked(VXMPalettePanel* p, QRectF frame) {
  const std::string name = p->windowTitle().toStdString();
  const auto wanted = wanted_size_.find(name);
  const double wanted_height = wanted != wanted_size_.end() ? wanted->second.height() : p->height();
  if (frame.height() < wanted_height - 0.5) {
    // Shorter than its content: the body scrolls (the frame has room for the scroll bar).
    if (auto* chrome = qobject_cast<VXMPaletteChromeView*>(p->body())) {
      chrome->scrollBody();
      p->setMinimumHeight(std::min(p->minimumHeight(), std::max(1, int(frame.height()))));
    }
  }
  if (frame.width() > p->maximumWidth()) p->setMaximumWidth(int(frame.width()));
  if (frame.width() < p->minimumWidth()) p->setMinimumWidth(int(frame.width()));
  if (moved(frame, p->geometry())) setFrame(p, frame);
}

QSizeF PaletteWindowManager::wantedSize(const std::string& name, const QWidget* w) const {
  // A fitted palette follows its content (the toolbox's column changes with
  // the document); the others keep the size their fit gave them.
  if (const auto* p = qobject_cast<const VXMPalettePanel*>(w); p && paletteTraits(name) &&
                                                                  paletteTraits(name)->sizing == PaletteSizing::Fitted) {
    const QSize fitting = fittingSize(p);
    if (fitting.width() > 44 && fitting.height() > 24) return QSizeF(fitting.width() + paletteExtraWidth(name), fitting.height());
  }
  const auto it = wanted_size_.find(name);
  return it != wanted_size_.end() ? it->second : QSizeF(w->size());
}

void PaletteWindowManager::setPaletteVisible(const std::string& name, QWidget* anchor, const QRect& given_avoid) {
  // A store-owned palette shows itself.
  if (auto it = self_managed_.find(name); it != self_managed_.end() && it->second.show) return it->second.show();
  // The Text palette brought up while text is edited opens beside that text.
  QRect avoid = given_avoid;
  if (name == "Text" && !(avoid.width() > 1 && avoid.height() > 1)) avoid = editedObjectOnScreen().toAlignedRect();
  const bool beside = avoid.width() > 1 && avoid.height() > 1;
  VXMPalettePanel* existing = existingPanel(name);
  if (!existing && beside) pending_beside_[name] = QRectF(avoid);
  if (opening_workspace_) workspace_shown_.insert(name);
  VXMPalettePanel* p = panel(name, anchor);
  if (!p->isVisible()) noteShown(name);
  if (beside) beside_placed_.insert(name);
  if (existing && !p->isVisible() && !isUserPlaced(name)) {
    // Shown again: beside the object it is for, or off the bars and the
    // palettes opened since it was last on screen.
    const std::vector<QRectF> zones = keepClearZones(), open = openPaletteFrames(p);
    if (beside || coversAny(p->geometry(), zones) || coversAny(p->geometry(), open))
      placeDocked(p, dockedFrame(name, p, wantedSize(name, p), beside ? std::nullopt : std::optional<QPointF>(p->pos()),
                                 QRectF(avoid), anchor));
  }
  auto corrections = [this, avoid](VXMPalettePanel* target, QWidget* at) {
    clampPanelToScreen(target, at);
    movePanelBelowFindBar(target);
    movePanelOutOfRect(target, QRectF(avoid));
  };
  corrections(p, anchor);
  p->show();
  p->raise();
  QPointer<VXMPalettePanel> weak(p);
  QPointer<QWidget> weak_anchor(anchor);
  QTimer::singleShot(0, this, [weak, weak_anchor, corrections] {
    if (weak) corrections(weak, weak_anchor);
  });
  defaults_.set_boolean(paletteVisibleKey(name), true);
  if (active_doc()) {
    const PaletteTraits* traits = paletteTraits(name);
    if (traits && traits->show_hook) Q_EMIT paletteShown(QString::fromStdString(name));
  }
  if (name == "Feedback") QTimer::singleShot(0, this, [this] { Q_EMIT feedbackComposerFocus(); });
}

void PaletteWindowManager::hidePalette(const std::string& name) {
  InactiveHiding* inactive = inactiveHidingOf(this);
  if (VXMPalettePanel* p = existingPanel(name)) {
    // A panel stepped aside for an inactive application is still an open one.
    const bool stepped_aside = inactive && inactive->take(p);
    if (!p->isVisible() && !stepped_aside) return;
    savePanelFrame(p);
    p->orderOut();
    defaults_.set_boolean(paletteVisibleKey(name), false);
    shown_order_.erase(name);
    beside_placed_.erase(name);
    workspace_shown_.erase(name);
    // Closed: a dock strip it alone kept wide narrows, and the work grows back.
    narrowDockStrips();
    return;
  }
  if (auto it = self_managed_.find(name); it != self_managed_.end()) {
    if (inactive && it->second.panel) inactive->take(it->second.panel());
    if (it->second.hide) it->second.hide();
    return;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* panel = qobject_cast<VXMPalettePanel*>(w);
    if (panel && panel->windowTitle().toStdString() == name) {
      panel->orderOut();
      return;
    }
  }
}

bool PaletteWindowManager::isPanelVisible(const std::string& name) const {
  const VXMPalettePanel* p = existingPanel(name);
  return p && p->isVisible();
}

bool PaletteWindowManager::isPaletteVisible(const std::string& name) const {
  if (const VXMPalettePanel* p = existingPanel(name)) return p->isVisible();
  if (auto it = self_managed_.find(name); it != self_managed_.end() && it->second.panel) {
    if (QWidget* w = it->second.panel()) return w->isVisible();
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* panel = qobject_cast<VXMPalettePanel*>(w);
    if (panel && panel->windowTitle().toStdString() == name) return panel->isVisible();
  }
  return false;
}

void PaletteWindowManager::togglePalette(const std::string& name) {
  QWidget* anchor = mainWindow();
  if (isPaletteVisible(name)) {
    hidePalette(name);
  } else {
    setPaletteVisible(name, anchor, QRect());
    takeKeyboardForTyping(name);
  }
}

void PaletteWindowManager::restoreVisiblePalettes(QWidget* anchor) {
  if (hiding_.depth() != 0) return;
  const bool outer = opening_workspace_;
  opening_workspace_ = true;
  restoreWorkspace(anchor);
  opening_workspace_ = outer;
}

void PaletteWindowManager::restoreWorkspace(QWidget* anchor) {
  if (!render_compare_tools_) render_compare_tools_ = defaults_.boolean("vxm_render_compare_tools").value_or(false);
  // A first launch (no palette ever shown or hidden): the standard workspace,
  // as a reset leaves it, so that the toolbox is there to be found.
  const auto& catalogue = allPalettes();
  if (std::none_of(catalogue.begin(), catalogue.end(),
                   [this](const auto& t) { return defaults_.contains(paletteVisibleKey(std::string(t.name))); })) {
    for (std::string_view name : standardWorkspace()) setPaletteVisible(std::string(name), anchor, QRect());
    return;
  }
  for (const auto& traits : allPalettes()) {
    const std::string name(traits.name);
    if (!restoredFromDefaults(name, *render_compare_tools_)) continue;
    if (defaults_.boolean(paletteVisibleKey(name)).value_or(false)) setPaletteVisible(name, anchor, QRect());
  }
}

namespace {

// The reset alert: "Reset" resets; "Cancel" is the default, so Return cancels.
bool confirmReset(QWidget* anchor, const QString& text, const QString& informative) {
  QMessageBox box(anchor);
  box.setIcon(QMessageBox::Warning);
  box.setText(text);
  box.setInformativeText(informative);
  QPushButton* reset = box.addButton(QObject::tr("Reset"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return box.clickedButton() == reset;
}

// A reset's first step for one palette: its panel closes and goes, and its
// stored frame, visibility and user placement are forgotten.
void forgetPanel(std::map<std::string, QPointer<VXMPalettePanel>>& panels, platform::UserDefaults& defaults,
                 const std::string& name) {
  if (auto it = panels.find(name); it != panels.end()) {
    if (VXMPalettePanel* p = it->second.data()) {
      p->orderOut();
      p->close();
      p->deleteLater();
    }
    panels.erase(it);
  }
  defaults.remove(paletteFrameKey(name));
  defaults.remove(paletteVisibleKey(name));
  defaults.remove(paletteMovedKey(name));
}

}  // namespace

void PaletteWindowManager::resetPalette(const std::string& name, QWidget* anchor) {
  if (self_managed_.count(name)) return;  // its store owns its panel and keys
  forgetPanel(panels_, defaults_, name);
  workspace_shown_.erase(name);
  hiding_.forgetInTabSnapshot(name);
  setPaletteVisible(name, anchor, QRect());
}

void PaletteWindowManager::resetAllPalettes(QWidget* anchor) {
  for (const auto& traits : allPalettes()) forgetPanel(panels_, defaults_, std::string(traits.name));
  workspace_shown_.clear();
  defaults_.remove("vxm_palette_width_user_set");
  hiding_.clearTabSnapshot();
  // As at a first launch: the window's dock strips empty, then the standard
  // workspace shown as the one the window opens with (docked beside the
  // work, the strips widening for it).
  QWidget* window = anchor ? anchor->window() : nullptr;
  for (DockSide side : {DockSide::left, DockSide::right})
    if (QWidget* strip = dockStripOf(window, side); strip && strip->width() > 0) setDockStripWidth(window, strip, 0);
  const bool outer = opening_workspace_;
  opening_workspace_ = true;
  for (std::string_view name : standardWorkspace()) setPaletteVisible(std::string(name), anchor, QRect());
  opening_workspace_ = outer;
}

void PaletteWindowManager::confirmResetPalette(const std::string& name, QWidget* anchor) {
  const QString n = QString::fromStdString(name);
  if (confirmReset(anchor, tr("Reset the %1 Palette?").arg(n),
                   tr("This restores the %1 palette to its default position and size. It does not affect any "
                      "other palette. This cannot be undone.")
                       .arg(n)))
    resetPalette(name, anchor);
}

void PaletteWindowManager::confirmResetAllPalettes(QWidget* anchor) {
  if (confirmReset(anchor, tr("Reset All Palettes?"),
                   tr("This restores every palette to its default position and visibility, closing the ones that "
                      "are not part of the standard workspace. This cannot be undone.")))
    resetAllPalettes(anchor);
}

::VXMBrushesStore& PaletteWindowManager::brushesStore() {
  ownedPanel("Brushes");
  return ::VXMBrushesStore::shared();
}

::VXMSymbolsStore& PaletteWindowManager::symbolsStore() {
  ownedPanel("Symbols");
  return ::VXMSymbolsStore::shared();
}

VXMOwnedPalettePanel* PaletteWindowManager::ownedPanel(const std::string& name) {
  if (name == "Brushes") {
    if (!brushes_panel_) {
      brushes_panel_ = std::make_unique<VXMOwnedPalettePanel>(*this, name, VXMOwnedPalettePanel::Options{});
      // A document window became the active one: it gets the active brush.
      brushes_panel_->onDocumentActivated = [] { ::VXMBrushesStore::shared().pushActiveBrush(); };
    }
    return brushes_panel_.get();
  }
  if (name == "Symbols") {
    if (!symbols_panel_) {
      symbols_panel_ = std::make_unique<VXMOwnedPalettePanel>(
          *this, name, VXMOwnedPalettePanel::Options{QSize(210, 300), QSize(4000, 4000), QSize(242, 420), true});
      // The document tab follows the document the user switches to.
      symbols_panel_->onDocumentActivated = [] { ::VXMSymbolsStore::shared().reload(); };
    }
    return symbols_panel_.get();
  }
  return nullptr;
}

void PaletteWindowManager::registerSelfManaged(const std::string& name, VXMSelfManagedPalette palette) {
  self_managed_[name] = std::move(palette);
}

void PaletteWindowManager::setFindBarZone(std::optional<QRectF> zone) {
  if (!zone) {
    find_bar_zone_.reset();
    return;
  }
  if (find_bar_zone_ && *find_bar_zone_ == *zone) return;
  find_bar_zone_ = zone;
  for (auto& entry : panels_)
    if (entry.second && entry.second->isVisible()) movePanelBelowFindBar(entry.second);
}

// --- hiding host ---------------------------------------------------------------

std::vector<std::string> PaletteWindowManager::visibleManagedPalettes() {
  std::vector<std::string> names;
  for (const auto& traits : allPalettes())
    if (isPanelVisible(std::string(traits.name))) names.emplace_back(traits.name);
  return names;
}

void PaletteWindowManager::orderOutPalette(const std::string& name) {
  if (VXMPalettePanel* p = existingPanel(name)) p->orderOut();
}

void PaletteWindowManager::showPalette(const std::string& name, QWidget* anchor) {
  setPaletteVisible(name, anchor, QRect());
}

std::vector<PaletteRef> PaletteWindowManager::paletteRefs() {
  QWidget* anchor = mainWindow();
  std::vector<PaletteRef> refs;
  std::vector<QWidget*> listed;
  QPointer<PaletteWindowManager> self(this);
  for (const auto& traits : allPalettes()) {
    const std::string name(traits.name);
    VXMPalettePanel* p = existingPanel(name);
    if (!p) continue;
    listed.push_back(p);
    QPointer<QWidget> weak_anchor(anchor);
    refs.push_back({name, p->isVisible(),
                    [self, name, weak_anchor] {
                      if (self) self->setPaletteVisible(name, weak_anchor, QRect());
                    },
                    [self, name] {
                      if (self) self->hidePalette(name);
                    }});
  }
  std::vector<PaletteRef> others;
  for (const auto& [name, palette] : self_managed_) {
    QWidget* w = palette.panel ? palette.panel() : nullptr;
    if (!w || std::find(listed.begin(), listed.end(), w) != listed.end()) continue;
    listed.push_back(w);
    others.push_back({name, w->isVisible(), palette.show, palette.hide});
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* p = qobject_cast<VXMPalettePanel*>(w);
    if (!p || std::find(listed.begin(), listed.end(), w) != listed.end()) continue;
    listed.push_back(w);
    QPointer<VXMPalettePanel> weak(p);
    others.push_back({p->windowTitle().toStdString(), p->isVisible(),
                      [weak] {
                        if (weak) weak->show();
                      },
                      [weak] {
                        if (weak) weak->orderOut();
                      }});
  }
  std::stable_sort(others.begin(), others.end(),
                   [](const PaletteRef& a, const PaletteRef& b) { return a.name < b.name; });
  refs.insert(refs.end(), others.begin(), others.end());
  return refs;
}

QWidget* PaletteWindowManager::documentWindow() const {
  std::shared_ptr<VXMDocManager> doc = active_doc();
  if (!doc || !doc->current_vc) return nullptr;
  QWidget* view = doc->current_vc->view();
  return view ? view->window() : nullptr;
}

QWidget* PaletteWindowManager::mainWindow() {
  if (QWidget* window = documentWindow()) return window;
  QWidget* active = QApplication::activeWindow();
  if (active && !qobject_cast<VXMPalettePanel*>(active)) return active;
  return nullptr;
}

void PaletteWindowManager::focusActiveDocument() {
  std::shared_ptr<VXMDocManager> doc = active_doc();
  QWidget* window = documentWindow();
  if (!doc || !window) return;
  window->activateWindow();
  QWidget* canvas = doc->main_skia_view.data();
  if (canvas && QApplication::focusWidget() != canvas) canvas->setFocus(Qt::OtherFocusReason);
}

namespace {

bool isTextInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A palette's widget that takes keys of its own once clicked (the pages
// list: Delete deletes the selected pages) says so by this property.
bool keepsPaletteKeys(const QWidget* w) { return w && w->property("vxm.palette.keepsKeys").toBool(); }

bool insideWebView(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w->inherits("QWebEngineView")) return true;
  return false;
}

// Whether the key goes to a canvas filling a PDF form field (Tab moves to the
// next field there).
bool inPdfFormSession(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* canvas = qobject_cast<const VXMSkiaView*>(w)) return canvas->pdfFormSessionActive();
  return false;
}

}  // namespace

void PaletteWindowManager::handKeyboardBack(const QPointer<VXMPalettePanel>& panel) {
  if (!panel || fontListOpen()) return;
  QWidget* focus = QApplication::focusWidget();
  if ((isTextInput(focus) || keepsPaletteKeys(focus)) && panel->isAncestorOf(focus)) return;
  focusActiveDocument();
}

QWidget* PaletteWindowManager::typingField(VXMPalettePanel* panel) {
  if (!panel) return nullptr;
  for (QWidget* w : panel->findChildren<QWidget*>())
    if (w->property(kTypingFieldProperty).toBool() && isTextInput(w) && w->isEnabled() && w->isVisibleTo(panel))
      return w;
  return nullptr;
}

void PaletteWindowManager::takeKeyboardForTyping(const std::string& name) {
  VXMPalettePanel* panel = existingPanel(name);
  QWidget* field = panel && panel->isVisible() ? typingField(panel) : nullptr;
  if (!field) return;
  typing_field_ = field;
  field->setFocus(Qt::OtherFocusReason);
  panel->raise();
  panel->activateWindow();
}

bool PaletteWindowManager::forwardToTypingField(QObject* watched, QEvent* event) {
  QWidget* field = typing_field_.data();
  if (!field) return false;
  auto* panel = qobject_cast<VXMPalettePanel*>(field->window());
  const QEvent::Type type = event->type();
  if (!panel || !panel->isVisible() || !field->isEnabled()) {
    typing_field_ = nullptr;
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() == panel) return false;
  // A click elsewhere: the user went on with something else.
  if (type == QEvent::MouseButtonPress) {
    typing_field_ = nullptr;
    return false;
  }
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // Only what the document window was about to take: another palette or a
  // dialog keeps its keys.
  if (widget->window() != documentWindow()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool typing = vxmIsPlainTypingKey(*key) || key->key() == Qt::Key_Backspace;
  if (!typing) return false;
  if (type == QEvent::ShortcutOverride) {
    // No shortcut takes the key: its press comes next and goes to the field.
    key->accept();
    return true;
  }
  QKeyEvent copy(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                 key->nativeModifiers(), key->text(), key->isAutoRepeat(), quint16(key->count()), key->device());
  QCoreApplication::sendEvent(field, &copy);
  return true;
}

bool PaletteWindowManager::paletteChord(const QKeyEvent* key, QWidget* widget, bool perform) {
  if (!qobject_cast<VXMPalettePanel*>(widget->window())) return false;
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  QWidget* focus = QApplication::focusWidget();
  // Undo and redo: a palette field's own typing first, then the active document.
  if (key->key() == Qt::Key_Z && (mods & ~Qt::ShiftModifier) == Qt::ControlModifier) {
    const bool redo = mods.testFlag(Qt::ShiftModifier);
    bool field_can = false;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) field_can = redo ? line->isRedoAvailable() : line->isUndoAvailable();
    if (auto* text = qobject_cast<QTextEdit*>(focus))
      field_can = redo ? text->document()->isRedoAvailable() : text->document()->isUndoAvailable();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
      field_can = redo ? plain->document()->isRedoAvailable() : plain->document()->isUndoAvailable();
    std::shared_ptr<VXMDocManager> doc = active_doc();
    if (field_can || !doc || !doc->main_skia_view) return false;
    if (perform) redo ? doc->documentRedo() : doc->documentUndo();
    return true;
  }
  // Save and close act on the document window (the active document's, else the main window).
  if ((key->key() == Qt::Key_S || key->key() == Qt::Key_W) && mods == Qt::ControlModifier) {
    QWidget* window = documentWindow();
    if (!window) window = VXMResponderChain::mainWindow();
    if (!window || qobject_cast<VXMPalettePanel*>(window)) return false;
    const std::string_view action = key->key() == Qt::Key_S ? "saveDocument:" : "performClose:";
    for (VXMResponder* responder : VXMResponderChain::chain(window, nullptr)) {
      if (!responder->respondsToAction(action)) continue;
      if (perform) responder->performAction(action, widget->window());
      return true;
    }
  }
  return false;
}

void PaletteWindowManager::endFieldEditingOutside(VXMPalettePanel* panel, QPoint at_in_window) {
  QWidget* focus = panel->focusWidget();
  if (!isTextInput(focus) || !focus->hasFocus()) return;
  const QRect field(focus->mapTo(panel, QPoint(0, 0)), focus->size());
  if (field.adjusted(-3, -3, 3, 3).contains(at_in_window)) return;
  focus->clearFocus();
  focusActiveDocument();
}

bool PaletteWindowManager::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && widget->isWindow() &&
      widget->isModal() && !qobject_cast<VXMPalettePanel*>(widget))
    if (InactiveHiding* hiding = inactiveHidingOf(this))
      hiding->windowShownOrHidden(widget, event->type() == QEvent::Show);
  if (typing_field_ && forwardToTypingField(watched, event)) return true;
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const bool press = event->type() == QEvent::KeyPress;
    if (paletteChord(static_cast<QKeyEvent*>(event), widget, press)) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
      event->type() == QEvent::MouseButtonRelease) {
    buttons_down_ = static_cast<QMouseEvent*>(event)->buttons();
    if (buttons_down_ == Qt::NoButton && hand_back_after_release_) {
      // After the release has been handled, unless the click brought up a
      // window, a dialog or a menu of its own.
      QPointer<VXMPalettePanel> weak = hand_back_after_release_;
      hand_back_after_release_ = nullptr;
      QTimer::singleShot(0, this, [this, weak] {
        if (!weak || QApplication::activeWindow() != weak.data() || QApplication::activeModalWidget() ||
            QApplication::activePopupWidget())
          return;
        handKeyboardBack(weak);
      });
    }
  }
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // After the click has been handled: a click beside the edited field ends the editing.
    if (auto* panel = qobject_cast<VXMPalettePanel*>(widget->window())) {
      const QPoint at = widget->mapTo(panel, static_cast<QMouseEvent*>(event)->position().toPoint());
      QPointer<VXMPalettePanel> weak(panel);
      QTimer::singleShot(0, this, [this, weak, at] {
        if (weak) endFieldEditingOutside(weak, at);
      });
    }
  }
  if (event->type() == QEvent::KeyPress) {
    // Seen first at the focus widget; a press passed on is decided alike at its parents.
    auto* key = static_cast<QKeyEvent*>(event);
    TabKeyContext c;
    c.tab_key = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!c.tab_key) return false;
    c.ctrl_alt_or_meta = key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QWidget* doc_window = documentWindow();
    c.document_window_is_key = doc_window && doc_window == QApplication::activeWindow() && doc_window == widget->window();
    QWidget* focus = QApplication::focusWidget();
    c.focus_in_text = isTextInput(focus);
    c.canvas_text_editing = VXMTextEditState::shared().is_text_editing();
    c.pdf_form_session = inPdfFormSession(widget);
    c.focus_in_web_view = insideWebView(focus);
    if (!tabKeyToggles(c)) return false;
    if (key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier))
      hiding_.toggleAllPalettesExceptTools();
    else
      hiding_.toggleAllPalettes();
    return true;
  }
  if (event->type() == QEvent::LayoutRequest) {
    // A body that came to need more height than its palette has (content
    // added while it is open) scrolls rather than pressing its rows together.
    // It grows down first, while that stays on its screen and clear of the
    // bars and the other palettes.
    if (auto* panel = qobject_cast<VXMPalettePanel*>(widget)) {
      QPointer<VXMPalettePanel> weak(panel);
      QTimer::singleShot(0, this, [this, weak] {
        if (!weak || !weak->isVisible()) return;
        auto* chrome = qobject_cast<VXMPaletteChromeView*>(weak->body());
        if (!chrome || chrome->bodyScroll() || !chrome->layout()) return;
        // Rows of wrapped text need the height their width gives them, more
        // than the layout's own minimum.
        int needed = chrome->layout()->minimumSize().height();
        if (chrome->hasHeightForWidth()) needed = std::max(needed, chrome->heightForWidth(chrome->width()));
        if (needed <= chrome->height() + 1) return;
        const QRectF grown(weak->x(), weak->y(), weak->width(), weak->height() + (needed - chrome->height()));
        const std::optional<QRectF> screen = screenOf(grown, nullptr);
        const std::vector<QRectF> zones = keepClearZones(), open = openPaletteFrames(weak);
        // A palette the user sized keeps its size and scrolls.
        if (!isUserPlaced(weak->windowTitle().toStdString()) && screen && grown.bottom() <= screen->bottom() - 8 &&
            grown.height() <= weak->maximumHeight() &&
            !coversAny(grown, zones) && !coversAny(grown, open)) {
          wanted_size_[weak->windowTitle().toStdString()] = grown.size();
          weak->resize(weak->width(), int(grown.height()));
          return;
        }
        chrome->scrollBody();
      });
    }
  }
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
      // A document window (or a bar palettes keep clear of) appeared, moved or
      // grew; or a palette grew with its content.
      if (widget->isWindow() ? (qobject_cast<QMainWindow*>(widget) && event->type() != QEvent::Hide) ||
                                   (qobject_cast<VXMPalettePanel*>(widget) && event->type() == QEvent::Resize)
                             : event->type() != QEvent::Move && (isMarkedKeepClear(widget) || isMarkedWorkArea(widget)))
        scheduleKeepClear();
      break;
    default:
      break;
  }
  if (!widget->isWindow()) return false;
  const bool file_panel = qobject_cast<QFileDialog*>(widget) != nullptr;
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (file_panel) {
        hiding_.filePanelBecameKey();
      } else {
        hiding_.otherWindowBecameKey();
        if (auto* panel = qobject_cast<VXMPalettePanel*>(widget)) {
          if (typing_field_ && typing_field_->window() == panel) typing_field_ = nullptr;
          // Palettes do not keep the keyboard unless a field in them is edited,
          // a font list is open or a widget that takes keys was clicked. The
          // press of a click activates the palette turns before its release:
          // the keyboard taken from the pressed button then would undo the
          // press (a button lets go on losing the focus), so it waits for the
          // release and for what the click did.
          QPointer<VXMPalettePanel> weak(panel);
          QTimer::singleShot(0, this, [this, weak] {
            if ((buttons_down_ | QGuiApplication::mouseButtons()) != Qt::NoButton) {
              hand_back_after_release_ = weak;
              return;
            }
            handKeyboardBack(weak);
          });
        }
      }
      break;
    case QEvent::WindowDeactivate:
      if (file_panel) hiding_.filePanelResignedKey();
      break;
    case QEvent::Hide:
      if (file_panel) hiding_.filePanelWillClose();
      break;
    default:
      break;
  }
  return false;
}

void PaletteWindowManager::post(std::function<void()> task) {
  QTimer::singleShot(0, this, std::move(task));
}

bool PaletteWindowManager::anyFilePanelVisible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QFileDialog*>(w) && w->isVisible()) return true;
  return false;
}

}  // namespace vxm::palettes
