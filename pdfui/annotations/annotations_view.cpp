/*
 * Draws the annotations palette and turns clicks and keys into calls on its model. The root widget
 * follows the active document and hands that document's model to the palette view, which observes
 * it and refreshes buttons, status line and list on each announcement. The list paints from a flat
 * table whose row pointers lead into the model's groups, so the table must be rebuilt whenever the
 * groups change. The text editor also follows the model: it is created or removed to match the id
 * being edited. Models live with their documents, so the view checks the document before using
 * one.
 */
#include "pdfui/annotations/annotations_view.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/annotations/note_commands.h"
#include "pdfui/annotations/palette_style.h"
#include "pdfui/common/tree_rows.h"
#include "pdfui/common/view_parts.h"
#include "platform/qt/user_defaults.h"

namespace vxm::pdfui {

namespace {

// Row metrics shared by layoutItems, placeEditor and paintRow. A height changed in only one of
// them would make text, editor and click areas drift apart.
constexpr int kHeaderHeight = 18;
constexpr int kRowPad = 4;
constexpr int kTitleHeight = 15;
constexpr int kDetailLine = 13;
// Left margin, icon column and gap: text starts 26 pixels in.
constexpr int kTextLeft = 6 + 14 + 6;

const char* const kHelpText =
    "Click an annotation to go to it; double-click a note to open it. + adds one; Edit changes a note\u2019s text; the "
    "palette menu recolors a note and picks the color new notes use; Delete removes it. A row badged \u201Cunsaved\u201D "
    "lives only in this session until you save \u2014 Edit and Delete work on it all the same.";

// The 12 x 12 swatch of a note colour.
QIcon annots_swatch(double r, double g, double b) {
  // 24 device pixels at ratio 2 make 12 logical ones, and the painter works in logical units. The
  // half-pixel inset centers the one-pixel outline on pixels instead of between them.
  QPixmap pixmap(24, 24);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
  p.fillPath(shape, QColor::fromRgbF(float(r), float(g), float(b)));
  p.setPen(QPen(QColor(0, 0, 0, 64), 1));
  p.drawPath(shape);
  return QIcon(pixmap);
}

// Runs a document command of the model's document (only with a PDF model).
void annots_command(VXMAnnotationsVM* vm, const char* action) {
  // The document is looked up when the command runs, not when the menu was built, so a document
  // closed in between makes this do nothing.
  const std::shared_ptr<VXMDocManager> doc = vm ? vm->doc() : nullptr;
  if (doc && doc->pdf_model) doc->performMenuAction(action, nullptr);
}

// The detail text's first two lines as drawn (the second cut at its tail).
QStringList annots_detail_lines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  QTextLine first = layout.createLine();
  if (!first.isValid()) {
    layout.endLayout();
    return lines;
  }
  // The width must be set before the line's start and length are read, since it decides where the
  // line breaks.
  first.setLineWidth(width);
  lines << text.mid(first.textStart(), first.textLength()).trimmed();
  QTextLine second = layout.createLine();
  if (second.isValid()) {
    second.setLineWidth(width);
    // Everything after the first line is folded into one, with line breaks and runs of spaces
    // reduced to single spaces, and then elided. Contents of ten lines thus still end in an
    // ellipsis on the second line rather than being cut without a sign.
    const QString rest = text.mid(second.textStart()).simplified();
    lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
  }
  layout.endLayout();
  return lines;
}

}  // namespace

// ---- Menus --------------------------------------------------------------------------------

