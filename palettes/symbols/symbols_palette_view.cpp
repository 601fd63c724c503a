/*
 * Builds a two-page palette body and keeps it in step with a symbols store. The view observes the
 * store, and refresh() copies its tab, section, filter and symbols into the widgets, the two grids
 * and the palette menu. Clicks, typing, menu choices and drops go the other way, as calls on the
 * store, so the widgets hold no state of their own that the store must follow. Each grid turns its
 * rows into rectangles in layoutRows(), and painting, tooltips and hit tests read those
 * rectangles, so they must be laid out again whenever the rows or the width change.
 */
#include "palettes/symbols/symbols_palette_view.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/symbols/symbols_store.h"
#include "palettes/symbols/symbol_options_dialog.h"
#include "palettes/common/drop_target.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {
namespace {

// Height of a section header band. layoutRows() leaves 4 more pixels below it, so a header takes
// 22 in all.
constexpr int kSymbolsHeader = 18;

// Turns a store thumbnail into an image of its own. A null thumbnail gives a null image, which
// paintEvent() takes as "no picture".
QImage symbols_view_image(const VXMThumbRef& thumb) {
  if (!thumb) return {};
  // This image only borrows the thumbnail's memory. The stride of width * 4 says that the rows are
  // packed with no padding between them.
  QImage wrapped(reinterpret_cast<const uchar*>(thumb->pixels.data()), thumb->width, thumb->height, thumb->width * 4,
                 QImage::Format_ARGB32_Premultiplied);
  // The deep copy lets the image outlive the thumbnail whose pixels it was wrapped around.
  return wrapped.copy();
}

// The picture's coverage painted in one colour (a template image).
QImage symbols_view_tinted(const QImage& image, const QColor& colour) {
  // A new QImage has undefined pixels, so it is cleared before the picture is drawn over it.
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  // SourceIn keeps the fill in proportion to the alpha already there: a half-covered pixel ends as
  // the colour at half strength, and an empty one stays empty. The picture's own colours are lost.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), colour);
  return out;
}

// Makes the small grey label used for the counts and the empty text. The colour is set as a
// palette role, not a fixed value, so it follows a palette change.
QLabel* symbols_view_small(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  QFont f = label->font();
  f.setPixelSize(10);
  label->setFont(f);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Wraps a grid so that it scrolls down but not sideways. The resizable content takes the
// viewport's width, which makes the grid wrap its columns to fit. The scroll area takes ownership
// of the content.
QScrollArea* symbols_view_scroll(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

// Picks the wording by how much the filter leaves: 40 of 40 in 5 sections gives "40 symbols in 5
// sections", 12 of 40 gives "12 of 40 symbols". An empty library also reads as no match, since the
// zero test comes first.
QString symbolsLibraryCountText(size_t visibleItems, size_t visibleSections, size_t total, size_t sections) {
  if (visibleSections == 0 || visibleItems == 0) return QStringLiteral("No matching symbols");
  if (visibleItems == total)
    return QStringLiteral("%1 symbols in %2 sections").arg(visibleItems).arg(sections);
  return QStringLiteral("%1 of %2 symbols").arg(visibleItems).arg(total);
}

// Zero has its own text, and the plural s is dropped for exactly one: "1 symbol", "2 symbols".
QString symbolsDocumentCountText(size_t count) {
  if (count == 0) return QStringLiteral("No symbols");
  return QStringLiteral("%1 symbol%2").arg(count).arg(count == 1 ? "" : "s");
}

// ---- the grid ----

VXMSymbolGrid::VXMSymbolGrid(int cell, QWidget* parent) : QWidget(parent), cell_(cell) {
  // Without the height-for-width flag in the policy, layouts would not ask heightForWidth(), and
  // the grid would not grow taller when it wraps into more rows.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMouseTracking(true);
}

// Replaces the content. The placed rectangles hold indices into rows_, so they are rebuilt at
// once, before a paint or a hit test can use old indices on the new rows. updateGeometry() then
// tells the layout that the height may differ.
void VXMSymbolGrid::setRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  layoutRows(width());
  updateGeometry();
  update();
}

int VXMSymbolGrid::cellCount() const {
  return int(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.cell.has_value(); }));
}

