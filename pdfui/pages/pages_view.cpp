/*
 * Shows a document's pages as a scrolling list of spreads with thumbnails, and turns clicks,
 * drags, keys and menus into calls on the pages model. The root widget picks the document and
 * shows either a list view or an empty-state message; the list view holds the selection, drop gap
 * and options, and its canvas paints, hit-tests and forwards input to it. The model notifies the
 * view, which relays out the canvas when the rows changed and repaints it otherwise, then reports
 * viewport and row frames back and requests thumbnails for rows near the viewport. Canvas geometry
 * holds positions in the model's spreads, so a relayout must follow each change of rows before the
 * geometry is used again. Selection is kept as page ids and turned into indexes when a command
 * needs them.
 */
#include "pdfui/pages/pages_view.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/pages_sidebar_state.h"
#include "engines/core/editor_engine.h"
#include "gfx/image.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/common/view_parts.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

using tolvendi::tlog_level;

// The format that names the pages model a drag started in.
constexpr const char* kPagesSourceFormat = "application/x-vxm-pages-source";
// The strip at the top of each row and the one after the last row share this height; relayout,
// gapRect and gapAt must agree on it, or the drop line would part from the area that reacts to the
// pointer.
constexpr double kPagesGapHeight = 6;
constexpr double kPagesFollowPause = 1.2;
constexpr double kPagesFollowGiveUp = 3.0;

void pages_view_log(const std::string& text) { tolvendi::ALog.generic_log(text, tlog_level::debug); }

// The view model's document when it is a PDF document; otherwise none, and
// the menu's `command` is logged as ignored.
std::shared_ptr<VXMDocManager> pages_view_pdf(const std::shared_ptr<VXMPagesVM>& vm, const std::string& command) {
  // A null view model and an expired document both end in the log line, so callers may pass the
  // result of a weak lock straight in and use the model freely once a document comes back.
  std::shared_ptr<VXMDocManager> d = vm ? vm->doc.lock() : nullptr;
  if (d && d->pdf_model) return d;
  pages_view_log("Pages \u25B8 " + command + ": not a PDF document \u2014 ignored");
  return nullptr;
}

// Insert Pages from File… of either menu, then the list read again.
void pages_view_insert_from_file(const std::weak_ptr<VXMPagesVM>& weak) {
  // The lock is held in a local for the whole call, so the model is still there for the refresh
  // after the insert call returns. A model that is gone gives no document, and nothing happens.
  const std::shared_ptr<VXMPagesVM> vm = weak.lock();
  if (const std::shared_ptr<VXMDocManager> d = pages_view_pdf(vm, "Insert Pages from File\u2026")) {
    d->x_layout_insert_pages_from_file();
    vm->refresh();
  }
}

QColor pages_view_accent(const QWidget* w) { return w->palette().color(QPalette::Highlight); }

// A thumbnail as Qt draws it: the engine's pixels, shared, not copied.
struct PagesViewImage {
  // The QImage below does not own its pixels. This reference keeps the buffer alive, so the two
  // must be stored, replaced and dropped together.
  VXMPageThumbnail image;
  QImage view;
};

PagesViewImage pages_view_image(const VXMPageThumbnail& image) {
  PagesViewImage out;
  gfx::PixmapView pixels;
  // A thumbnail whose pixels can't be read gives an empty result with no image reference. imageFor
  // then finds a mismatch with the page's thumbnail and tries again at the next paint, while
  // drawIcon fills the icon with plain white.
  if (!image || !image->peekPixels(&pixels) || pixels.isEmpty()) return out;
  out.image = image;
  // This QImage constructor wraps the buffer instead of copying it. The row stride is passed
  // because rows may be padded beyond width times four bytes.
  out.view = QImage(reinterpret_cast<const uchar*>(pixels.pixels), pixels.width, pixels.height,
                    qsizetype(pixels.rowBytes), QImage::Format_ARGB32_Premultiplied);
  return out;
}

QFont pages_view_font(double pixels, bool semibold = false) {
  QFont f = QApplication::font();
  // QFont needs a pixel size above zero, so a size that rounds to 0 becomes 1.
  f.setPixelSize(std::max(1, int(std::lround(pixels))));
  if (semibold) f.setWeight(QFont::DemiBold);
  return f;
}

QString pages_view_label(const VXMPageItem& page) {
  // Page indexes count from 0 while the shown number counts from 1: an unnamed page with index 0
  // is labelled "1". A page with a name shows the name instead.
  return page.name.empty() ? QString::number(page.index + 1) : QString::fromStdString(page.name);
}

}  // namespace

const VXMPagesSizeRow& vxmPagesSizeRow(VXMPagesThumbSize size) {
  static const VXMPagesSizeRow rows[] = {
      {32, 9, 3, 1, 8, 7}, {48, 10, 4, 1, 9, 8}, {72, 12, 6, 2, 12, 11}, {108, 14, 8, 3, 14, 13}};
  // The enum's value is the row number, so the order of the table must match the order of the
  // sizes, and a new size needs a row here and a title in buildOptions.
  return rows[int(size)];
}

double vxmPagesThumbWidth(double height, double widthPt, double heightPt) {
  // A page of 612 by 792 at height 72 gives 72 * 612 / 792, about 55.6. A page with a zero or
  // negative side takes the fallback proportion, which gives about 50.9 at the same height.
  const double aspect = widthPt > 0 && heightPt > 0 ? widthPt / heightPt : 0.7071;
  // Very narrow pages keep a width that can still be hit: 100 by 1000 at height 32 would be 3.2
  // wide and becomes 12. The picture is then cropped to fill by drawIcon.
  return std::max(height * aspect, 12.0);
}

std::string vxmPagesCountText(int64_t count) {
  // Just 1 takes the singular, so an empty document reads "0 Pages".
  return count == 1 ? std::string("1 Page") : std::to_string(count) + " Pages";
}

// ---- The empty state ------------------------------------------------------------------------------