void fillAnnotationAddMenu(QMenu* menu, VXMAnnotationsVM* vm) {
  // Runs on every opening of the menu, so the old entries go first and the enabled states match
  // the document at that moment. Without a model or PDF the entries still appear, but disabled.
  menu->clear();
  menu->setToolTipsVisible(true);
  const bool pdf = vm && vm->hasPdfModel();
  QAction* note = menu->addAction(QStringLiteral("Note"));
  note->setEnabled(pdf);
  QObject::connect(note, &QAction::triggered, menu, [vm] { annots_command(vm, "x_add_note"); });
  QMenu* stamps = menu->addMenu(QStringLiteral("Stamp"));
  stamps->setEnabled(pdf);
  // An entry without a title stands for a separator.
  const std::pair<const char*, const char*> stampItems[] = {{"Approved", "x_add_stamp_approved"},
                                                            {"Draft", "x_add_stamp_draft"},
                                                            {"Confidential", "x_add_stamp_confidential"},
                                                            {nullptr, nullptr},
                                                            {"Custom\u2026", "x_add_stamp_custom"}};
  for (const auto& [title, action] : stampItems) {
    if (!title) {
      stamps->addSeparator();
      continue;
    }
    QAction* item = stamps->addAction(QString::fromUtf8(title));
    // Points to a string literal, so it stays valid after the local array is gone and the entry is
    // triggered later.
    const char* a = action;
    QObject::connect(item, &QAction::triggered, menu, [vm, a] { annots_command(vm, a); });
  }
  QAction* sound = menu->addAction(QStringLiteral("Sound\u2026"));
  sound->setEnabled(pdf);
  QObject::connect(sound, &QAction::triggered, menu, [vm] { annots_command(vm, "x_record_sound"); });
  struct ToolItem {
    const char* title;
    vxm_tool tool;
    bool text;
  };
  // The flag tells tools that mark text from tools that draw. It picks the tooltip and the place
  // of the separators, so tools of one kind must stay next to each other.
  const ToolItem tools[] = {{"Highlight Tool", vxm_tool::tool_pdf_highlight, true},
                            {"Strikeout Tool", vxm_tool::tool_pdf_strikeout, true},
                            {"Underline Tool", vxm_tool::tool_pdf_underline, true},
                            {"Rectangle Tool", vxm_tool::tool_pdf_square, false},
                            {"Ellipse Tool", vxm_tool::tool_pdf_circle, false},
                            {"Line Tool", vxm_tool::tool_pdf_line, false},
                            {"Freehand Tool", vxm_tool::tool_pdf_pencil, false}};
  bool lastText = false;
  for (size_t i = 0; i < std::size(tools); ++i) {
    // A separator goes before the first tool and wherever the kind changes: with three text tools
    // followed by four drawing tools, that is above "Highlight Tool" and above "Rectangle Tool".
    if (i == 0 || tools[i].text != lastText) menu->addSeparator();
    lastText = tools[i].text;
    QAction* item = menu->addAction(QString::fromUtf8(tools[i].title));
    item->setToolTip(tools[i].text ? QStringLiteral("Selects the tool: drag across text on the page to mark it.")
                                   : QStringLiteral("Selects the tool: drag on the page to draw it."));
    item->setEnabled(vm && vm->isToolAvailable(tools[i].tool));
    const vxm_tool tool = tools[i].tool;
    QObject::connect(item, &QAction::triggered, menu, [vm, tool] {
      const std::shared_ptr<VXMDocManager> doc = vm ? vm->doc() : nullptr;
      // Availability is asked again on the click, because the document may have changed since the
      // menu was filled.
      if (doc && doc->pdf_model && vm->isToolAvailable(tool)) doc->ensureToolAvailable(tool);
    });
  }
}

// The two sections act on different things: the first recolors the selected note through the
// model, the second only changes the stored default for notes made later. That is why the second
// stays enabled without a selection.
void fillNoteColorMenu(QMenu* menu, VXMAnnotationsVM* vm) {
  menu->clear();
  menu->setToolTipsVisible(true);
  // True only for a selected note that is still unsaved; for others the entries are disabled and
  // their tooltip says what to select.
  const bool recolor = vm && vm->canRecolor();
  menu->addSection(QStringLiteral("Selected Note"));
  for (const VXMNoteColor& c : noteColors()) {
    QAction* item = menu->addAction(annots_swatch(c.red, c.green, c.blue), QString::fromUtf8(c.name));
    item->setEnabled(recolor);
    item->setToolTip(recolor ? QStringLiteral("Recolor the selected note")
                             : QStringLiteral("Select a note added in this session to recolor it"));
    const double r = c.red, g = c.green, b = c.blue;
    QObject::connect(item, &QAction::triggered, menu, [vm, r, g, b] {
      if (vm) vm->recolorSelected(r, g, b);
    });
  }
  menu->addSection(QStringLiteral("New Notes"));
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // No stored value means classic yellow, which then carries the tick. A stored value that equals
  // none of the listed colors leaves the whole section without a tick.
  const std::optional<std::string> stored = defaults.string(kNoteColorKey);
  const auto announce = [vm] {
    if (vm) vm->changes.announce();
  };
  QAction* classic = menu->addAction(annots_swatch(1, 1, 0), stored ? QStringLiteral("Classic Yellow")
                                                                    : QStringLiteral("Classic Yellow \u2713"));
  classic->setToolTip(QStringLiteral("New notes use the app\u2019s classic yellow"));
  QObject::connect(classic, &QAction::triggered, menu, [announce] {
    announce();
    platform::UserDefaults::standard().remove(kNoteColorKey);
  });
  for (const VXMNoteColor& c : noteColors()) {
    const std::string text = c.storedText();
    QString title = QString::fromUtf8(c.name);
    // An absent default equals no text, so nothing is ticked here in that case. With "#4D8CFF"
    // stored, "Blue" gets the tick.
    if (stored == text) title += QStringLiteral(" \u2713");
    QAction* item = menu->addAction(annots_swatch(c.red, c.green, c.blue), title);
    item->setToolTip(QStringLiteral("New notes are created in this color"));
    QObject::connect(item, &QAction::triggered, menu, [announce, text] {
      announce();
      platform::UserDefaults::standard().set_string(kNoteColorKey, text);
    });
  }
}