// Each row is either a cell or a header, so the headers are what remains.
int VXMSymbolGrid::headerCount() const { return int(rows_.size()) - cellCount(); }

// Fills placed_ and height_ for a given width: cells flow left to right with 6 pixel gaps inside 8
// pixel margins, and a header begins a new line across the full width.
void VXMSymbolGrid::layoutRows(int width) {
  placed_.clear();
  // n cells need n - 1 gaps, hence the added 6. For cells of 40 and a width of 242 this is 232 /
  // 46, so 5 columns, the last ending at 232. A very narrow grid still gets one column.
  const int columns = std::max(1, (width - 16 + 6) / (cell_ + 6));
  int x = 0, y = 8;
  bool rowOpen = false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!rows_[i].cell) {
      // While a line of cells is open, y is still its top edge, so a header must first step below
      // it. Without this the band would cover the cells of an unfinished line.
      if (rowOpen) y += cell_ + 6;
      rowOpen = false;
      x = 0;
      placed_.push_back({QRect(0, y, width, kSymbolsHeader), int(i)});
      y += kSymbolsHeader + 4;
      continue;
    }
    // The wrap waits for the next cell and does not happen when the line fills, so a full last
    // line leaves no blank line below it.
    if (x == columns) {
      x = 0;
      y += cell_ + 6;
    }
    placed_.push_back({QRect(8 + x * (cell_ + 6), y, cell_, cell_), int(i)});
    rowOpen = true;
    ++x;
  }
  // An open last line adds its own height before the bottom margin. Seven cells of 40 in 5 columns
  // put the second line at y 54, which gives 54 + 40 + 8 = 102.
  height_ = y + (rowOpen ? cell_ : 0) + 8;
}

// Measuring is a real layout run: it refills placed_ and height_ for the asked width, and for that
// casts away const.
int VXMSymbolGrid::heightForWidth(int width) const {
  auto* self = const_cast<VXMSymbolGrid*>(this);
  self->layoutRows(width);
  return height_;
}

QSize VXMSymbolGrid::sizeHint() const { return {242, heightForWidth(std::max(width(), 100))}; }

void VXMSymbolGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Brings the rectangles to the width the widget really has, whatever width heightForWidth() was
  // last asked about.
  layoutRows(width());
}

QRect VXMSymbolGrid::cellRect(const std::string& id) const {
  for (const Placed& p : placed_)
    if (rows_[size_t(p.row)].cell && rows_[size_t(p.row)].cell->id == id) return p.rect;
  return {};
}

// Gives an index into rows_, not placed_. Headers, gaps and margins give nothing, so a caller that
// gets an index may read the row's cell without testing it.
std::optional<size_t> VXMSymbolGrid::cellAt(const QPoint& point) const {
  for (const Placed& p : placed_)
    if (rows_[size_t(p.row)].cell && p.rect.contains(point)) return size_t(p.row);
  return std::nullopt;
}