VXMPagesEmptyState::VXMPagesEmptyState(const QString& message, QWidget* parent) : QWidget(parent) {
  setObjectName("VXMPagesEmptyState");
  auto* stack = vxmBoxLayout<QVBoxLayout>(this, {20, 20, 20, 20}, 6);
  // This stretch and its twin at the end of the layout share the spare height equally and so keep
  // the symbol and message in the middle.
  stack->addStretch(1);
  auto* symbol = new QLabel(this);
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setPixmap(vxm::icons::icon("doc.on.doc", palette().color(QPalette::PlaceholderText)).pixmap(22, 22));
  stack->addWidget(symbol);
  message_ = new QLabel(message, this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setFont(pages_view_font(11));
  message_->setForegroundRole(QPalette::PlaceholderText);
  stack->addWidget(message_);
  stack->addStretch(1);
  setMinimumSize(250, 180);
}

QString VXMPagesEmptyState::message() const { return message_->text(); }

// ---- The list ----------------------------------------------------------------------------------

// Draws the spreads and takes the mouse and the drags; the view keeps the state.
// Every row has the same height at a thumbnail size, so the list's height
// and each row's place come from the row count alone; the pages of a row
// (their icons, labels and badges, which need the label font's widths) are
// laid out when a paint, a hit test or the view's report first reaches the
// row, and kept until the next relayout.
class VXMPagesListCanvas : public QWidget {
 public:
  // Where one page sits on the canvas. `spread` and `position` index into the model's spreads()
  // and that spread's pages, so a stored geometry is valid just as long as those rows are
  // unchanged; `index` is the page's number in the whole document.
  struct PageGeometry {
    int64_t index = 0;
    size_t spread = 0, position = 0;
    QRectF icon, label, badge;
  };
  struct RowGeometry {
    double top = 0, bottom = 0;  // the whole row, its gap strip included
    std::vector<PageGeometry> pages;
  };

  explicit VXMPagesListCanvas(VXMPagesPaletteView& view) : QWidget(&view), view_(view) {
    setObjectName("VXMPagesListCanvas");
    setAcceptDrops(true);
    setMouseTracking(false);
    // A click gives the list the keys: Delete and Backspace delete the pages
    // (the floating palette keeps them too).
    setFocusPolicy(Qt::ClickFocus);
    setProperty("vxm.palette.keepsKeys", true);
  }

  size_t rowCount() const { return row_count_; }
  // The rows laid out since the last relayout.
  size_t laidOutRowCount() const { return laid_.size(); }
  // Works for s equal to the row count too, where it gives the end of the last row; gapRect, gapAt
  // and relayout use that for the strip after the last spread.
  double rowTop(size_t s) const { return kTop + double(s) * row_height_; }
  double rowBottom(size_t s) const { return rowTop(s) + row_height_; }
  // The rows [first, last) that reach into the band from top to bottom.
  std::pair<size_t, size_t> rowsBetween(double top, double bottom) const {
    // Before the first relayout the row height is 0, and this test also keeps the divisions below
    // from dividing by it.
    if (row_count_ == 0 || !(row_height_ > 0) || bottom < kTop) return {0, 0};
    const double first = std::floor((top - kTop) / row_height_);
    // The end is exclusive, hence the + 1. With rows 100 high, a band from 150 to 250 gives
    // floor(1.46) = 1 and floor(2.46) + 1 = 3, so rows 1 and 2. Equal top and bottom give at most
    // one row, which is how the hit tests use it; a point on a boundary belongs to the lower row.
    const double last = std::floor((bottom - kTop) / row_height_) + 1;
    // The sign is tested before the cast because converting a negative double to size_t is
    // undefined. Both ends are capped at the row count, so a band below the list comes out empty.
    const size_t a = first <= 0 ? 0 : std::min(row_count_, size_t(first));
    const size_t b = last <= 0 ? 0 : std::min(row_count_, size_t(last));
    return {a, std::max(a, b)};
  }

  // The geometry of a row, laid out on the first ask.
  const RowGeometry& row(size_t s) {
    auto it = laid_.find(s);
    // References handed out stay valid while further rows are added, since a std::map doesn't move
    // its elements. relayout clears the map, so no reference or pointer from row, page or pageAt
    // may be kept across it.
    if (it == laid_.end()) it = laid_.emplace(s, layoutRow(s)).first;
    return it->second;
  }

  // Finds the spread through the index map and lays out just that row, so asking for a page far
  // down a long document doesn't measure the rows before it. An unknown index gives null.
  const PageGeometry* page(int64_t index) {
    const auto at = spread_of_page_.find(index);
    if (at == spread_of_page_.end() || at->second >= row_count_) return nullptr;
    for (const PageGeometry& g : row(at->second).pages)
      if (g.index == index) return &g;
    return nullptr;
  }
  // Labels count as part of the page, and onLabel tells which part was hit. It is written on a hit
  // alone, so the caller has to initialise it. Spines and the space beside the icons belong to no
  // page.
  const PageGeometry* pageAt(const QPointF& p, bool* onLabel = nullptr) {
    const auto [first, last] = rowsBetween(p.y(), p.y());
    for (size_t s = first; s < last; ++s)
      for (const PageGeometry& g : row(s).pages) {
        if (g.icon.contains(p)) {
          if (onLabel) *onLabel = false;
          return &g;
        }
        if (g.label.contains(p)) {
          if (onLabel) *onLabel = true;
          return &g;
        }
      }
    return nullptr;
  }
  // The strip before each spread (keyed by its first page's index, 0 for a
  // spread without pages) and the one after the last spread (keyed by the
  // page count).
  std::optional<QRectF> gapRect(int64_t gap) const {
    const std::vector<VXMSpreadItem>& spreads = view_.vm().spreads();
    if (spreads.empty()) return std::nullopt;
    const double width = std::max(1, this->width());
    // The page count is no page's index, so it is answered before the map lookup below.
    if (gap == view_.vm().totalPageCount()) return QRectF(0, rowTop(row_count_), width, kPagesGapHeight);
    const auto at = spread_of_page_.find(gap);
    // A gap between two facing pages has no strip. With spreads {0}, {1, 2}, {3} the strips are
    // keyed 0, 1, 3 and 4, and gap 2 gives none, because page 2 isn't the first of its spread.
    if (at != spread_of_page_.end() && at->second < spreads.size() && !spreads[at->second].pages.empty() &&
        spreads[at->second].pages.front().index == gap)
      return QRectF(0, rowTop(at->second), width, kPagesGapHeight);
    // Only spreads without pages are keyed 0 besides a first page 0: the first such one's strip.
    if (gap == 0)
      for (size_t s = 0; s < spreads.size(); ++s)
        if (spreads[s].pages.empty()) return QRectF(0, rowTop(s), width, kPagesGapHeight);
    return std::nullopt;
  }
  std::optional<int64_t> gapAt(const QPointF& p) const {
    const std::vector<VXMSpreadItem>& spreads = view_.vm().spreads();
    if (spreads.empty()) return std::nullopt;
    const double width = std::max(1, this->width());
    // The strip after the last row lies outside every row, so rowsBetween would not lead to it and
    // it is tested first.
    if (QRectF(0, rowTop(row_count_), width, kPagesGapHeight).contains(p)) return view_.vm().totalPageCount();
    const auto [first, last] = rowsBetween(p.y(), p.y());
    for (size_t s = first; s < last; ++s)
      if (QRectF(0, rowTop(s), width, kPagesGapHeight).contains(p))
        return spreads[s].pages.empty() ? 0 : spreads[s].pages.front().index;
    return std::nullopt;
  }

  // The measures of the model's spreads at the canvas's width; rows are laid
  // out again as they are reached.
  void relayout() {
    const VXMPagesVM& vm = view_.vm();
    const VXMPagesSizeRow& size = vxmPagesSizeRow(vm.thumbSize());
    label_font_ = pages_view_font(size.labelFont);
    const QFontMetricsF metrics(label_font_);
    // The order matters from here on: the label height comes from the font just set, the row
    // height from the label height, and rowTop(row_count_) below from the row height and count.
    label_height_ = metrics.height() + 2 * size.labelVPad;
    dash_ = metrics.horizontalAdvance(QStringLiteral("\u2013"));
    // Gap strip, 2 above the icon, the icon, 3 between icon and label, the label, 2 below.
    // layoutRow places its rectangles with the same offsets, so a change here needs one there.
    row_height_ = kPagesGapHeight + 2 + size.thumbHeight + 3 + label_height_ + 2;
    laid_.clear();
    spread_of_page_.clear();
    const std::vector<VXMSpreadItem>& spreads = vm.spreads();
    row_count_ = spreads.size();
    for (size_t s = 0; s < spreads.size(); ++s)
      for (const VXMPageItem& p : spreads[s].pages) spread_of_page_[p.index] = s;
    double y = rowTop(row_count_);
    if (!spreads.empty()) {
      y += kPagesGapHeight;
    } else {
      // With no spreads the height leaves room for the one line of text that paintEvent draws
      // instead of rows.
      y += 12 + QFontMetricsF(pages_view_font(11)).height() + 12;
    }
    y += 4;
    const int height = int(std::ceil(y));
    // A new minimum height can make the scroll area resize the canvas, and resizeEvent calls
    // relayout again. The second pass finds the height unchanged and the cycle ends.
    if (minimumHeight() != height) setMinimumHeight(height);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Rows are centred in the canvas, so a new width moves every icon and label and the stored
    // geometry has to go.
    relayout();
  }

  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const VXMPagesVM& vm = view_.vm();
    const QColor accent = pages_view_accent(this);
    const QRectF exposed = event->rect();
    if (vm.spreads().empty()) {
      p.setFont(pages_view_font(11));
      p.setPen(palette().color(QPalette::PlaceholderText));
      p.drawText(QRectF(0, 16, width(), height() - 32), Qt::AlignHCenter | Qt::AlignTop,
                 QObject::tr("This document has no pages yet."));
      return;
    }
    const VXMPagesSizeRow& size = vxmPagesSizeRow(vm.thumbSize());
    const std::set<std::string>& selected = view_.selectedPageIDs();
    // The gap line where a drag would drop.
    if (const std::optional<int64_t> drop = view_.dropGapIndex())
      if (const std::optional<QRectF> rect = gapRect(*drop); rect && rect->intersects(exposed))
        p.fillRect(QRectF(rect->left() + 12, rect->center().y() - 1, rect->width() - 24, 2), accent);
    // Rows outside the exposed band are neither painted nor laid out, so scrolling costs the same
    // in a short and a long document.
    const auto [first, last] = rowsBetween(exposed.top(), exposed.bottom());
    for (size_t s = first; s < last; ++s) {
      const std::vector<PageGeometry>& pages = row(s).pages;
      for (size_t k = 0; k < pages.size(); ++k) {
        const PageGeometry& g = pages[k];
        // Relies on the stored geometry matching the model's rows; modelChanged relays out on a
        // new rows revision before the next paint.
        const VXMPageItem& page = vm.spreads()[g.spread].pages[g.position];
        // The spine before every page of a spread but the first.
        if (g.position > 0)
          p.fillRect(QRectF(g.icon.left() - 1, g.icon.top(), 1, g.icon.height()), QColor(0, 0, 0, 140));
        drawIcon(p, g, page, size, accent, selected.count(page.id) > 0);
        // The label, on the accent for the current page; an en dash between facing pages.
        p.setFont(label_font_);
        if (g.position > 0) {
          p.setPen(palette().color(QPalette::PlaceholderText));
          const QRectF prev = pages[k - 1].label;
          p.drawText(QRectF(prev.right(), g.label.top(), g.label.left() - prev.right(), g.label.height()),
                     Qt::AlignCenter, QStringLiteral("\u2013"));
        }
        const bool current = page.index == vm.currentPageIndex();
        if (current) {
          QPainterPath r;
          r.addRoundedRect(g.label, 2, 2);
          p.fillPath(r, accent);
        }
        p.setPen(current ? QColor(Qt::white) : palette().color(QPalette::WindowText));
        p.drawText(g.label, Qt::AlignCenter, pages_view_label(page));
      }
    }
  }

  void drawIcon(QPainter& p, const PageGeometry& g, const VXMPageItem& page, const VXMPagesSizeRow& size,
                const QColor& accent, bool selected) {
    p.save();
    // The clip holds for the picture and the master prefix. It is lifted by restore before the
    // border, so the border's pen isn't cut at the icon's edge.
    p.setClipRect(g.icon);
    const QImage* image = imageFor(page);
    if (image && !image->isNull()) {
      // Scaled to fill: the picture's middle part of the icon's proportions.
      const double sx = g.icon.width() / image->width(), sy = g.icon.height() / image->height();
      // The larger scale fills the icon and crops the rest. An icon of 50 by 72 and a picture of
      // 100 by 200 give scales 0.5 and 0.36; at 0.5 the source part is 100 by 144, taken from 28
      // below the picture's top.
      const double s = std::max(sx, sy);
      const double w = g.icon.width() / s, h = g.icon.height() / s;
      p.drawImage(g.icon, *image, QRectF((image->width() - w) / 2, (image->height() - h) / 2, w, h));
    } else {
      p.fillRect(g.icon, QColor(255, 255, 255, 230));
    }
    if (!page.masterPrefix.empty()) {
      p.setFont(pages_view_font(size.masterFont, true));
      p.setPen(Qt::black);
      const QRectF in = g.icon.adjusted(1, 1, -1, -1);
      p.drawText(in, (page.side == VXMLayoutPageSide::left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop,
                 QString::fromStdString(page.masterPrefix));
    }
    p.restore();
    if (selected) {
      p.setPen(QPen(accent, 2));
      p.setBrush(Qt::NoBrush);
      // A pen of width 2 straddles its path, so the rectangle is moved in by 1 to keep the whole
      // line inside the icon. The thin border below does the same with half of its 0.5.
      p.drawRect(g.icon.adjusted(1, 1, -1, -1));
    } else {
      p.setPen(QPen(QColor(0, 0, 0, 115), 0.5));
      p.setBrush(Qt::NoBrush);
      p.drawRect(g.icon.adjusted(0.25, 0.25, -0.25, -0.25));
    }
    if (view_.vm().bookmark_pages().count(page.index)) {
      // The badge in the accent colour over a faint shadow.
      const QSize size(int(std::ceil(g.badge.width())), int(std::ceil(g.badge.height())));
      const QImage shadow = vxm::icons::image("bookmark.fill", size, devicePixelRatioF(), QColor(0, 0, 0, 89), false);
      const QImage badge = vxm::icons::image("bookmark.fill", size, devicePixelRatioF(), accent, false);
      p.drawImage(g.badge.translated(0.5, 0.5).topLeft(), shadow);
      p.drawImage(g.badge.topLeft(), badge);
    }
  }

  const QImage* imageFor(const VXMPageItem& page) {
    if (!page.thumbnail) return nullptr;
    auto it = images_.find(page.thumbKey);
    // The key alone isn't enough: when the model puts a new picture under the same key, the stored
    // one no longer equals it and is replaced. The returned pointer holds until that entry is
    // replaced or pruned.
    if (it == images_.end() || it->second.image != page.thumbnail)
      it = images_.insert_or_assign(page.thumbKey, pages_view_image(page.thumbnail)).first;
    return &it->second.view;
  }

 public:
  // The pictures of keys the model no longer names go.
  void pruneImages() {
    std::set<std::string> keys;
    for (const VXMSpreadItem& s : view_.vm().spreads())
      for (const VXMPageItem& p : s.pages)
        if (p.thumbnail) keys.insert(p.thumbKey);
    // erase returns the next iterator, so the loop goes on without touching the erased entry.
    // Without this sweep the map would hold on to the pixels of each thumbnail it ever drew.
    for (auto it = images_.begin(); it != images_.end();)
      it = keys.count(it->first) ? std::next(it) : images_.erase(it);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const auto [first, last] = rowsBetween(help->pos().y(), help->pos().y());
      for (size_t s = first; s < last; ++s)
        for (const PageGeometry& g : row(s).pages)
          if (g.badge.contains(help->pos()) && view_.vm().bookmark_pages().count(g.index)) {
            QToolTip::showText(help->globalPos(), QObject::tr("This page is a bookmark destination"), this);
            return true;
          }
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    return QWidget::event(e);
  }

  void keyPressEvent(QKeyEvent* e) override {
    // Keys on the numeric keypad carry an extra modifier; removing it lets the keypad's Delete
    // match the test for no modifiers.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && mods == Qt::NoModifier &&
        view_.isPdfDocument()) {
      view_.deleteSelectedPages();
      return;
    }
    QWidget::keyPressEvent(e);
  }

  void mousePressEvent(QMouseEvent* e) override {
    press_.reset();
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // The page's number is stored, not a pointer to its geometry, because a relayout between press
    // and release would drop the geometry. Nothing is selected yet, since the press may still
    // become a drag.
    if (const PageGeometry* g = pageAt(e->position())) press_ = Press{g->index, e->position()};
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!press_ || !(e->buttons() & Qt::LeftButton)) return;
    // Small movements within the platform's drag distance stay a click, which mouseReleaseEvent
    // then handles.
    if ((e->position() - press_->at).manhattanLength() < QApplication::startDragDistance()) return;
    const int64_t index = press_->index;
    // Cleared before the drag starts its own event loop, so neither a later move nor a release can
    // treat the same press as a second drag or a click.
    press_.reset();
    // A page drag carries the page under the pointer, not the selection.
    auto* drag = new QDrag(this);
    drag->setMimeData(view_.makeDragData(index));
    if (const PageGeometry* g = page(index)) {
      // The pixmap is made in device pixels and told its ratio, so the dragged picture is sharp on
      // high-density screens: an icon of 50 by 72 at ratio 2 becomes 100 by 144 pixels.
      QPixmap face(g->icon.size().toSize() * devicePixelRatioF());
      face.setDevicePixelRatio(devicePixelRatioF());
      face.fill(Qt::transparent);
      render(&face, QPoint(), QRegion(g->icon.toAlignedRect()));
      drag->setPixmap(face);
    }
    drag->exec(Qt::MoveAction);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!press_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    const int64_t index = press_->index;
    press_.reset();
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Qt maps ControlModifier to the Command key on macOS by default, so the same test serves for
    // toggling on each platform.
    view_.handlePageClick(index, mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    const PageGeometry* g = pageAt(e->pos());
    // Hits on a label are turned away: the menu opens from the icon alone.
    if (!g || !g->icon.contains(e->pos())) return;
    QMenu* menu = view_.makeContextMenu(g->index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, so the menu has to outlive this call; it deletes itself when it
    // closes.
    menu->popup(e->globalPos());
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (!e->mimeData() || !e->mimeData()->hasText()) return e->ignore();
    view_.hoverGap(e->position());
    e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (view_.hoverGap(e->position()))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { view_.clearHover(); }
  void dropEvent(QDropEvent* e) override {
    // Refreshes the gap for the final position first, because performDrop takes its target from
    // the view's stored gap and not from the event.
    view_.hoverGap(e->position());
    if (view_.performDrop(e->mimeData()))
      e->acceptProposedAction();
    else
      e->ignore();
  }

 private:
  struct Press {
    int64_t index;
    QPointF at;
  };
  static constexpr double kTop = 4;

  // The icons, labels and badges of spread s, centred at the canvas's width.
  RowGeometry layoutRow(size_t s) const {
    const VXMPagesVM& vm = view_.vm();
    const VXMPagesSizeRow& size = vxmPagesSizeRow(vm.thumbSize());
    const QFontMetricsF metrics(label_font_);
    const double width = std::max(1, this->width());
    const VXMSpreadItem& spread = vm.spreads()[s];
    RowGeometry row;
    row.top = rowTop(s);
    row.bottom = rowBottom(s);
    const double y = row.top + kPagesGapHeight + 2;
    double iconsWidth = 0, labelsWidth = 0;
    std::vector<double> widths, labelWidths;
    // A first pass adds up the widths, since the starting x of a centred row depends on all its
    // pages; the second pass places them.
    for (const VXMPageItem& p : spread.pages) {
      widths.push_back(vxmPagesThumbWidth(size.thumbHeight, p.widthPt, p.heightPt));
      labelWidths.push_back(metrics.horizontalAdvance(pages_view_label(p)) + 2 * size.labelHPad);
      iconsWidth += widths.back();
      labelsWidth += labelWidths.back();
    }
    if (!spread.pages.empty()) {
      iconsWidth += double(spread.pages.size() - 1);  // the spines
      labelsWidth += double(spread.pages.size() - 1) * (dash_ + 4);
    }
    // Icons and labels are centred as two separate lines, so a wide label pushes its neighbours
    // without moving the icons. In a canvas 250 wide, two icons of 50 take 101 with the spine: the
    // first starts at 74.5, the second at 125.5, and paintEvent draws the spine in the 1 between
    // them.
    double x = (width - iconsWidth) / 2, lx = (width - labelsWidth) / 2;
    const double labelTop = y + size.thumbHeight + 3;
    for (size_t i = 0; i < spread.pages.size(); ++i) {
      if (i > 0) {
        x += 1;
        lx += dash_ + 4;
      }
      PageGeometry g;
      g.index = spread.pages[i].index;
      g.spread = s;
      g.position = i;
      g.icon = QRectF(x, y, widths[i], size.thumbHeight);
      g.label = QRectF(lx, labelTop, labelWidths[i], label_height_);
      const double badge = size.badgeFont;
      // The badge is a square in the icon's top right corner, 2 from the right edge and 1 from the
      // top.
      g.badge = QRectF(g.icon.right() - 2 - badge, g.icon.top() + 1, badge, badge);
      row.pages.push_back(g);
      x += widths[i];
      lx += labelWidths[i];
    }
    return row;
  }

  VXMPagesPaletteView& view_;
  QFont label_font_;
  double label_height_ = 0, dash_ = 0, row_height_ = 0;
  size_t row_count_ = 0;
  // Built for all pages at each relayout, unlike laid_, which fills as rows are reached. It needs
  // no text measuring, so it stays cheap for long documents.
  std::unordered_map<int64_t, size_t> spread_of_page_;
  std::map<size_t, RowGeometry> laid_;
  std::map<std::string, PagesViewImage> images_;
  std::optional<Press> press_;
};

// ---- The palette view -----------------------------------------------------------------------------

VXMPagesPaletteView::VXMPagesPaletteView(std::shared_ptr<VXMPagesVM> vm, bool fillsWidth, QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), fills_width_(fillsWidth) {
  setObjectName("VXMPagesPaletteView");
  auto* stack = vxmBoxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("VXMPagesScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the canvas take the viewport's width, while the minimum height set by relayout makes it
  // taller than the viewport and so scrollable.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->viewport()->setAutoFillBackground(false);
  canvas_ = new VXMPagesListCanvas(*this);
  scroll_->setWidget(canvas_);
  stack->addWidget(scroll_, 1);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  stack->addWidget(line);
  auto* footer = new QWidget(this);
  footer->setObjectName("VXMPagesFooter");
  if (fills_width_) {
    footer->setAutoFillBackground(true);
    footer->setBackgroundRole(QPalette::Window);
    footer->setFixedHeight(22);
  }
  auto* row = vxmBoxLayout<QHBoxLayout>(footer, {8, fills_width_ ? 0 : 5, 8, fills_width_ ? 0 : 5}, 12);
  footer_ = new QLabel(footer);
  footer_->setObjectName("VXMPagesCount");
  footer_->setFont(pages_view_font(11));
  footer_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(footer_);
  row->addStretch(1);
  // Has to come before the sidebar's menu is filled below, because that menu shows the actions
  // created here.
  buildOptions();
  if (fills_width_) {
    // The sidebar has no palette chrome: its options menu opens from the footer.
    options_button_ = new QToolButton(footer);
    options_button_->setObjectName("VXMPagesOptions");
    options_button_->setAutoRaise(true);
    options_button_->setToolTip(tr("Pages Options"));
    options_button_->setIcon(vxm::icons::icon("ellipsis.circle"));
    options_button_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(options_button_);
    menu->addActions(options_);
    connect(menu, &QMenu::aboutToShow, this, &VXMPagesPaletteView::refreshOptions);
    options_button_->setMenu(menu);
    row->addWidget(options_button_);
  }
  stack->addWidget(footer);
  if (!fills_width_) setFixedWidth(250);
  setMinimumHeight(200);

  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportGeometry(); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { reportGeometry(); });
  const QPointer<VXMPagesPaletteView> self(this);
  // The callback holds a guarded pointer, so a notification that arrives after the view is gone
  // does nothing.
  observer_ = vm_->addObserver([self] {
    if (self) self->modelChanged();
  });
  // Set before the first modelChanged, so building the view doesn't count as a page change and
  // start a scroll; showEvent does the first follow.
  followed_page_ = vm_->currentPageIndex();
  modelChanged();
}

VXMPagesPaletteView::~VXMPagesPaletteView() {
  // Ends the waiting scroll step and, on the next line, the notifications, as the model is shared
  // and can live longer than this view.
  if (follow_task_) follow_task_->cancel();
  vm_->removeObserver(observer_);
}

QWidget* VXMPagesPaletteView::listCanvas() const { return canvas_; }

size_t VXMPagesPaletteView::laidOutRowCount() const { return canvas_->laidOutRowCount(); }

bool VXMPagesPaletteView::isPdfDocument() const {
  std::shared_ptr<VXMDocManager> d = vm_->doc.lock();
  return d && d->pdf_model;
}

void VXMPagesPaletteView::modelChanged() {
  // A new picture or mark only repaints; new rows are laid out again.
  if (vm_->rowsRevision() != laid_out_rows_) {
    laid_out_rows_ = vm_->rowsRevision();
    canvas_->relayout();
    footer_->setText(QString::fromStdString(vxmPagesCountText(vm_->totalPageCount())));
    refreshOptions();
    reportGeometry();
  } else {
    canvas_->update();
  }
  canvas_->pruneImages();
  // Compared with the last page followed, so notifications about other things don't pull the list
  // back after the user has scrolled away.
  if (vm_->currentPageIndex() != followed_page_) {
    followed_page_ = vm_->currentPageIndex();
    followCurrentPage();
  }
}

void VXMPagesPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The floating palette's options reach the palette's title bar.
  if (auto* chrome = vxm::palettes::VXMPaletteChromeView::of(this)) {
    chrome->setOptionsItems(options_);
    if (QMenu* menu = chrome->optionsMenu())
      connect(menu, &QMenu::aboutToShow, this, &VXMPagesPaletteView::refreshOptions, Qt::UniqueConnection);
  }
  canvas_->relayout();
  reportGeometry();
  followCurrentPage();
}

void VXMPagesPaletteView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (follow_task_) {
    // Moved into a local first, so follow_task_ is already empty while cancel runs and the task
    // stays alive until the call returns.
    std::shared_ptr<platform::DelayedPost> task = std::move(follow_task_);
    follow_task_.reset();
    task->cancel();
  }
}