// ---- Empty state --------------------------------------------------------------------------

namespace {

// The palette's empty state: the speech bubble above the message.
VXMPaletteMessageState* annotations_empty_state(QWidget* parent) {
  // Shared by three places: no document, no PDF or still loading, and a PDF without annotations.
  // Each caller sets its own message.
  auto* state = new VXMPaletteMessageState(parent);
  state->setObjectName(QStringLiteral("vxm.annotations.empty"));
  const QPalette& colours = state->palette();
  state->setPicture(QPixmap::fromImage(vxm::icons::image("text.bubble", QSize(22, 22), state->devicePixelRatioF(),
                                                         paletteSecondary(colours), paletteIsDark(colours))));
  state->messageLabel()->setFont(paletteFont(state, 11));
  state->setMinimumSize(250, 180);
  return state;
}

}  // namespace

// ---- List ---------------------------------------------------------------------------------

VXMAnnotationListView::VXMAnnotationListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("vxm.annotations.list"));
  setFrameShape(QFrame::NoFrame);
  // A bar that is always shown keeps the viewport's width the same whether or not the rows
  // overflow, so the line counts from layoutItems don't change when the bar becomes needed.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kTitleHeight + kDetailLine);
}

void VXMAnnotationListView::setModel(VXMAnnotationsVM* vm) {
  vm_ = vm;
  refresh();
}

// Flattens the groups into headers and rows stacked without gaps from 0, which is the order
// itemAt's binary search depends on. Each row item points into the model's groups, so this must
// run again before the items are used after a change of the groups.
void VXMAnnotationListView::layoutItems() {
  items_.clear();
  content_height_ = 0;
  if (!vm_) return;
  const QFont detail = paletteFont(this, 10);
  const QFontMetrics metrics(detail);
  const int width = std::max(40, viewport()->width() - kTextLeft - 6);
  const std::optional<int64_t> editing = vm_->editing();
  int y = 0;
  const std::vector<VXMAnnotationPageGroup>& groups = vm_->groups();
  for (size_t g = 0; g < groups.size(); ++g) {
    items_.push_back({true, groups[g].page, g, nullptr, y, kHeaderHeight, 0});
    y += kHeaderHeight;
    for (const VXMAnnotationRow& row : groups[g].rows) {
      Item item{false, row.page, g, &row, y, 0, 0};
      if (editing == row.id) {
        // Room for four text lines of 16 pixels plus 8 for the editor's frame: 4 + 15 + 64 + 8 + 4
        // = 95 pixels, whatever the length of the note.
        item.h = kRowPad + kTitleHeight + 4 * 16 + 8 + kRowPad;
      } else {
        const std::string text = row.detailText();
        if (!text.empty()) {
          // Only the measuring uses the shortened text, which bounds its cost for very long notes;
          // paintRow lays out the full detail.
          const QString q = QString::fromStdString(text.size() > 400 ? text.substr(0, 400) : text);
          item.lines = (q.contains(QLatin1Char('\n')) || metrics.horizontalAdvance(q) > width) ? 2 : 1;
        }
        // Gives 23 pixels without detail, 36 with one line and 49 with two.
        item.h = kRowPad + kTitleHeight + item.lines * kDetailLine + kRowPad;
      }
      y += item.h;
      items_.push_back(item);
    }
  }
  content_height_ = y;
}

void VXMAnnotationListView::refresh() {
  // The editor goes when the model no longer edits its row.
  if (editor_ && (!vm_ || vm_->editing() != editor_id_)) {
    // The member is cleared and the filter removed before hiding, because hiding takes the focus
    // away and the filter would answer with another commit. Deletion is deferred since this can
    // run inside the editor's own key event: Return commits, the model announces, and the
    // announcement leads here.
    QPlainTextEdit* gone = editor_;
    editor_ = nullptr;
    editor_id_.reset();
    gone->removeEventFilter(this);
    gone->hide();
    gone->deleteLater();
  }
  // Items and scroll range must be up to date before an editor is made, as scrollToRow and
  // placeEditor use both. An editor whose row is still being edited is left alone, so typed text
  // survives a refresh.
  layoutItems();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content_height_ - viewport()->height()));
  if (vm_ && vm_->editing() && !editor_) {
    const auto it = vm_->byId().find(*vm_->editing());
    if (it != vm_->byId().end()) {
      editor_ = new QPlainTextEdit(viewport());
      editor_->setObjectName(QStringLiteral("vxm.annotations.editor"));
      editor_->setFont(paletteFont(this, 11));
      // Tab leaves the editor instead of inserting a character, and leaving it commits the text.
      editor_->setTabChangesFocus(true);
      editor_->setPlainText(QString::fromStdString(it->second.contents));
      // Set before placeEditor, which does nothing without an id, and compared on the next refresh
      // to see whether the editor still fits the model.
      editor_id_ = it->second.id;
      editor_->installEventFilter(this);
      scrollToRow(it->second.id);
      placeEditor();
      editor_->show();
      editor_->setFocus(Qt::OtherFocusReason);
    }
  }
  // Also needed for an existing editor: rows above it may have changed height, or a resize its
  // width.
  placeEditor();
  viewport()->update();
}

