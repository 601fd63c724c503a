/*
 * Builds a scrolling grid of selectable page cells from the bytes of a PDF and fills in the page
 * images in the background. The constructor opens the document, sizes the grid through the layout
 * function, ties each cell's callbacks to the picker and queues one render per page; finished
 * images go through the main queue before they touch a widget. Cells decide nothing about
 * selection: they pass clicks and arrow keys to the picker, which keeps the one selected index and
 * tells the cells how to draw.
 */
#include "app/controller/pdf_page_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/core/page_row.h"
#include "pdf/render/render.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"

namespace {

constexpr int kPickerWidth = 480, kPickerHeight = 360;
constexpr int kPickerCellW = 140, kPickerCellH = 180, kPickerGap = 10;
constexpr int kPickerThumbW = 120, kPickerThumbH = 150;

// A page drawn on white into at most 120 × 150 points, proportionally.
QImage picker_thumbnail(pdfm::Doc& doc, int index) {
  // The index is a place in the page order, which page_order turns into a row of the document. A
  // failed check gives a null image, and the cell then stays without a picture.
  if (index < 0 || size_t(index) >= doc.page_order.size()) return {};
  const int32_t row = doc.page_order[size_t(index)];
  if (row < 0 || size_t(row) >= doc.rows.size()) return {};
  double w = 0, h = 0;
  pdfm::display_size(doc.rows[size_t(row)], &w, &h);
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes; an infinite
  // side would make the scale 0.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return {};
  // A 612 × 792 page gets min(0.196, 0.189) and becomes 116 × 150 pixels. The minimum of 1 keeps a
  // very long, thin page from rounding to an empty surface.
  const double s = std::min(kPickerThumbW / w, kPickerThumbH / h);
  const int pw = std::max(1, int(std::lround(w * s))), ph = std::max(1, int(std::lround(h * s)));
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(pw, ph);
  if (!surface) return {};
  surface->getCanvas()->clear(0xFFFFFFFFu);
  pdfi::RenderOptions options;
  options.scale = float(s);
  options.glyph_masks = true;
  options.image_level_scale = s;
  pdfi::render_page(doc, index, surface->getCanvas(), options);
  const gfx::PixmapView pixels = surface->peekPixels();
  if (pixels.isEmpty()) return {};
  // The QImage only borrows the surface's pixels, which go away with the surface on return, so the
  // result has to be a deep copy.
  return QImage(reinterpret_cast<const uchar*>(pixels.pixels), pixels.width, pixels.height, qsizetype(pixels.rowBytes),
                QImage::Format_ARGB32_Premultiplied)
      .copy();
}

}  // namespace

// At a width of 480, 456 is available and ⌊466 ÷ 150⌋ gives 3 columns; the gap is added because
// the last column needs none after it. Seven pages take (7 + 2) ÷ 3 = 3 rows, a grid of 440 × 560
// and a document of 456 × 576. A count of zero or less gives 0 rows and a height of 16.
VXMPDFPickerLayout vxmPDFPickerLayout(int64_t pageCount, double containerWidth) {
  VXMPDFPickerLayout out;
  const double available = containerWidth - 24;
  out.columns = std::max<int64_t>(1, int64_t(std::floor((available + kPickerGap) / (kPickerCellW + kPickerGap))));
  out.rows = (std::max<int64_t>(pageCount, 0) + out.columns - 1) / out.columns;
  const double gw = double(out.columns * kPickerCellW + (out.columns - 1) * kPickerGap);
  const double gh = double(out.rows * kPickerCellH + std::max<int64_t>(out.rows - 1, 0) * kPickerGap);
  out.documentWidth = std::max(available, gw + 16);
  out.documentHeight = gh + 16;
  return out;
}

// With 7 pages in 3 columns, down from 3 leads to 6, while down from 4 would be 7 and gives -1: a
// step past the end is dropped, not moved to the last page.
int64_t vxmPDFPickerArrowTarget(int64_t selected, int dx, int dy, int64_t columns, int64_t pageCount) {
  const int64_t target = selected + dx + int64_t(dy) * columns;
  return target >= 0 && target < pageCount ? target : -1;
}

// ---- A cell ----------------------------------------------------------------------------------------

VXMPDFThumbCell::VXMPDFThumbCell(int64_t pageIndex, const QRect& frame, QWidget* parent)
    : QWidget(parent), page_index_(pageIndex) {
  setObjectName(QStringLiteral("VXMPDFThumbCell.%1").arg(pageIndex + 1));
  setGeometry(frame);
  setFocusPolicy(Qt::ClickFocus);
  image_ = new QLabel(this);
  image_->setAlignment(Qt::AlignCenter);
  // The labels cover most of the cell, so presses must fall through them to reach the cell's own
  // handlers.
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  number_ = new QLabel(QString::number(pageIndex + 1), this);
  number_->setAlignment(Qt::AlignCenter);
  number_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont small = number_->font();
  small.setPixelSize(11);
  number_->setFont(small);
  number_->setForegroundRole(QPalette::PlaceholderText);
  // Places the labels now instead of waiting for the first show, because setThumbnail scales to
  // the image label's size. The handler never reads its event, so null will do.
  resizeEvent(nullptr);
}

void VXMPDFThumbCell::resizeEvent(QResizeEvent*) {
  image_->setGeometry(6, 6, width() - 12, height() - 30);
  number_->setGeometry(4, height() - 20, width() - 8, 16);
}

void VXMPDFThumbCell::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void VXMPDFThumbCell::setThumbnail(const QImage& image) {
  const QSize room = image_->size();
  image_->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void VXMPDFThumbCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 1 keeps the outer half of the 2-wide selected border inside the widget.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = Qt::transparent;
  QPen border(palette().color(QPalette::Mid), 1);
  if (selected_) {
    fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.25f);
    border = QPen(palette().color(QPalette::Highlight), 2);
  }
  p.setPen(border);
  p.setBrush(fill);
  p.drawRoundedRect(r, 6, 6);
}