void VXMPagesPaletteView::reportGeometry() {
  if (!canvas_) return;
  const double offset = scroll_->verticalScrollBar()->value();
  const double vw = scroll_->viewport()->width(), vh = scroll_->viewport()->height();
  // In the scroll area's coordinates: the viewport, and the frames of the
  // rows laid out (those within a viewport's height of it).
  std::map<int64_t, gfx::Rect> frames;
  std::set<std::string> laidOut;
  std::vector<VXMPageItem> newlyLaidOut;
  // One viewport height is added above and below, so nearby pictures are requested before they
  // scroll into sight. At offset 1000 with a viewport 400 high the band runs from 600 to 1800.
  const auto [first, last] = canvas_->rowsBetween(offset - vh, offset + 2 * vh);
  for (size_t s = first; s < last; ++s) {
    for (const auto& g : canvas_->row(s).pages) {
      // Subtracting the offset turns canvas positions into viewport positions: an icon at 1050
      // with offset 1000 is reported at 50, and one above the viewport gets a negative y.
      frames[g.index] = gfx::Rect::XYWH(g.icon.x(), g.icon.y() - offset, g.icon.width(), g.icon.height());
      const VXMPageItem& page = vm_->spreads()[g.spread].pages[g.position];
      laidOut.insert(page.thumbKey);
      if (!asked_.count(page.thumbKey)) newlyLaidOut.push_back(page);
    }
  }
  vm_->setViewport(gfx::Rect::XYWH(0, 0, vw, vh));
  vm_->setRowFrames(std::move(frames));
  // A row newly laid out asks for its picture (a new key asks again).
  for (const VXMPageItem& page : newlyLaidOut) vm_->requestThumbnail(page);
  // Replaced, not extended: the set holds the keys of the current band. A page that leaves the
  // band and comes back asks for its picture again, while small scrolls within it don't repeat
  // requests.
  asked_ = std::move(laidOut);
}