void VXMAnnotationListView::placeEditor() {
  if (!editor_ || !editor_id_) return;
  const QRect r = rowRect(*editor_id_);
  // The row isn't laid out, so the editor keeps its last place.
  if (r.isEmpty()) return;
  // Starts below the title and lines up with the text column. Of the 95 pixel row, 95 - 15 - 8 =
  // 72 remain for the editor.
  editor_->setGeometry(r.left() + kTextLeft, r.top() + kRowPad + kTitleHeight, r.width() - kTextLeft - 6,
                       r.height() - kTitleHeight - 2 * kRowPad);
}

// In viewport coordinates, so the result shifts with the scroll position. Empty when the id has no
// row in the current layout.
QRect VXMAnnotationListView::rowRect(int64_t id) const {
  const int offset = verticalScrollBar()->value();
  for (const Item& item : items_)
    if (!item.header && item.row->id == id) return QRect(0, item.y - offset, viewport()->width(), item.h);
  return {};
}

void VXMAnnotationListView::scrollToRow(int64_t id) {
  for (const Item& item : items_) {
    if (item.header || item.row->id != id) continue;
    QScrollBar* bar = verticalScrollBar();
    // The least and greatest scroll positions that show the row, with a header's height kept free
    // above it. For a row at 418, 95 high, in a view of 300: scrolled to 500 it moves to 400,
    // scrolled to 0 it moves to 213, and anything between stays put.
    const int top = item.y - kHeaderHeight, bottom = item.y + item.h - viewport()->height();
    if (bar->value() > top) bar->setValue(top);
    if (bar->value() < bottom) bar->setValue(bottom);
    return;
  }
}

int VXMAnnotationListView::itemAt(int contentY) const {
  // Positions outside the content give -1, which callers must test before indexing. Within it the
  // first item starts at 0, so the search below can't end before the first item.
  if (items_.empty() || contentY < 0 || contentY >= content_height_) return -1;
  // Finds the first item that starts after the position and steps back one. With a header at 0 and
  // rows at 18 and 54, position 17 gives the header and 18 the first row.
  const auto it = std::upper_bound(items_.begin(), items_.end(), contentY,
                                   [](int y, const Item& item) { return y < item.y; });
  return int(it - items_.begin()) - 1;
}

const VXMAnnotationRow* VXMAnnotationListView::rowAt(QPoint p) const {
  // The pinned header hides what passes under it.
  if (pinnedPage() && p.y() < kHeaderHeight) return nullptr;
  // Takes a viewport point and adds the scroll offset to reach content coordinates. Headers give
  // null, as does the empty space below the last row.
  const int at = itemAt(p.y() + verticalScrollBar()->value());
  return at < 0 || items_[size_t(at)].header ? nullptr : items_[size_t(at)].row;
}

// The page whose section lies at the top edge. rowAt uses it to tell whether a pinned header is
// drawn there.
std::optional<int64_t> VXMAnnotationListView::pinnedPage() const {
  const int at = itemAt(verticalScrollBar()->value());
  if (at < 0) return std::nullopt;
  return items_[size_t(at)].page;
}

void VXMAnnotationListView::paintHeader(QPainter& p, int64_t page, size_t count, int top) {
  const QRect r(0, top, viewport()->width(), kHeaderHeight);
  QColor material = palette().color(QPalette::Window);
  // Slightly see-through, so rows passing under the pinned header show faintly.
  material.setAlphaF(0.85f);
  p.fillRect(r, material);
  p.setPen(paletteSecondary(palette()));
  p.setFont(paletteFont(this, 10, QFont::DemiBold));
  p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Page %1").arg(page + 1));
  p.setFont(paletteFont(this, 10));
  p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight, QString::number(count));
}