void VXMSymbolGrid::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor text = palette().color(QPalette::WindowText);
  for (const Placed& placed : placed_) {
    if (!placed.rect.intersects(event->rect())) continue;  // only the cells in view
    const Row& row = rows_[size_t(placed.row)];
    if (!row.cell) {
      QColor band = palette().color(QPalette::Window);
      // The header band is nearly opaque, and its text is drawn in capitals whatever the case of
      // the section's name.
      band.setAlphaF(0.95);
      p.fillRect(placed.rect, band);
      QFont f = font();
      f.setPixelSize(9);
      f.setWeight(QFont::DemiBold);
      p.setFont(f);
      p.setPen(palette().color(QPalette::PlaceholderText));
      p.drawText(placed.rect.adjusted(10, 2, -8, -2), Qt::AlignVCenter | Qt::AlignLeft, row.header.toUpper());
      continue;
    }
    const Cell& cell = *row.cell;
    QPainterPath shape;
    // The half pixel inset keeps the thin frame line inside the cell's rectangle.
    shape.addRoundedRect(QRectF(placed.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // Template pictures sit on a faint wash of the text colour. Document pictures keep their own
    // colours, so they get a mostly white ground in light and dark palettes alike.
    QColor fill = cell.tinted ? text : QColor(Qt::white);
    fill.setAlphaF(cell.tinted ? 0.05 : 0.85);
    p.fillPath(shape, fill);
    // Counts the cell as drawn even when it has no picture callback or the callback returns
    // nothing.
    ++asked_;
    QImage image = cell.picture ? cell.picture() : QImage();
    const int pad = cell.tinted ? 5 : 4;
    const QRect inner = placed.rect.adjusted(pad, pad, -pad, -pad);
    if (!image.isNull()) {
      // Tinting happens at paint time, so the shape takes the text colour of the palette in force
      // now.
      if (cell.tinted) image = symbols_view_tinted(image, text);
      // Fits the picture inside the padding with its proportions kept, enlarging small ones too:
      // an 80 by 40 picture in a 30 by 30 space becomes 30 by 15 and is then centred.
      const QSize fitted = image.size().scaled(inner.size(), Qt::KeepAspectRatio);
      p.drawImage(QRect(inner.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), image);
    } else if (!cell.tinted) {
      const QIcon icon = vxm::icons::icon("square.on.square", palette().color(QPalette::PlaceholderText));
      p.drawPixmap(QRect(placed.rect.center() - QPoint(9, 9), QSize(18, 18)), icon.pixmap(18, 18));
    }
    QColor line = text;
    line.setAlphaF(cell.tinted ? 0.15 : 0.2);
    p.setPen(cell.selected ? QPen(palette().color(QPalette::Highlight), 2) : QPen(line, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }
  // Drawn after the cells so that the drop outline lies over them.
  if (drop_targeted) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 6, 6);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawPath(outline);
  }
}

bool VXMSymbolGrid::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The base handler shows the widget's single tooltip text, so that text is set for the cell
    // under the pointer first. Clearing it elsewhere keeps the last cell's tip from appearing over
    // headers and gaps.
    if (std::optional<size_t> i = cellAt(help->pos())) setToolTip(rows_[*i].cell->tip);
    else setToolTip(QString());
  }
  return QWidget::event(event);
}

void VXMSymbolGrid::mousePressEvent(QMouseEvent* event) {
  // Any new press, with whichever button, drops a click that was under way. The id is kept rather
  // than the index because the rows may be replaced before the release.
  pressed_.reset();
  if (event->button() == Qt::LeftButton)
    if (std::optional<size_t> i = cellAt(event->position().toPoint())) pressed_ = rows_[*i].cell->id;
  QWidget::mousePressEvent(event);
}

void VXMSymbolGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The double-click's first click has placed the cell already.
  pressed_.reset();
  // The base class handler is not called, because by default it forwards to mousePressEvent(),
  // which would begin a second click.
  event->accept();
}

void VXMSymbolGrid::mouseReleaseEvent(QMouseEvent* event) {
  std::optional<std::string> pressed;
  // Takes the pressed id out and clears the member in one step, so a later release cannot complete
  // the same click again.
  std::swap(pressed, pressed_);
  if (event->button() == Qt::LeftButton)
    if (std::optional<size_t> i = cellAt(event->position().toPoint()); i && onClick) {
      // A copy, because onClick may change the store and so lead to setRows(), which destroys the
      // cell this id lives in.
      const std::string id = rows_[*i].cell->id;
      // A press on one cell released on another does nothing, and so does a release with no press
      // recorded.
      if (pressed == id) onClick(id);
      return;
    }
  QWidget::mouseReleaseEvent(event);
}

void VXMSymbolGrid::contextMenuEvent(QContextMenuEvent* event) {
  if (std::optional<size_t> i = cellAt(event->pos()); i && onContextMenu) {
    // Copied for the same reason as in the release handler: the menu runs its own event loop, in
    // which the rows may be replaced.
    const std::string id = rows_[*i].cell->id;
    onContextMenu(id, event->globalPos());
  }
}

// ---- the palette ----

