/*
 * Builds, places, shows and hides one named panel on behalf of its owner, with the manager's
 * defaults holding its frame and visibility. makePanel chooses the first position, showPanel
 * checks a reused panel's position again, and a deferred pass after each show corrects the result.
 * The manager reaches the panel through the callbacks registered in the constructor, and its
 * activeDocChanged signal triggers the one-time restore.
 */
#include "app/palettes/owned_palette_panel.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "platform/qt/user_defaults.h"

namespace vxm::palettes {

VXMOwnedPalettePanel::VXMOwnedPalettePanel(PaletteWindowManager& manager, std::string name, Options options)
    : manager_(manager), name_(std::move(name)), options_(options) {
  // Read once here, since later shows and hides overwrite the stored flag; a missing value counts
  // as hidden.
  restore_pending_ = manager_.defaults().boolean(paletteVisibleKey(name_)).value_or(false);
  manager_.registerSelfManaged(name_, {[this]() -> QWidget* { return panel_.data(); }, [this] { showPanel(); },
                                       [this] { hidePanel(); }});
  QObject::connect(&manager_, &PaletteWindowManager::activeDocChanged, &context_, [this] {
    // A change to no document leaves the restore pending for the next one.
    if (!manager_.active_doc()) return;
    // Cleared before showing, so a signal raised during showPanel cannot start the restore again.
    if (restore_pending_) {
      restore_pending_ = false;
      showPanel();
    }
    if (onDocumentActivated) onDocumentActivated();
  });
}

VXMOwnedPalettePanel::~VXMOwnedPalettePanel() { delete panel_.data(); }

bool VXMOwnedPalettePanel::isVisible() const { return panel_ && panel_->isVisible(); }

VXMPalettePanel* VXMOwnedPalettePanel::makePanel() {
  if (panel_) return panel_;
  auto* p = new VXMPalettePanel(QString::fromStdString(name_));
  QWidget* body = PaletteWindowManager::makeBody(name_, manager_);
  if (!body) {
    body = new QWidget;
    body->setObjectName(QStringLiteral("vxm.palette.placeholder"));
    auto* layout = new QVBoxLayout(body);
    auto* label = new QLabel(QString::fromStdString(name_), body);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    body->setMinimumSize(204, 120);
  }
  p->setBody(new VXMPaletteChromeView(QString::fromStdString(name_), body, manager_));
  if (!options_.minimum.isEmpty()) p->setMinimumSize(options_.minimum);
  if (!options_.maximum.isEmpty()) p->setMaximumSize(options_.maximum);
  p->adjustSize();
  // Each dimension is raised separately: content 200 x 300 with minimum 210 x 280 gives 210 x 300.
  if (!options_.content.isEmpty()) p->resize(options_.content.expandedTo(p->minimumSize()));
  std::optional<QRectF> frame;
  if (auto stored = manager_.defaults().string(paletteFrameKey(name_))) frame = parseStoredFrame(*stored);
  if (frame) {
    // A small stored frame grows to the minimum, its left and top edges kept.
    frame->setWidth(std::max<double>(frame->width(), options_.minimum.width()));
    // With a minimum of 210 x 300, a stored 180 x 400 becomes 210 x 400. An unset QSize holds -1,
    // so without a minimum the stored size stands.
    frame->setHeight(std::max<double>(frame->height(), options_.minimum.height()));
    // Clamped after growing, so the enlarged frame is the one fitted to the screen.
    if (auto visible = manager_.visibleFrameOf(*frame)) frame = clampIntoScreen(*frame, *visible);
    // A remembered place that was not the user's is given up when it lies
    // over a window's bars or another open palette.
    const std::vector<QRectF> zones = manager_.keepClearZones(), open = manager_.openPaletteFrames(p);
    // Resetting the frame sends control to the default placement below, while a place the user
    // chose skips the overlap test.
    if (!manager_.isUserPlaced(name_) && (coversAny(*frame, zones) || coversAny(*frame, open))) frame.reset();
    else p->setGeometry(frame->toRect());
  }
  if (!frame) {
    // At the top-right corner, docked clear of the bars and the open palettes.
    if (auto visible = manager_.visibleFrameOf(QRectF())) {
      const QPointF corner = placeAtCorner(counts_, *visible, p->size(), PaletteCorner::TopRight);
      const QRectF docked =
          manager_.dockedFrame(name_, p, p->size(), corner, QRectF(), nullptr, PaletteCorner::TopRight);
      p->setGeometry(docked.toRect());
    }
  }
  // Connected after the placement above, so positioning a new panel does not write a frame.
  if (options_.saveOnMove) QObject::connect(p, &VXMPalettePanel::frameChanged, p, [this] { saveFrame(); });
  panel_ = p;
  return p;
}

void VXMOwnedPalettePanel::showPanel() {
  // Read before makePanel fills panel_: a panel made just now has already been placed and skips
  // the overlap check below.
  const bool existed = panel_;
  VXMPalettePanel* p = makePanel();
  // Noted only on the change from hidden to shown; calling again on a visible panel does not
  // repeat it.
  if (!p->isVisible()) manager_.noteShown(name_);
  if (existed && !p->isVisible() && !manager_.isUserPlaced(name_)) {
    // Shown again: off the bars and the palettes opened since it was last on screen.
    const QRectF frame = p->geometry();
    const std::vector<QRectF> zones = manager_.keepClearZones(), open = manager_.openPaletteFrames(p);
    if (coversAny(frame, zones) || coversAny(frame, open))
      p->setGeometry(
          manager_.dockedFrame(name_, p, frame.size(), frame.topLeft(), QRectF(), nullptr, PaletteCorner::TopRight)
              .toRect());
  }
  p->show();
  p->raise();
  QPointer<VXMPalettePanel> weak(p);
  // The panel is the timer's context, so deleting it, as the destructor does, cancels the call
  // before the captured this could go stale.
  QTimer::singleShot(0, p, [this, weak] {
    if (!weak) return;
    keepOnScreen();
    manager_.keepPalettesClear();
  });
  manager_.defaults().set_boolean(paletteVisibleKey(name_), true);
}

void VXMOwnedPalettePanel::hidePanel() {
  if (!isVisible()) return;
  // Saved while the panel is still on screen, before it is ordered out.
  saveFrame();
  manager_.forgetShown(name_);
  panel_->orderOut();
  manager_.defaults().set_boolean(paletteVisibleKey(name_), false);
}

void VXMOwnedPalettePanel::keepOnScreen() {
  if (!panel_) return;
  const QRectF frame = panel_->geometry();
  std::optional<QRectF> visible = manager_.visibleFrameOf(frame);
  if (!visible) return;
  const QRectF clamped = clampIntoScreen(frame, *visible);
  // Shifts of up to half a point are ignored, so rounding causes neither a move nor a write; a
  // frame pushed from x 0 to x 8 is moved and saved.
  if (std::abs(clamped.x() - frame.x()) <= 0.5 && std::abs(clamped.y() - frame.y()) <= 0.5) return;
  panel_->move(clamped.topLeft().toPoint());
  saveFrame();
}

void VXMOwnedPalettePanel::saveFrame() {
  if (panel_) manager_.defaults().set_string(paletteFrameKey(name_), storedFrameText(panel_->geometry()));
}

}  // namespace vxm::palettes