void VXMAnnotationListView::paintRow(QPainter& p, const Item& item, int top) {
  const VXMAnnotationRow& row = *item.row;
  const QRect r(0, top, viewport()->width(), item.h);
  const QColor accent = palette().color(QPalette::Highlight);
  // An empty selection compares unequal to every id, so no extra test is needed.
  if (vm_->selected() == row.id) {
    QColor tint = accent;
    tint.setAlphaF(0.25f);
    p.fillRect(r, tint);
  }
  const QImage icon = vxm::icons::image(row.kindSymbol(), QSize(13, 13), devicePixelRatioF(), accent,
                                        paletteIsDark(palette()));
  // The 13 pixel symbol is centered in the 14 pixel icon column, hence the half pixel.
  p.drawImage(QPointF(6 + (14 - 13) / 2.0, top + kRowPad + 1), icon);
  const QFont title = paletteFont(this, 11, QFont::Medium);
  p.setFont(title);
  p.setPen(palette().color(QPalette::WindowText));
  const QString label = QString::fromStdString(row.kindLabel());
  const QRect titleRect(kTextLeft, top + kRowPad, r.width() - kTextLeft - 6, kTitleHeight);
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, label);
  if (row.minted) {
    const QFont badge = paletteFont(this, 8, QFont::DemiBold);
    const QFontMetrics bm(badge);
    // The badge follows the label, measured in the title's font, so it moves with the length of
    // the kind's name.
    const int x = kTextLeft + QFontMetrics(title).horizontalAdvance(label) + 6;
    const QRectF pill(x, top + kRowPad + 2, bm.horizontalAdvance(QStringLiteral("unsaved")) + 10, kTitleHeight - 4);
    QColor ground = paletteSecondary(palette());
    ground.setAlphaF(0.15f);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(badge);
    p.setPen(paletteSecondary(palette()));
    p.drawText(pill, Qt::AlignCenter, QStringLiteral("unsaved"));
  }
  // The editor covers the detail area of an edited row, so nothing is drawn beneath it.
  if (vm_->editing() == row.id || item.lines == 0) return;
  const QFont detail = paletteFont(this, 10);
  p.setFont(detail);
  p.setPen(paletteSecondary(palette()));
  const QStringList lines =
      annots_detail_lines(QString::fromStdString(row.detailText()), detail, r.width() - kTextLeft - 6);
  // layoutItems measures with plain widths while the text layout wraps at words, so the two can
  // disagree. Stopping at the reserved count keeps a second line from running into the next row.
  for (int i = 0; i < std::min<int>(int(lines.size()), item.lines); ++i)
    p.drawText(QRect(kTextLeft, top + kRowPad + kTitleHeight + i * kDetailLine, r.width() - kTextLeft - 6,
                     kDetailLine),
               Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}

void VXMAnnotationListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  if (!vm_ || items_.empty()) return;
  const int offset = verticalScrollBar()->value();
  const int height = viewport()->height();
  // Starts at the item under the top edge and stops below the bottom one, so the cost of a repaint
  // depends on the visible rows and not on the length of the list.
  int at = std::max(0, itemAt(offset));
  for (; at < int(items_.size()) && items_[size_t(at)].y < offset + height; ++at) {
    const Item& item = items_[size_t(at)];
    if (item.header)
      paintHeader(p, item.page, vm_->groups()[item.group].rows.size(), item.y - offset);
    else
      paintRow(p, item, item.y - offset);
  }
  // The header of the section at the top stays pinned; the next one pushes it up.
  const int top = itemAt(offset);
  if (top < 0) return;
  const size_t group = items_[size_t(top)].group;
  // If the next header stands 10 pixels below the top edge, the pinned one moves to 10 - 18 = -8
  // and appears pushed out. In the last section no header follows and it stays at 0.
  int pinnedTop = 0;
  for (size_t i = size_t(top) + 1; i < items_.size(); ++i) {
    if (!items_[i].header) continue;
    pinnedTop = std::min(0, items_[i].y - offset - kHeaderHeight);
    break;
  }
  // Drawn last, so that it lies over the rows already painted.
  paintHeader(p, vm_->groups()[group].page, vm_->groups()[group].rows.size(), pinnedTop);
}

void VXMAnnotationListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width can change which details need a second line, and with them heights, scroll range
  // and the editor's place.
  refresh();
}

void VXMAnnotationListView::scrollContentsBy(int, int) {
  // The editor is a child widget at a fixed place in the viewport, so it has to be moved along by
  // hand. The whole viewport is repainted because the pinned header doesn't travel with the
  // content.
  placeEditor();
  viewport()->update();
}

void VXMAnnotationListView::mousePressEvent(QMouseEvent* event) {
  if (!vm_ || event->button() != Qt::LeftButton) return;
  const VXMAnnotationRow* row = rowAt(event->position().toPoint());
  // A click on a header or on empty space finishes an edit in progress and leaves the selection as
  // it is.
  if (!row) {
    if (editor_) commitEditor();
    return;
  }
  // A click on the edited row's own title or margin must not end the edit.
  if (vm_->editing() == row->id) return;
  // The open text is written before the selection moves to the other row.
  if (editor_) commitEditor();
  // select announces before it reads the row's page and rectangle, and observers rebuild the list
  // in between; the copy keeps those values steady.
  const VXMAnnotationRow copy = *row;
  vm_->select(copy);
}

void VXMAnnotationListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!vm_ || event->button() != Qt::LeftButton) return;
  const VXMAnnotationRow* row = rowAt(event->position().toPoint());
  if (!row || vm_->editing() == row->id) return;
  const VXMAnnotationRow copy = *row;
  vm_->select(copy);
  const std::shared_ptr<VXMDocManager> doc = vm_->doc();
  // Only notes open a popup; double-clicking another kind just selects it and goes to it.
  if (copy.cls == "note" && doc && doc->pdf_model) openPdfNotePopup(*doc, copy.page, copy.id, std::nullopt, true);
}

bool VXMAnnotationListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The help position is already in viewport coordinates, as rowAt expects. Over headers and
    // empty space any earlier tooltip is taken down.
    if (const VXMAnnotationRow* row = rowAt(help->pos()))
      QToolTip::showText(help->globalPos(), QString::fromStdString(row->tooltip()), viewport());
    else
      QToolTip::hideText();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void VXMAnnotationListView::commitEditor() {
  if (!editor_ || !editor_id_ || !vm_) return;
  // Id and text are read out first, because commitEdit makes the model announce and refresh then
  // drops the editor. If the model has stopped editing this row, for example after a cancel,
  // nothing is written.
  const int64_t id = *editor_id_;
  const std::string text = editor_->toPlainText().toStdString();
  if (vm_->editing() == id) vm_->commitEdit(id, text);
}

bool VXMAnnotationListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && editor_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        if (vm_) vm_->cancelEdit();
        return true;
      }
      // Shift with Return falls through to the editor and inserts a line break; without Shift the
      // key commits and is swallowed. Escape above discards the text.
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
        commitEditor();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Opening a context menu or switching to another window also takes the focus, but the user
      // is still editing, so these don't commit.
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        QPointer<VXMAnnotationListView> self(this);
        // Waits until the focus change is complete: committing now would remove the editor within
        // its own event, and the focus may come straight back, which the inner test catches.
        QTimer::singleShot(0, this, [self] {
          if (self && self->editor_ && !self->editor_->hasFocus()) self->commitEditor();
        });
      }
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- Palette view -------------------------------------------------------------------------

namespace {

QToolButton* annots_tool_button(QWidget* parent, const char* symbol, const char* tip, bool menu) {
  auto* b = new QToolButton(parent);
  b->setIcon(vxm::icons::icon(symbol));
  b->setIconSize(QSize(13, 13));
  b->setAutoRaise(true);
  b->setToolTip(QString::fromUtf8(tip));
  // A button with a menu opens it on a plain click and keeps its natural width; the others get a
  // fixed 24 by 22 pixels.
  if (menu) {
    b->setPopupMode(QToolButton::InstantPopup);
  } else {
    b->setFixedSize(18 + 6, 16 + 6);
  }
  return b;
}

}  // namespace