VXMSymbolsPaletteView::VXMSymbolsPaletteView(VXMSymbolsStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("vxm.symbols.root"));
  setMinimumSize(210, 300);
  // A drag over the document grid outlines it; whatever is dropped there, the selection becomes the new symbol.
  new VXMDropTarget(
      this, [this](const QMimeData&, QPoint at) { return overDocumentGrid(at); },
      [this](std::optional<QPoint> at) {
        // The hover callback can come repeatedly during a drag, so the grid is repainted only when
        // the outline appears or goes.
        if (document_grid_->drop_targeted == at.has_value()) return;
        document_grid_->drop_targeted = at.has_value();
        document_grid_->update();
      },
      [this](const QMimeData&, QPoint) {
        store_.newSymbolFromSelection();
        return true;
      });
  // Both the cell menu and the palette menu open the options through this public callback, so
  // replacing it changes both.
  openOptions = [this](const VXMSymbolDef& symbol) { presentSymbolOptions(symbol, store_); };
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);

  auto* tabs = new QWidget(this);
  auto* th = paletteRow({8, 6, 8, 4}, 0, tabs);
  auto tab = [&](const QString& title, VXMSymbolsTab which) {
    auto* b = new QToolButton(tabs);
    b->setObjectName(QStringLiteral("vxm.symbols.tab.") + title);
    b->setText(title);
    b->setCheckable(true);
    // Auto-exclusive works among buttons with the same parent, which is why both tabs are children
    // of one widget.
    b->setAutoExclusive(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click only tells the store. The page itself is switched in refresh().
    connect(b, &QToolButton::clicked, this, [this, which] { store_.setTab(which); });
    th->addWidget(b);
    return b;
  };
  library_tab_ = tab(QStringLiteral("Library"), VXMSymbolsTab::library);
  document_tab_ = tab(QStringLiteral("Document"), VXMSymbolsTab::document);
  column->addWidget(tabs);

  // refresh() picks pages by number, so the library page must be added first (0) and the document
  // page second (1).
  pages_ = new QStackedWidget(this);
  column->addWidget(pages_, 1);

  // Library.
  auto* library = new QWidget(pages_);
  auto* lc = paletteColumn({0, 0, 0, 0}, 0, library);
  sections_ = new QComboBox(library);
  sections_->setObjectName(QStringLiteral("vxm.symbols.sections"));
  sections_->setToolTip(QStringLiteral("Browse the library by section"));
  // activated comes from a user's choice and not from setCurrentIndex(), so refilling the menu
  // does not write back to the store.
  connect(sections_, &QComboBox::activated, this, [this](int index) {
    store_.setSectionId(sections_->itemData(index).toString().toStdString());
  });
  auto* sectionRow = new QWidget(library);
  auto* sr = new QHBoxLayout(sectionRow);
  sr->setContentsMargins(8, 0, 8, 4);
  sr->addWidget(sections_, 1);
  lc->addWidget(sectionRow);
  auto* searchRow = new QWidget(library);
  auto* sh = paletteRow({8, 0, 8, 4}, 4, searchRow);
  auto* glass = new QLabel(searchRow);
  glass->setPixmap(vxm::icons::icon("magnifyingglass", palette().color(QPalette::PlaceholderText)).pixmap(12, 12));
  sh->addWidget(glass);
  search_ = new QLineEdit(searchRow);
  search_->setObjectName(QStringLiteral("vxm.symbols.search"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setFrame(false);
  // textEdited is likewise emitted for typing only; the setText() in refreshLibrary() does not
  // return here as a new filter.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { store_.setFilter(text.toStdString()); });
  sh->addWidget(search_, 1);
  clear_ = new QToolButton(searchRow);
  clear_->setObjectName(QStringLiteral("vxm.symbols.clear"));
  clear_->setAutoRaise(true);
  clear_->setIcon(vxm::icons::icon("xmark.circle.fill"));
  clear_->setIconSize(QSize(10, 10));
  connect(clear_, &QToolButton::clicked, this, [this] { store_.setFilter(""); });
  sh->addWidget(clear_);
  lc->addWidget(searchRow);
  // Made without a parent because symbols_view_scroll() hands it to the scroll area, which then
  // owns it.
  library_grid_ = new VXMSymbolGrid(40);
  library_grid_->setObjectName(QStringLiteral("vxm.symbols.library"));
  library_grid_->onClick = [this](const std::string& id) {
    // Looks in the store's full section list, not just the visible one. The return leaves both
    // loops, so an id listed in two sections is placed once, and an unknown id does nothing.
    for (const VXMLibrarySection& s : store_.sections())
      for (const VXMLibrarySymbol& item : s.items)
        if (item.id == id) return store_.placeLibraryShape(item);
  };
  library_grid_->onContextMenu = [this](const std::string& id, const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Place on Canvas"), this, [this, id] { library_grid_->onClick(id); });
    menu.exec(at);
  };
  lc->addWidget(symbols_view_scroll(library_grid_, library), 1);
  lc->addWidget(paletteMidDivider(library));
  library_count_ = symbols_view_small(library, QStringLiteral("vxm.symbols.librarycount"));
  library_count_->setContentsMargins(8, 5, 8, 5);
  lc->addWidget(library_count_);
  pages_->addWidget(library);

  // Document.
  auto* document = new QWidget(pages_);
  auto* dc = paletteColumn({0, 0, 0, 0}, 0, document);
  // Holds the grid's scroll area and the empty state, of which refreshDocument() shows one at a
  // time. overDocumentGrid() finds this widget as the scroll area's parent, so drops work in both
  // states.
  auto* gridArea = new QWidget(document);
  auto* ga = new QVBoxLayout(gridArea);
  ga->setContentsMargins(0, 0, 0, 0);
  document_grid_ = new VXMSymbolGrid(40);
  document_grid_->setObjectName(QStringLiteral("vxm.symbols.document"));
  document_grid_->onClick = [this](const std::string& id) {
    // Selects before placing, so the clicked symbol is also the one the palette menu acts on.
    store_.setSelectedId(id);
    store_.placeSymbol(id);
  };
  document_grid_->onContextMenu = [this](const std::string& id, const QPoint& at) { documentMenu(id, at); };
  document_scroll_ = symbols_view_scroll(document_grid_, gridArea);
  ga->addWidget(document_scroll_, 1);
  empty_ = new QWidget(gridArea);
  empty_->setObjectName(QStringLiteral("vxm.symbols.empty"));
  auto* ec = paletteColumn({0, 28, 0, 28}, 6, empty_);
  auto* emptyIcon = new QLabel(empty_);
  emptyIcon->setPixmap(vxm::icons::icon("square.on.square.dashed", palette().color(QPalette::PlaceholderText)).pixmap(22, 22));
  emptyIcon->setAlignment(Qt::AlignCenter);
  ec->addWidget(emptyIcon);
  QLabel* emptyText = symbols_view_small(empty_, QStringLiteral("vxm.symbols.emptytext"));
  emptyText->setText(QStringLiteral("Drag artwork here or click New Symbol"));
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setWordWrap(true);
  ec->addWidget(emptyText);
  ec->addStretch(1);
  ga->addWidget(empty_, 1);
  dc->addWidget(gridArea, 1);
  dc->addWidget(paletteMidDivider(document));
  auto* footer = new QWidget(document);
  auto* fh = new QHBoxLayout(footer);
  fh->setContentsMargins(8, 5, 8, 5);
  document_count_ = symbols_view_small(footer, QStringLiteral("vxm.symbols.documentcount"));
  fh->addWidget(document_count_, 1);
  plus_ = new QToolButton(footer);
  plus_->setObjectName(QStringLiteral("vxm.symbols.new"));
  plus_->setAutoRaise(true);
  plus_->setIcon(vxm::icons::icon("plus"));
  plus_->setToolTip(QStringLiteral("New Symbol from the selected artwork"));
  connect(plus_, &QToolButton::clicked, this, [this] { store_.newSymbolFromSelection(); });
  fh->addWidget(plus_);
  dc->addWidget(footer);
  pages_->addWidget(document);

  // Observing starts once all the widgets exist, since refresh() touches them without null tests.
  // The call below does the first fill.
  token_ = store_.observe([this] { refresh(); });
  refresh();
}

// The observer captures this view, so it must be withdrawn before the view goes.
VXMSymbolsPaletteView::~VXMSymbolsPaletteView() { store_.unobserve(token_); }

void VXMSymbolsPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // During construction the view may not yet sit in its palette window, so the menu is handed to
  // the chrome again once it is shown.
  rebuildMenu();
}

void VXMSymbolsPaletteView::refresh() {
  const bool onDocument = store_.tab() == VXMSymbolsTab::document;
  // setChecked() does not emit clicked, so showing the store's tab does not set it again.
  library_tab_->setChecked(!onDocument);
  document_tab_->setChecked(onDocument);
  pages_->setCurrentIndex(onDocument ? 1 : 0);
  refreshLibrary();
  refreshDocument();
  rebuildMenu();
}

void VXMSymbolsPaletteView::refreshLibrary() {
  {
    // Clearing and refilling moves the current index several times; the blocker keeps those
    // changes from being signalled.
    const QSignalBlocker quiet(sections_);
    sections_->clear();
    sections_->addItem(QStringLiteral("All Symbols"), QStringLiteral("__all__"));
    sections_->insertSeparator(1);
    for (const VXMLibrarySection& s : store_.sections())
      sections_->addItem(QString::fromStdString(s.name), QString::fromStdString(s.id));
    // findData() gives -1 for a section that is not listed, which falls back to index 0, "All
    // Symbols".
    sections_->setCurrentIndex(std::max(0, sections_->findData(QString::fromStdString(store_.section_id()))));
  }
  // Writing an equal text back would move the cursor to the end while the user types in the
  // middle.
  if (search_->text().toStdString() != store_.filter()) search_->setText(QString::fromStdString(store_.filter()));
  clear_->setVisible(!store_.filter().empty());
  // The shapes depend on section, filter and the number of sections, so other store changes, such
  // as selecting a document symbol, skip the rebuild. The key holds two line breaks and so never
  // equals the initial empty one: the first call always fills the grid.
  const std::string key = store_.section_id() + "\n" + store_.filter() + "\n" + std::to_string(store_.sections().size());
  if (key == library_key_) return;
  library_key_ = key;
  const std::vector<VXMLibrarySection> visible = store_.visibleSections();
  std::vector<VXMSymbolGrid::Row> rows;
  size_t items = 0;
  for (const VXMLibrarySection& s : visible) {
    // With a single visible section no header is added, so the cells start at the top.
    if (visible.size() >= 2) rows.push_back({QString::fromStdString(s.name), std::nullopt});
    for (const VXMLibrarySymbol& item : s.items) {
      ++items;
      VXMSymbolGrid::Cell cell;
      cell.id = item.id;
      cell.tip = QString::fromStdString(item.name) + QStringLiteral(" \u2014 click to place it on the canvas");
      cell.tinted = true;
      // The symbol is captured by value because the callback runs at paint time, long after the
      // local list is gone.
      cell.picture = [this, item] { return symbols_view_image(store_.libraryThumbnail(item)); };
      rows.push_back({QString(), std::move(cell)});
    }
  }
  library_grid_->setRows(std::move(rows));
  library_count_->setText(symbolsLibraryCountText(items, visible.size(), store_.libraryCount(), store_.sections().size()));
}

// Rebuilt on each refresh with no key, since a name, the selection or a picture may have changed
// while the list kept its length.
void VXMSymbolsPaletteView::refreshDocument() {
  std::vector<VXMSymbolGrid::Row> rows;
  for (const VXMSymbolDef& s : store_.symbols()) {
    VXMSymbolGrid::Cell cell;
    cell.id = s.id;
    cell.tip = QString::fromStdString(s.name) + QStringLiteral(" \u2014 click to place an instance on the canvas");
    cell.selected = store_.selected_id() == s.id;
    cell.picture = [this, s] { return symbols_view_image(store_.documentThumbnail(s)); };
    rows.push_back({QString(), std::move(cell)});
  }
  // Read before the rows are moved into the grid.
  const bool empty = rows.empty();
  document_grid_->setRows(std::move(rows));
  document_scroll_->setVisible(!empty);
  empty_->setVisible(empty);
  document_count_->setText(symbolsDocumentCountText(store_.symbols().size()));
}

// The commands select the symbol they act on first, so after one runs the grid's highlight and the
// palette menu refer to the same symbol.
void VXMSymbolsPaletteView::documentMenu(const std::string& id, const QPoint& global) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("vxm.symbols.cellmenu"));
  menu.addAction(QStringLiteral("Place Instance"), this, [this, id] { document_grid_->onClick(id); });
  menu.addSeparator();
  menu.addAction(QStringLiteral("Duplicate Symbol"), this, [this, id] {
    store_.setSelectedId(id);
    store_.duplicateSymbol(id);
  });
  menu.addAction(QStringLiteral("Symbol Options\u2026"), this, [this, id] {
    store_.setSelectedId(id);
    // Reads the definition back from the store after selecting, so the dialog gets the current
    // name; if the symbol has gone meanwhile, nothing opens.
    if (std::optional<VXMSymbolDef> s = store_.selectedSymbol(); s && openOptions) openOptions(*s);
  });
  menu.addSeparator();
  menu.addAction(QStringLiteral("Delete Symbol"), this, [this, id] {
    store_.setSelectedId(id);
    store_.confirmDelete(id);
  });
  menu.exec(global);
}