void VXMPagesPaletteView::handlePageClick(int64_t index, bool shift, bool command) {
  std::optional<VXMPageItem> clicked = vm_->pageItem(index);
  if (!clicked) return;
  // A range replaces the selection and leaves the anchor alone. With the anchor at 5, a
  // shift-click on 2 selects 2 to 5, and another on 8 selects 5 to 8. Without an anchor a
  // shift-click falls through to the cases below.
  if (shift && anchor_) {
    const int64_t lo = std::min(*anchor_, index), hi = std::max(*anchor_, index);
    std::set<std::string> ids;
    for (const VXMPageItem& p : vm_->allPages())
      if (p.index >= lo && p.index <= hi) ids.insert(p.id);
    selected_ids_ = std::move(ids);
  } else if (!command) {
    selected_ids_ = {clicked->id};
    anchor_ = index;
    // Of the three cases, the plain click alone moves the document to the page; building a range
    // or toggling leaves the current page as it is.
    vm_->goToPage(index);
  } else {
    // erase returns how many ids it removed, so 0 means the page wasn't selected and gets added.
    // The anchor moves here even when the click deselected the page.
    if (!selected_ids_.erase(clicked->id)) selected_ids_.insert(clicked->id);
    anchor_ = index;
  }
  mirrorSelection();
  canvas_->update();
}

