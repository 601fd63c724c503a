/*
 * Stacks the character and paragraph sections in one scrolled column and keeps the view's height
 * in step with that column. An event filter on the column notices layout changes and queues a
 * measurement, which fixes the view's height and then lets the surrounding window adjust.
 * Registration hands the palette system a factory that builds a new view for a document and its
 * model.
 */
#include "palettes/text/text_palette.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/text/character_view.h"
#include "palettes/text/paragraph_view.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

VXMTextPaletteView::VXMTextPaletteView(std::shared_ptr<VXMDocManager> doc, SVGInfoPanelVM& vm, QWidget* parent)
    : QScrollArea(parent) {
  setObjectName(QStringLiteral("vxm.text"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  auto* stack = paletteColumn({0, 0, 0, 0}, 0, column_);
  character_ = new VXMCharacterPaletteView(std::move(doc), vm, column_);
  stack->addWidget(character_);
  auto* divider = new QWidget(column_);
  auto* padded = new QVBoxLayout(divider);
  padded->setContentsMargins(12, 6, 12, 6);
  padded->addWidget(paletteDivider(divider));
  stack->addWidget(divider);
  paragraph_ = new VXMParagraphPaletteView(vm, column_);
  stack->addWidget(paragraph_);
  stack->addStretch(1);
  setWidget(column_);
  setFixedWidth(300);
  column_->installEventFilter(this);
  measure();
}

// A content height of 0 gives 1, 300 stays 300, and 900 gives 420 with the rest scrolled.
int VXMTextPaletteView::heightFor(int contentHeight) { return std::min(std::max(contentHeight, 1), 420); }

bool VXMTextPaletteView::eventFilter(QObject* watched, QEvent* event) {
  // The measurement is queued so that it runs after the column has dealt with this event, and not
  // in the middle of its layout. The event itself still goes on to the base class.
  if (watched == column_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
    QMetaObject::invokeMethod(this, [this] { measure(); }, Qt::QueuedConnection);
  return QScrollArea::eventFilter(watched, event);
}

void VXMTextPaletteView::measure() {
  const int height = column_->layout()->sizeHint().height();
  // Stopping when nothing changed ends the cycle in which a resize causes a layout request and
  // that request another measurement.
  if (height == content_height_ && this->height() == heightFor(height)) return;
  content_height_ = height;
  setFixedHeight(heightFor(height));
  updateGeometry();
  // The palette window follows its body's size.
  if (QWidget* top = window(); top && top != this) top->adjustSize();
}

void registerTextPalette() {
  registerDocumentPalette("Text", QStringLiteral("vxm.text.root"),
                          [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
                            return new VXMTextPaletteView(doc, vm);
                          });
}

}  // namespace vxm::palettes