void VXMSymbolsPaletteView::rebuildMenu() {
  // Deleted later, not at once, because a rebuild can be set off by one of these very actions:
  // Duplicate changes the store, whose notice leads here while the action is still being
  // triggered.
  for (QAction* a : menu_items_) a->deleteLater();
  menu_items_.clear();
  auto item = [this](const QString& title, bool enabled, std::function<void()> run) {
    paletteMenuItem(menu_items_, this, title, std::move(run))->setEnabled(enabled);
  };
  auto separator = [this] { paletteMenuSeparator(menu_items_, this); };
  const std::optional<VXMSymbolDef> selected = store_.selectedSymbol();
  const QString name = selected ? QString::fromStdString(selected->name) : QString();
  item(QStringLiteral("New Symbol from Selection"), true, [this] { store_.newSymbolFromSelection(); });
  separator();
  item(selected ? QStringLiteral("Duplicate \u201C") + name + QStringLiteral("\u201D") : QStringLiteral("Duplicate Symbol"),
       selected.has_value(), [this] {
         // Looks the selection up when the command runs instead of keeping the id from when the
         // menu was built.
         if (std::optional<VXMSymbolDef> s = store_.selectedSymbol()) store_.duplicateSymbol(s->id);
       });
  item(QStringLiteral("Symbol Options\u2026"), selected.has_value(), [this] {
    if (std::optional<VXMSymbolDef> s = store_.selectedSymbol(); s && openOptions) openOptions(*s);
  });
  item(selected ? QStringLiteral("Delete \u201C") + name + QStringLiteral("\u201D") : QStringLiteral("Delete Symbol"),
       selected.has_value(), [this] {
         if (std::optional<VXMSymbolDef> s = store_.selectedSymbol()) store_.confirmDelete(s->id);
       });
  separator();
  item(QStringLiteral("Break Link to Symbol"), store_.can_break_link(), [this] { store_.breakLink(); });
  // Without a surrounding chrome the items are just kept in menu_items_.
  if (VXMPaletteChromeView* chrome = VXMPaletteChromeView::of(this)) chrome->setOptionsItems(menu_items_);
}

bool VXMSymbolsPaletteView::overDocumentGrid(const QPoint& p) const {
  // The hidden document page keeps its geometry, so without this test a drag over the Library tab
  // could count as being over the grid.
  if (store_.tab() != VXMSymbolsTab::document) return false;
  QWidget* area = document_scroll_->parentWidget();
  return QRect(area->mapTo(this, QPoint(0, 0)), area->size()).contains(p);
}


// Registers a factory, so a view is built when the factory is called, over that manager's store.
// The view keeps a reference to the store, which must therefore outlive it.
void registerSymbolsPalette() {
  PaletteWindowManager::registerBody("Symbols", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMSymbolsPaletteView(manager.symbolsStore());
  });
}

}  // namespace vxm::palettes