void VXMPagesPaletteView::mirrorSelection() {
  std::vector<int64_t> indexes;
  // Goes through the model's pages and not the id set, so ids of pages that no longer exist yield
  // no index, and the indexes follow the present page order.
  for (const VXMPageItem& p : vm_->allPages())
    if (selected_ids_.count(p.id)) indexes.push_back(p.index);
  vm_->setSelectedPageIndexes(std::move(indexes));
}

std::vector<int64_t> VXMPagesPaletteView::contextMenuTargets(int64_t index) const {
  std::optional<VXMPageItem> page = vm_->pageItem(index);
  // With pages 1 and 4 selected, a right-click on 4 acts on both and a right-click on 2 acts on 2
  // alone. The selection itself isn't changed either way.
  if (page && selected_ids_.count(page->id)) {
    std::vector<int64_t> targets;
    for (const VXMPageItem& p : vm_->allPages())
      if (selected_ids_.count(p.id)) targets.push_back(p.index);
    std::sort(targets.begin(), targets.end());
    if (targets.empty()) targets.push_back(vm_->currentPageIndex());
    return targets;
  }
  return {index};
}

QMenu* VXMPagesPaletteView::makeContextMenu(int64_t index, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName("VXMPageContextMenu");
  const std::vector<int64_t> targets = contextMenuTargets(index);
  // The actions hold the model weakly and the targets by value: an open menu doesn't keep the
  // model alive, and it acts on the pages chosen when it was built.
  const std::weak_ptr<VXMPagesVM> weak = vm_;
  auto add = [menu](const QString& title, std::function<void()> run) {
    QAction* a = menu->addAction(title);
    QObject::connect(a, &QAction::triggered, menu, [run = std::move(run)] { run(); });
    return a;
  };
  add(tr("Duplicate Page"), [weak, targets] {
    if (auto vm = weak.lock()) vm->duplicatePages(targets);
  });
  if (isPdfDocument()) {
    menu->addSeparator();
    const std::pair<const char*, int64_t> turns[] = {
        {"Rotate Clockwise", 90}, {"Rotate Counterclockwise", -90}, {"Rotate 180\u00B0", 180}};
    for (const auto& [title, degrees] : turns)
      add(tr(title), [weak, targets, degrees = degrees] {
        if (auto vm = weak.lock()) vm->rotatePages(targets, degrees);
      });
    menu->addSeparator();
    add(tr("Insert Pages from File\u2026"), [weak] { pages_view_insert_from_file(weak); });
    add(targets.size() == 1 ? tr("Delete Page") : tr("Delete %1 Pages").arg(targets.size()), [weak, targets] {
      if (auto vm = weak.lock()) vm->deletePages(targets);
    });
    add(tr("Extract Pages\u2026"), [weak, targets] {
      std::shared_ptr<VXMPagesVM> vm = weak.lock();
      if (!vm) return;
      // The extract call takes no page list, so the targets are put into the model's selected
      // indexes before it. The highlight in the list stays as it was.
      vm->setSelectedPageIndexes(targets);
      if (const std::shared_ptr<VXMDocManager> d = pages_view_pdf(vm, "Extract Pages\u2026"))
        d->x_layout_extract_pages();
    });
  }
  menu->addSeparator();
  QMenu* masters = menu->addMenu(tr("Apply Master"));
  QAction* none = masters->addAction(tr("[None]"));
  connect(none, &QAction::triggered, masters, [weak, targets] {
    if (auto vm = weak.lock()) vm->applyMaster(std::nullopt, targets);
  });
  for (const VXMMasterItem& m : vm_->masters()) {
    QAction* a = masters->addAction(QString::fromStdString(m.displayTitle()));
    connect(a, &QAction::triggered, masters, [weak, targets, id = m.id] {
      if (auto vm = weak.lock()) vm->applyMaster(id, targets);
    });
  }
  return menu;
}