VXMAnnotationsPaletteView::VXMAnnotationsPaletteView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.annotations.palette"));
  // Two nested stacks choose what shows: the outer one switches between a message and the full
  // column, the inner one between the list and a message, so a PDF without annotations keeps its
  // buttons and status line.
  stack_ = vxmFillingStack(this);
  empty_ = annotations_empty_state(stack_);
  stack_->addWidget(empty_);

  column_ = new QWidget(stack_);
  auto* column = vxmBoxLayout<QVBoxLayout>(column_, {0, 0, 0, 0}, 0);
  auto* bar = new QWidget(column_);
  auto* row = vxmBoxLayout<QHBoxLayout>(bar, {6, 3, 6, 3}, 4);
  add_ = annots_tool_button(bar, "plus", "Add an annotation to this document", true);
  add_->setObjectName(QStringLiteral("vxm.annotations.add"));
  edit_ = annots_tool_button(bar, "square.and.pencil",
                             "Edit the selected note\u2019s text (double-click a note to open it)", false);
  edit_->setObjectName(QStringLiteral("vxm.annotations.edit"));
  color_ = annots_tool_button(
      bar, "paintpalette",
      "Note colors: recolor the selected note (added this session), and choose the color new notes use", true);
  color_->setObjectName(QStringLiteral("vxm.annotations.color"));
  delete_ = annots_tool_button(bar, "trash", "Delete the selected annotation", false);
  delete_->setObjectName(QStringLiteral("vxm.annotations.delete"));
  for (QToolButton* b : {add_, edit_, color_, delete_}) row->addWidget(b);
  row->addStretch(1);
  auto* addMenu = new QMenu(add_);
  auto* colorMenu = new QMenu(color_);
  add_->setMenu(addMenu);
  color_->setMenu(colorMenu);
  // Both menus are filled as they open, using the model bound at that time, so they need no update
  // when the document changes.
  connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] { fillAnnotationAddMenu(addMenu, vm_); });
  connect(colorMenu, &QMenu::aboutToShow, this, [this, colorMenu] { fillNoteColorMenu(colorMenu, vm_); });
  connect(edit_, &QToolButton::clicked, this, [this] {
    if (vm_) vm_->beginEdit();
  });
  connect(delete_, &QToolButton::clicked, this, [this] {
    if (vm_) vm_->deleteSelected();
  });
  const auto divider = [this] {
    auto* line = new QFrame(column_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
  };
  column->addWidget(bar);
  column->addWidget(divider());
  body_ = new QStackedWidget(column_);
  list_ = new VXMAnnotationListView(body_);
  none_ = annotations_empty_state(body_);
  none_->setMessage(QStringLiteral("This document has no annotations."));
  body_->addWidget(list_);
  body_->addWidget(none_);
  column->addWidget(body_, 1);
  column->addWidget(divider());
  auto* help = new QLabel(QString::fromUtf8(kHelpText), column_);
  help->setObjectName(QStringLiteral("vxm.annotations.help"));
  help->setWordWrap(true);
  help->setFont(paletteFont(this, 9));
  help->setContentsMargins(6, 4, 6, 4);
  QPalette secondary = help->palette();
  secondary.setColor(QPalette::WindowText, paletteSecondary(palette()));
  help->setPalette(secondary);
  column->addWidget(help);
  column->addWidget(divider());
  status_ = new QLabel(column_);
  status_->setObjectName(QStringLiteral("vxm.annotations.status"));
  status_->setFont(paletteFont(this, 10));
  status_->setPalette(secondary);
  status_->setContentsMargins(6, 3, 6, 3);
  column->addWidget(status_);
  stack_->addWidget(column_);
  setFixedWidth(250);
  setMinimumHeight(200);

  // The options menu.
  auto* addItem = new QAction(QStringLiteral("Add Annotation"), this);
  // A QAction can't be a widget's parent, so the submenu has none; the view's destroyed signal
  // deletes it. The color submenu below is handled the same way.
  auto* addSub = new QMenu();
  addItem->setMenu(addSub);
  connect(addSub, &QMenu::aboutToShow, this, [this, addSub] { fillAnnotationAddMenu(addSub, vm_); });
  connect(this, &QObject::destroyed, addSub, [addSub] { delete addSub; });
  auto* sep1 = new QAction(this);
  sep1->setSeparator(true);
  auto* editItem = new QAction(QStringLiteral("Edit Note Text"), this);
  connect(editItem, &QAction::triggered, this, [this] {
    if (vm_) vm_->beginEdit();
  });
  auto* colorItem = new QAction(QStringLiteral("Note Color"), this);
  auto* colorSub = new QMenu();
  colorItem->setMenu(colorSub);
  connect(colorSub, &QMenu::aboutToShow, this, [this, colorSub] { fillNoteColorMenu(colorSub, vm_); });
  connect(this, &QObject::destroyed, colorSub, [colorSub] { delete colorSub; });
  auto* deleteItem = new QAction(QStringLiteral("Delete Annotation"), this);
  connect(deleteItem, &QAction::triggered, this, [this] {
    if (vm_) vm_->deleteSelected();
  });
  auto* sep2 = new QAction(this);
  sep2->setSeparator(true);
  auto* reloadItem = new QAction(QStringLiteral("Reload Annotations from Document"), this);
  connect(reloadItem, &QAction::triggered, this, [this] {
    if (vm_) vm_->reload(true);
  });
  // The order is the order handed to the palette's options menu. Entries whose state varies are
  // also kept as members for refresh to enable or disable.
  options_ = {addItem, sep1, editItem, colorItem, deleteItem, sep2, reloadItem};
  options_add_ = addItem, options_edit_ = editItem, options_color_ = colorItem, options_delete_ = deleteItem;
  options_reload_ = reloadItem;
  // Must stay last, since refresh uses the buttons, labels and option entries created above.
  refresh();
}

// The observer captures this view, so it has to be removed before the view goes.
VXMAnnotationsPaletteView::~VXMAnnotationsPaletteView() { unbind(); }

void VXMAnnotationsPaletteView::unbind() {
  // The model lives with its document controller; it may be gone already.
  if (vm_ && !doc_.expired()) vm_->changes.unobserve(token_);
  vm_ = nullptr;
}

void VXMAnnotationsPaletteView::setModel(VXMAnnotationsVM* vm) {
  // The same pointer is not enough to skip the work: once the old document is gone, a new model
  // may have been allocated at the same address and would need observing afresh.
  if (vm == vm_ && (!vm || !doc_.expired())) return;
  unbind();
  vm_ = vm;
  // The document is remembered weakly as the sign that the raw model pointer is still good; the
  // view must not keep a closed document alive.
  doc_ = vm ? vm->doc() : nullptr;
  if (vm_) token_ = vm_->changes.observe([this] { refresh(); });
  list_->setModel(vm_);
  refresh();
}