void VXMPDFThumbCell::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (onSelect) onSelect(page_index_);
  event->accept();
}

void VXMPDFThumbCell::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: selected by the first, committed now.
  if (onSelect) onSelect(page_index_);
  if (onCommit) onCommit();
  event->accept();
}

void VXMPDFThumbCell::keyPressEvent(QKeyEvent* event) {
  // Each arrow key's column and row step.
  static constexpr struct {
    int key, dx, dy;
  } kArrows[] = {{Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}, {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}};
  for (const auto& arrow : kArrows)
    if (event->key() == arrow.key) {
      // The arrow is accepted even when it leads to no page, so it does not travel on to the
      // scroll area and scroll the grid.
      if (onArrow) onArrow(arrow.dx, arrow.dy);
      return event->accept();
    }
  // Return and Escape reach the alert's buttons.
  QWidget::keyPressEvent(event);
}

// ---- The picker ------------------------------------------------------------------------------------

VXMPDFPagePicker::VXMPDFPagePicker(const std::string& pdf)
    : alive_(std::make_shared<bool>(true)), queue_(std::make_unique<platform::SerialQueue>("vexmira.pdf.thumbs")) {
  container_ = new QWidget;
  container_->setObjectName("VXMPDFPagePicker");
  container_->setFixedSize(kPickerWidth, kPickerHeight);
  scroll_ = new QScrollArea(container_);
  scroll_->setGeometry(0, 0, kPickerWidth, kPickerHeight);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The render tasks share ownership, which keeps the document alive after the constructor
  // returns. The page count is read before the first task is queued; from then on only those tasks
  // use the document.
  auto doc = std::make_shared<pdfm::Doc>();
  const bool opened = pdfm::Doc::open(*doc, pdf, "").ok;
  const int64_t count = opened ? int64_t(doc->page_order.size()) : 0;
  const VXMPDFPickerLayout layout = vxmPDFPickerLayout(count, kPickerWidth);
  columns_ = layout.columns;
  auto* document = new QWidget;
  document->setFixedSize(int(layout.documentWidth), int(layout.documentHeight));
  auto* grid = new QWidget(document);
  // The inset of 8 on each side is the 16 that the layout adds to the grid's size.
  grid->setGeometry(8, 8, int(layout.documentWidth) - 16, int(layout.documentHeight) - 16);
  scroll_->setWidget(document);
  const QPointer<VXMPDFPagePicker> self(this);
  for (int64_t i = 0; i < count; ++i) {
    // In 3 columns, index 4 is column 1 of row 1 and sits at (150, 190).
    const QRect frame(int((i % columns_) * (kPickerCellW + kPickerGap)), int((i / columns_) * (kPickerCellH + kPickerGap)),
                      kPickerCellW, kPickerCellH);
    auto* cell = new VXMPDFThumbCell(i, frame, grid);
    cell->onSelect = [self](int64_t index) {
      // No scrolling on a click, so the grid stays still under the pointer between the two presses
      // of a double click.
      if (self) self->select(index, false);
    };
    cell->onCommit = [self] {
      if (self && self->onCommit) self->onCommit();
    };
    cell->onArrow = [self](int dx, int dy) {
      if (self) self->arrow(dx, dy);
    };
    cells_.push_back(cell);
  }
  // Without pages this returns early and selected_ stays 0, so a selected index of 0 does not
  // prove that a page exists.
  select(0, false);
  // One page after the other on the picker's queue; each installed on the main queue.
  const std::weak_ptr<bool> alive = alive_;
  for (int64_t i = 0; i < count; ++i) {
    queue_->async([doc, alive, self, i] {
      if (alive.expired()) return;
      QImage image = picker_thumbnail(*doc, int(i));
      if (image.isNull()) return;
      // Widgets may only be touched on the main thread. The picker can go away between the render
      // and this step, hence the second check.
      platform::MainQueue::shared().post([alive, self, i, image = std::move(image)] {
        if (alive.expired() || !self || i >= int64_t(self->cells_.size())) return;
        self->cells_[size_t(i)]->setThumbnail(image);
        // Pages that failed to render are not counted, so the total can stay below the page count.
        ++self->shown_;
      });
    });
  }
}

VXMPDFPagePicker::~VXMPDFPagePicker() {
  // Work still queued finds the picker gone and returns at once.
  alive_.reset();
  queue_.reset();
  // If a window has already destroyed the container, the QPointer is null and the delete does
  // nothing.
  delete container_.data();
}

void VXMPDFPagePicker::select(int64_t index, bool scroll) {
  if (index < 0 || index >= int64_t(cells_.size())) return;
  // Clearing the old cell before marking the new one lets the current page be selected again
  // without losing its mark.
  if (selected_ >= 0 && selected_ < int64_t(cells_.size())) cells_[size_t(selected_)]->setSelected(false);
  selected_ = index;
  VXMPDFThumbCell* cell = cells_[size_t(index)];
  cell->setSelected(true);
  if (scroll) scroll_->ensureWidgetVisible(cell, 0, 0);
}

void VXMPDFPagePicker::arrow(int dx, int dy) {
  // The step counts from the picker's selection, not from the cell that received the key; focus
  // then follows the selection.
  const int64_t target = vxmPDFPickerArrowTarget(selected_, dx, dy, columns_, int64_t(cells_.size()));
  if (target < 0) return;
  select(target, true);
  cells_[size_t(target)]->setFocus(Qt::OtherFocusReason);
}