void VXMPagesPaletteView::buildOptions() {
  const std::weak_ptr<VXMPagesVM> weak = vm_;
  // The object names are the keys by which refreshOptions finds these actions. It uses the results
  // without a null check, so a name must be changed in both places.
  auto make = [this](const QString& title, const char* name) {
    auto* a = new QAction(title, this);
    a->setObjectName(QString::fromLatin1(name));
    options_.push_back(a);
    return a;
  };
  auto separator = [this](const char* name) {
    auto* a = new QAction(this);
    a->setSeparator(true);
    a->setObjectName(QString::fromLatin1(name));
    options_.push_back(a);
    return a;
  };
  QAction* facing = make(tr("Facing Pages"), "pages.facing");
  facing->setCheckable(true);
  // triggered fires on the user's choice and not on setChecked, so refreshOptions can set the
  // check marks without running these handlers again.
  connect(facing, &QAction::triggered, this, [this, weak](bool on) {
    std::shared_ptr<VXMPagesVM> vm = weak.lock();
    if (!vm) return;
    if (!isPdfDocument()) return pages_view_log("Pages \u25B8 Facing Pages: not a PDF document \u2014 ignored");
    VXMDocManager::setFacingPages(on);
    refreshOptions();
  });
  QAction* cover = make(tr("Show Cover Page"), "pages.cover");
  cover->setCheckable(true);
  connect(cover, &QAction::triggered, this, [this, weak](bool on) {
    if (auto vm = weak.lock()) vm->setShowCoverPage(on);
    refreshOptions();
  });
  QAction* sizes = make(tr("Thumbnail Size"), "pages.size");
  size_menu_ = new QMenu(this);
  const char* titles[] = {"Small", "Medium", "Large", "Extra Large"};
  for (VXMPagesThumbSize size : vxm_pages_thumb_sizes()) {
    QAction* a = size_menu_->addAction(tr(titles[int(size)]));
    a->setCheckable(true);
    a->setData(int(size));
    connect(a, &QAction::triggered, this, [this, weak, size](bool) {
      if (auto vm = weak.lock())
        if (vm->thumbSize() != size) vm->setThumbSize(size);
      // The size actions aren't an exclusive group, so choosing the current size would uncheck it.
      // The refresh runs even when the size is the same and puts the single mark back.
      refreshOptions();
    });
  }
  sizes->setMenu(size_menu_);
  separator("pages.sep1");
  QAction* organize = make(tr("Organize Pages"), "pages.organize");
  connect(organize, &QAction::triggered, this, [weak] {
    const std::shared_ptr<VXMPagesVM> vm = weak.lock();
    if (const std::shared_ptr<VXMDocManager> d = pages_view_pdf(vm, "Organize Pages")) d->x_layout_organize_pages();
  });
  separator("pages.sep2");
  QAction* duplicate = make(tr("Duplicate Current Page"), "pages.duplicate");
  connect(duplicate, &QAction::triggered, this, [weak] {
    std::shared_ptr<VXMPagesVM> vm = weak.lock();
    if (!vm) return;
    // The page is read when the command is chosen, not when the menu was built, so it is the
    // current one at that moment.
    const int64_t page = vm->currentPageIndex();
    vm->runPageCommand("Duplicate Page", [page](VXMEditorEngine& e, std::function<void(bool)> done) {
      // The command counts as done when the engine call succeeded and also returned true; an error
      // and a false answer are both passed on as false.
      e.js_page_duplicate_a(page, [done](VXMResult<bool> r) { done(r.ok() && r.value()); });
    });
  });
  separator("pages.sep3");
  QAction* insert = make(tr("Insert Pages from File\u2026"), "pages.insert");
  connect(insert, &QAction::triggered, this, [weak] { pages_view_insert_from_file(weak); });
  QAction* remove = make(tr("Delete Pages"), "pages.delete");
  connect(remove, &QAction::triggered, this, [this] { deleteSelectedPages(); });
  QAction* extract = make(tr("Extract Pages\u2026"), "pages.extract");
  connect(extract, &QAction::triggered, this, [weak] {
    const std::shared_ptr<VXMPagesVM> vm = weak.lock();
    if (const std::shared_ptr<VXMDocManager> d = pages_view_pdf(vm, "Extract Pages\u2026")) d->x_layout_extract_pages();
  });
  refreshOptions();
}