// Returns the text of whichever message is showing, or an empty string while the list is visible.
QString VXMAnnotationsPaletteView::emptyMessage() const {
  if (stack_->currentWidget() == empty_) return empty_->message();
  if (body_->currentWidget() == none_) return none_->message();
  return {};
}

void VXMAnnotationsPaletteView::refresh() {
  // Comes before any use of the model: with the document gone the pointer is dead, and the list
  // holds it too.
  if (vm_ && doc_.expired()) {
    vm_ = nullptr;
    list_->setModel(nullptr);
  }
  const bool supported = vm_ && vm_->supported();
  if (!supported) {
    empty_->setMessage(QStringLiteral("Annotations are read from PDF documents."));
    stack_->setCurrentWidget(empty_);
  } else if (vm_->loading() && vm_->groups().empty()) {
    // Only while there is nothing to show. A reload over existing groups leaves the old list up
    // until the new records arrive, which avoids a flicker.
    empty_->setMessage(QStringLiteral("Reading this document\u2019s annotations\u2026"));
    stack_->setCurrentWidget(empty_);
  } else {
    stack_->setCurrentWidget(column_);
    body_->setCurrentWidget(vm_->groups().empty() ? static_cast<QWidget*>(none_) : list_);
  }
  const bool pdf = vm_ && vm_->hasPdfModel();
  add_->setEnabled(pdf);
  // Needs only a PDF, not a selected note, because the same menu also sets the color of new notes.
  color_->setEnabled(pdf);
  edit_->setEnabled(vm_ && vm_->canEditNote());
  delete_->setEnabled(vm_ && vm_->canDelete());
  const QString summary =
      QString::fromStdString(annotationsSummary(vm_ ? vm_->byId().size() : 0, vm_ ? vm_->groups().size() : 0));
  status_->setText(summary);
  status_->setToolTip(summary);
  options_add_->setEnabled(pdf);
  options_edit_->setEnabled(vm_ && vm_->canEditNote());
  options_color_->setEnabled(pdf);
  options_delete_->setEnabled(vm_ && vm_->canDelete());
  options_reload_->setEnabled(supported);
  // The list doesn't observe the model itself; this call is how it learns of changes and renews
  // its row pointers.
  list_->refresh();
}

// ---- Root ---------------------------------------------------------------------------------

VXMAnnotationsPaletteRoot::VXMAnnotationsPaletteRoot(vxm::palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("vxm.annotations.root"));
  stack_ = vxmFillingStack(this);
  empty_ = annotations_empty_state(stack_);
  empty_->setMessage(QStringLiteral("No open document."));
  palette_ = new VXMAnnotationsPaletteView(stack_);
  stack_->addWidget(empty_);
  stack_->addWidget(palette_);
  connect(&manager_, &vxm::palettes::PaletteWindowManager::activeDocChanged, this, [this] { rebind(); });
  connect(&manager_, &vxm::palettes::PaletteWindowManager::paletteShown, this, [this](const QString& name) {
    if (name == QLatin1String("Annotations")) rebind();
  });
  // A document that finished booting moves the manager's generation on.
  auto* watch = new QTimer(this);
  // Polling costs one comparison every 400 ms, and a hidden palette skips the rebind; showEvent
  // catches up later.
  watch->setInterval(400);
  connect(watch, &QTimer::timeout, this, [this] {
    if (isVisible() && manager_.doc_ready_generation != generation_) rebind();
  });
  watch->start();
  rebind();
}

QString VXMAnnotationsPaletteRoot::emptyMessage() const {
  return stack_->currentWidget() == empty_ ? empty_->message() : palette_->emptyMessage();
}

void VXMAnnotationsPaletteRoot::rebind() {
  // Taken first, so the timer sees the current generation as handled and doesn't rebind again.
  generation_ = manager_.doc_ready_generation;
  const std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  if (!doc) {
    palette_->setModel(nullptr);
    stack_->setCurrentWidget(empty_);
    return;
  }
  VXMAnnotationsVM& vm = annotationsVM(*doc);
  // Bound before the reload, so the view already observes the model when the fetch is announced.
  palette_->setModel(&vm);
  stack_->setCurrentWidget(palette_);
  vm.reload(false);
  // An unforced reload may return without an announcement, for example at an unchanged revision,
  // so the view is brought up to date here in any case.
  palette_->refresh();
}

void VXMAnnotationsPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!options_installed_) {
    // The chrome may not be found until the root sits in its palette window, so this is tried on
    // each show until it works once.
    if (auto* chrome = vxm::palettes::VXMPaletteChromeView::of(this)) {
      chrome->setOptionsItems(palette_->optionsItems());
      options_installed_ = true;
    }
  }
  rebind();
}

}  // namespace vxm::pdfui
