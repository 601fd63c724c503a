/*
 * Keeps one panel, built on first show, and gives the palette manager three callbacks to find,
 * show and hide it. showPalette places a new panel from the stored frame, and hidePalette writes
 * the frame that a later build reads back. Both record visibility in the manager's defaults.
 */
#include "app/palettes/brushes_store.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/controller/palette_manager.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "platform/qt/user_defaults.h"

namespace vxm::palettes {
namespace {

const std::string kBrushes = "Brushes";

}  // namespace

VXMBrushesStore::VXMBrushesStore(PaletteWindowManager& manager) : manager_(manager) {
  manager_.registerSelfManaged(kBrushes, {[this]() -> QWidget* { return panel_.data(); }, [this] { showPalette(); },
                                          [this] { hidePalette(); }});
}

// The QPointer is null if the panel was never made or is already gone, and deleting null does
// nothing.
VXMBrushesStore::~VXMBrushesStore() { delete panel_.data(); }

VXMBrushesStore* VXMBrushesStore::shared() {
  auto* manager = dynamic_cast<PaletteWindowManager*>(&VXMPaletteManager::shared());
  return manager ? &manager->brushesStore() : nullptr;
}

void VXMBrushesStore::showPalette() {
  if (!panel_) {
    auto* p = new VXMPalettePanel(QString::fromStdString(kBrushes));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("vxm.palette.placeholder"));
    auto* layout = new QVBoxLayout(body);
    auto* label = new QLabel(QString::fromStdString(kBrushes), body);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    body->setMinimumSize(204, 120);
    p->setBody(new VXMPaletteChromeView(QString::fromStdString(kBrushes), body, manager_));
    p->adjustSize();
    std::optional<QRectF> frame;
    // With no usable stored frame, the optional stays empty and the corner placement below takes
    // over.
    if (auto stored = manager_.defaults().string(paletteFrameKey(kBrushes))) frame = parseStoredFrame(*stored);
    if (frame) {
      if (auto visible = manager_.visibleFrameOf(*frame)) frame = clampIntoScreen(*frame, *visible);
      p->setGeometry(frame->toRect());
    } else if (auto visible = manager_.visibleFrameOf(QRectF())) {
      // "Brushes" has no row in the palette catalogue, so paletteCorner falls back to TopLeft.
      p->move(placeAtCorner(counts_, *visible, p->size(), paletteCorner(kBrushes)).toPoint());
    }
    panel_ = p;
  }
  // Runs for new and existing panels alike; an existing one keeps its current geometry.
  panel_->show();
  panel_->raise();
  manager_.defaults().set_boolean(paletteVisibleKey(kBrushes), true);
}

void VXMBrushesStore::hidePalette() {
  // Leaving early keeps the stored frame and flag as they were.
  if (!panel_ || !panel_->isVisible()) return;
  manager_.defaults().set_string(paletteFrameKey(kBrushes), storedFrameText(panel_->geometry()));
  panel_->orderOut();
  manager_.defaults().set_boolean(paletteVisibleKey(kBrushes), false);
}

}  // namespace vxm::palettes