void VXMPagesPaletteView::refreshOptions() {
  // Guards against a call before buildOptions has created the actions, which the lookups below
  // depend on.
  if (options_.isEmpty()) return;
  std::shared_ptr<VXMDocManager> d = vm_->doc.lock();
  const bool pdf = d && d->pdf_model;
  const std::string mode = d ? VXMDocManager::storedPageDisplay(d->userDefaults()) : std::string("continuous");
  auto find = [this](const char* name) -> QAction* {
    for (QAction* a : options_)
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  };
  QAction* facing = find("pages.facing");
  facing->setEnabled(pdf);
  facing->setChecked(mode == "facing");
  QAction* cover = find("pages.cover");
  // The cover setting matters with facing pages alone, so it is greyed out in other modes but
  // still shows the stored choice.
  cover->setEnabled(pdf && mode == "facing");
  cover->setChecked(d ? VXMDocManager::storedFacingCoverPage(d->userDefaults()) : true);
  for (QAction* a : size_menu_->actions()) a->setChecked(a->data().toInt() == int(vm_->thumbSize()));
  QAction* organize = find("pages.organize");
  organize->setText(vm_->organizer_open() ? tr("Close Organize Pages") : tr("Organize Pages"));
  organize->setVisible(pdf);
  // Hidden together with the PDF commands they set apart. Without a PDF, one separator remains
  // between the size menu and Duplicate Current Page.
  find("pages.sep2")->setVisible(pdf);
  find("pages.sep3")->setVisible(pdf);
  find("pages.insert")->setVisible(pdf);
  QAction* extract = find("pages.extract");
  extract->setVisible(pdf);
  extract->setEnabled(vm_->totalPageCount() > 0);
  QAction* remove = find("pages.delete");
  remove->setVisible(pdf);
  // Depends on the page count and not on the selection, because deleteSelectedPages falls back to
  // the current page when nothing is selected.
  remove->setEnabled(vm_->totalPageCount() > 0);
}

void VXMPagesPaletteView::deleteSelectedPages() {
  std::vector<int64_t> targets;
  for (const VXMPageItem& p : vm_->allPages())
    if (selected_ids_.count(p.id)) targets.push_back(p.index);
  // Also covers a selection whose ids all belong to pages that are gone: the current page is then
  // the target. A document without pages passes an empty list on.
  if (targets.empty() && vm_->totalPageCount() > 0) targets.push_back(vm_->currentPageIndex());
  vm_->deletePages(targets);
}

std::optional<QRectF> VXMPagesPaletteView::iconRect(int64_t index) const {
  // Lays the row out if it wasn't yet, so this answers for pages outside the viewport too. The
  // rectangle is in canvas coordinates, not those of the scroll area.
  const auto* g = canvas_->page(index);
  return g ? std::optional<QRectF>(g->icon) : std::nullopt;
}

std::optional<QRectF> VXMPagesPaletteView::labelRect(int64_t index) const {
  const auto* g = canvas_->page(index);
  return g ? std::optional<QRectF>(g->label) : std::nullopt;
}

std::optional<QRectF> VXMPagesPaletteView::gapRect(int64_t gap) const {
  return canvas_->gapRect(gap);
}

QMimeData* VXMPagesPaletteView::makeDragData(int64_t index) const {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(vxmPageDragPayload(index)));
  // The model's serial goes along because page numbers alone would fit any document; acceptsDrop
  // compares it with its own model's serial.
  data->setData(kPagesSourceFormat, QByteArray::number(qulonglong(vm_->serial)));
  return data;
}

bool VXMPagesPaletteView::acceptsDrop(const QMimeData* data) const {
  // Page numbers mean this document's pages only: the drag must come from its list.
  return data && data->hasText() && data->hasFormat(kPagesSourceFormat) &&
         data->data(kPagesSourceFormat) == QByteArray::number(qulonglong(vm_->serial));
}

std::optional<int64_t> VXMPagesPaletteView::hoverGap(const QPointF& at) {
  // Strips win over icons. Over an icon the pointer's half decides: the lower half of a single
  // page 4 gives gap 5, the upper half gap 4. In a spread of several pages the left and right
  // halves are used instead, as the pages lie side by side.
  std::optional<int64_t> gap = canvas_->gapAt(at);
  if (!gap) {
    bool onLabel = false;
    if (const auto* g = canvas_->pageAt(at, &onLabel); g && !onLabel) {
      const bool facing = vm_->spreads()[g->spread].pages.size() > 1;
      const bool after =
          facing ? at.x() - g->icon.left() > g->icon.width() / 2 : at.y() - g->icon.top() > g->icon.height() / 2;
      gap = g->index + (after ? 1 : 0);
    }
  }
  // Drag moves arrive in quick succession, so a repaint is asked for just when the gap changes.
  if (gap != drop_gap_) {
    drop_gap_ = gap;
    canvas_->update();
  }
  return gap;
}

void VXMPagesPaletteView::clearHover() {
  if (!drop_gap_) return;
  drop_gap_.reset();
  canvas_->update();
}

bool VXMPagesPaletteView::performDrop(const QMimeData* data) {
  // Copied first, because clearHover resets the stored gap. Clearing before the checks removes the
  // line for rejected drops as well.
  const std::optional<int64_t> gap = drop_gap_;
  clearHover();
  if (!data || !data->hasText()) return false;
  // A payload from another document's list names pages of that document: ignored.
  if (!acceptsDrop(data)) return false;
  const std::vector<int64_t> indexes = vm_->pageIndexes(data->text().toStdString());
  // A drag from this list that hits no gap is still taken as handled, but no page moves.
  if (indexes.empty() || !gap) return true;
  const std::weak_ptr<VXMPagesVM> weak = vm_;
  // The move is posted so that the rows change after the drop handler has returned, not in the
  // middle of the drag's event. The weak pointer drops the move if the model goes first.
  platform::MainQueue::shared().post([weak, indexes, gap] {
    if (auto vm = weak.lock()) vm->movePages(indexes, *gap);
  });
  return true;
}

void VXMPagesPaletteView::followCurrentPage() {
  if (follow_task_) {
    std::shared_ptr<platform::DelayedPost> task = std::move(follow_task_);
    follow_task_.reset();
    task->cancel();
  }
  // Each new page change starts with a full waiting budget, and the cancel above ensures that one
  // wait at most is pending.
  follow_waited_ = 0;
  followStep();
}

void VXMPagesPaletteView::followStep() {
  // Waits until the user has not scrolled for 1.2 s, for 3 s at most.
  const double now = platform::MainQueue::shared().clock();
  // If the last scroll was 0.2 s ago, 1.0 s remains: the step sleeps that long and then scrolls,
  // unless the user scrolled again meanwhile, in which case it computes a new wait.
  const double remaining = kPagesFollowPause - (now - vm_->last_manual_scroll);
  if (remaining > 0) {
    // Reached when the user kept scrolling through the whole budget; the follow is dropped without
    // moving the list.
    if (follow_waited_ >= kPagesFollowGiveUp) return;
    // The floor of 0.05 s keeps tiny remainders from turning into a rapid series of timers.
    const double sleep = std::max(std::min(kPagesFollowGiveUp - follow_waited_, remaining), 0.05);
    follow_waited_ += sleep;
    const QPointer<VXMPagesPaletteView> self(this);
    follow_task_ = platform::MainQueue::shared().post_after(sleep, [self](bool cancelled) {
      if (cancelled || !self) return;
      // Emptied before the next step, because followStep may store a new task here and a later
      // reset would throw it away.
      self->follow_task_.reset();
      self->followStep();
    });
    return;
  }
  const int64_t page = vm_->currentPageIndex();
  if (vm_->isRowFullyVisible(page) || !vm_->spreadId(page)) return;
  // The mark of 0.6 s outlasts the 0.2 s animation that follows. It has to be set before the
  // scroll starts, as the first bar change can come at once.
  vm_->programmatic_scroll_until = now + 0.6;
  scrollToRowOf(page);
}

void VXMPagesPaletteView::scrollToRowOf(int64_t index) {
  const auto* g = canvas_->page(index);
  if (!g) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  const double centre = (canvas_->rowTop(g->spread) + canvas_->rowBottom(g->spread)) / 2;
  const int target =
      std::clamp(int(std::lround(centre - scroll_->viewport()->height() / 2.0)), bar->minimum(), bar->maximum());
  if (!scroll_animation_) {
    scroll_animation_ = new QVariantAnimation(this);
    scroll_animation_->setDuration(200);
    scroll_animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scroll_animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });
  }
  // The one animation is reused, so a running scroll is stopped and the new one starts from where
  // the bar is now, without a jump.
  scroll_animation_->stop();
  scroll_animation_->setStartValue(bar->value());
  scroll_animation_->setEndValue(target);
  scroll_animation_->start();
}

// ---- The root ---------------------------------------------------------------------------------

VXMPagesPaletteRoot::VXMPagesPaletteRoot(bool fillsWidth, std::weak_ptr<VXMDocManager> fixedDocument, QWidget* parent)
    : QWidget(parent), fills_width_(fillsWidth), fixed_(!fixedDocument.expired()), fixed_doc_(std::move(fixedDocument)) {
  setObjectName("VXMPagesPaletteRoot");
  vxmBoxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 0);
  if (!fixed_)
    if (auto* manager = dynamic_cast<vxm::palettes::PaletteWindowManager*>(&VXMPaletteManager::shared()))
      connect(manager, &vxm::palettes::PaletteWindowManager::activeDocChanged, this, &VXMPagesPaletteRoot::reevaluate);
  reevaluate();
}

std::shared_ptr<VXMDocManager> VXMPagesPaletteRoot::document() const {
  // The choice was made at construction: a root given a live document never switches to the active
  // one, and shows the empty state once its document is gone.
  return fixed_ ? fixed_doc_.lock() : VXMPaletteManager::shared().active_doc();
}

void VXMPagesPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reevaluate();
}

void VXMPagesPaletteRoot::showEmpty(const QString& message) {
  if (list_) {
    delete list_;
    list_ = nullptr;
  }
  // Keeps the present widget when the message is the same, so repeated calls of reevaluate don't
  // rebuild it and cause flicker.
  if (empty_ && empty_->message() == message) return;
  delete empty_;
  empty_ = new VXMPagesEmptyState(message, this);
  layout()->addWidget(empty_);
}

void VXMPagesPaletteRoot::reevaluate() {
  std::shared_ptr<VXMDocManager> d = document();
  // A new layout of the document (its PDF boot, a page change) may change what shows.
  if (d.get() != watched_.lock().get()) {
    QObject::disconnect(pages_changed_);
    watched_ = d;
    if (d) pages_changed_ = connect(d.get(), &VXMDocManager::pagesChanged, this, &VXMPagesPaletteRoot::reevaluate);
  }
  if (!d) return showEmpty(tr("No open document."));
  std::shared_ptr<VXMEditorEngine> engine = d->activeEngine();
  // An engine without a page layout is never asked for its pages model; the null port passes
  // through the cast below and ends in the message.
  std::shared_ptr<VXMPagesModelPort> port = vxmEngineHasPageLayout(engine.get()) ? d->pages_vm() : nullptr;
  std::shared_ptr<VXMPagesVM> vm = std::dynamic_pointer_cast<VXMPagesVM>(port);
  if (!vm) return showEmpty(tr("This document has no page model."));
  // The same model keeps its list widget, so the selection, anchor and scroll position survive the
  // many page changes that lead here.
  if (list_ && list_->model() == vm) return;
  delete list_;
  delete empty_;
  // list_ is assigned again right after, but empty_ isn't, and showEmpty would otherwise read a
  // deleted widget.
  empty_ = nullptr;
  list_ = new VXMPagesPaletteView(vm, fills_width_, this);
  layout()->addWidget(list_);
  // The list's document is the model's. The engine's layout pushes keep a
  // model that holds a snapshot current; one without asks for it now.
  vm->doc = d;
  if (!vm->hasSnapshot()) vm->refresh();
}

// ---- The sidebar frame -------------------------------------------------------------------------

VXMPagesSidebarView::VXMPagesSidebarView(std::weak_ptr<VXMDocManager> document, QWidget* parent) : QWidget(parent) {
  setObjectName("VXMPagesSidebarBody");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  root_ = new VXMPagesPaletteRoot(true, std::move(document), this);
  layout->addWidget(root_);
  setMinimumWidth(180);
  setMaximumWidth(520);
}

void VXMPagesSidebarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Passes each width on to the shared sidebar state, whether it came from the user's drag or from
  // the window's layout.
  VXMPagesSidebarState::shared().reportWidth(width());
}

void VXMPagesSidebarView::paintEvent(QPaintEvent*) {
  // The sidebar's backdrop: the window's colour, a shade lighter while the window is active.
  QPainter p(this);
  QColor backdrop = palette().color(QPalette::Window);
  // lighter(103) raises the colour's brightness by three percent. The window test covers a paint
  // with no window to ask.
  if (window() && window()->isActiveWindow()) backdrop = backdrop.lighter(103);
  p.fillRect(rect(), backdrop);
}
